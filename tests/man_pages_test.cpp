// The man pages kept in docs/man: they render with no warning from groff or
// man, and orvical(1) names every switch, setting and script step of the
// tables in README's "Command line" and "Settings", and no ORVICAL_ setting
// that those tables do not have.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

const std::string source_dir = ORVICAL_SOURCE_DIR;
const std::vector<std::string> pages = {"orvical.1", "orvical-sim.1"};

std::string page_path(const std::string& page) {
    return source_dir + "/docs/man/" + page;
}

// The page as plain text on one line, so that nothing is split by a line
// break (runs of blanks become one space).
std::string page_text(const std::string& page) {
    const test::CommandResult r =
        test::run_command("groff -man -Tascii -P-cbou -rLL=2000n '" + page_path(page) + "'");
    EXPECT_EQ(r.status, 0) << page;
    std::string text;
    for (char c : r.out) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (!blank)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    return text;
}

// What README's tables list in their first column: the settings (ORVICAL_
// names; ORVICAL_UART_ for a name with a part to fill in), the same with a
// range such as `ORVICAL_COM1` .. `ORVICAL_COM8` spelt out, and everything
// else as written (switches, script steps).
struct ReadmeTables {
    std::set<std::string> settings;
    std::set<std::string> every_setting;
    std::vector<std::string> terms;
};

ReadmeTables readme_tables() {
    std::ifstream in(source_dir + "/README.md");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ReadmeTables t;
    std::string section;
    const std::regex code("`([^`]+)`"), name("^ORVICAL_[A-Z0-9_]*"),
        range("`ORVICAL_([A-Z_]+)([0-9]+)` \\.\\. `ORVICAL_\\1([0-9]+)`");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("## ", 0) == 0) section = l.substr(3);
        if (section != "Command line" && section != "Settings") continue;
        if (l.rfind("|", 0) != 0 || l.rfind("|---", 0) == 0) continue;
        if (i + 1 < lines.size() && lines[i + 1].rfind("|---", 0) == 0) continue; // a header
        const std::string cell = l.substr(1, l.find('|', 1) - 1);
        for (auto m = std::sregex_iterator(cell.begin(), cell.end(), code);
             m != std::sregex_iterator(); ++m) {
            const std::string span = (*m)[1];
            std::smatch n;
            if (std::regex_search(span, n, name)) {
                t.settings.insert(n[0]);
                t.every_setting.insert(n[0]);
            } else
                t.terms.push_back(span);
        }
        std::smatch r;
        if (std::regex_search(cell, r, range))
            for (int k = std::stoi(r[2]); k <= std::stoi(r[3]); ++k)
                t.every_setting.insert("ORVICAL_" + r[1].str() + std::to_string(k));
    }
    return t;
}

TEST(ManPages, RenderWithoutWarnings) {
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const test::CommandResult groff =
            test::run_command("groff -man -ww -z -Tutf8 '" + page_path(page) + "' 2>&1");
        EXPECT_EQ(groff.status, 0);
        EXPECT_EQ(groff.out, "");
        const test::CommandResult man =
            test::run_command("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l '" + page_path(page) +
                              "' 2>&1 >/dev/null");
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.out, "");
    }
}

TEST(ManPages, NameEverySwitchSettingAndStepOfTheReadme) {
    const ReadmeTables readme = readme_tables();
    // The tables were read: a switch, a setting and a step of each.
    ASSERT_TRUE(readme.settings.count("ORVICAL_TRACE"));
    ASSERT_TRUE(readme.every_setting.count("ORVICAL_COM5")) << "the COM range";
    ASSERT_NE(std::find(readme.terms.begin(), readme.terms.end(), "/CAL"), readme.terms.end());
    ASSERT_NE(std::find(readme.terms.begin(), readme.terms.end(), "shot FILE"), readme.terms.end());

    const std::string text = page_text("orvical.1");
    for (const std::string& setting : readme.settings)
        EXPECT_NE(text.find(setting), std::string::npos) << setting << " is not in orvical(1)";
    for (const std::string& term : readme.terms)
        EXPECT_NE(text.find(term), std::string::npos) << term << " is not in orvical(1)";

    // Nor do the pages know a setting README does not.
    const std::regex setting_name("ORVICAL_[A-Z0-9_]+");
    for (const std::string& page : pages) {
        const std::string t = page_text(page);
        for (auto m = std::sregex_iterator(t.begin(), t.end(), setting_name);
             m != std::sregex_iterator(); ++m) {
            const std::string found = (*m)[0];
            bool known = readme.every_setting.count(found) > 0;
            for (const std::string& s : readme.every_setting)
                known = known || (s.back() == '_' && found.rfind(s, 0) == 0);
            EXPECT_TRUE(known) << found << " in " << page << " is not in README's tables";
        }
    }
}

} // namespace
