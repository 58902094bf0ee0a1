// The main menu tree: every menu's items in order with their texts, hot keys
// and actions, the pull-downs as the running program shows them, Exit, the
// Help boxes and the find-first refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "app/menu_tree.h"
#include "app/options.h"
#include "app/startup.h"
#include "common/state.h"
#include "graphics/colour_tests.h"
#include "graphics/video.h"
#include "link/commands.h"
#include "link/search.h"
#include "tests/support/program_run.h"
#include "tests/support/program_state.h"
#include "tests/support/ui_fixture.h"

namespace {

// The first search finds nothing and says so in a box; OK closes it.
const std::string after_search = "wait \"Find Touch Screen Error\" 60000\nkey Enter\n";

// Every case starts from the program's load-time state, whatever ran before
// it in the same process.
class MenuTree : public testing::Test {
  protected:
    void SetUp() override { test::fresh_program_state(); }
};

TEST_F(MenuTree, BarEntriesSitAtTheirColumns) {
    test::ProgramRun run(after_search + "key Esc\n");
    run.capture_at("a menu choice");
    EXPECT_EQ(run.run({}), 0) << "Escape on the bar ends the program at once";
    ASSERT_TRUE(run.captured());
    EXPECT_EQ(run.snapshot_row(1, 3, 6), "File");
    EXPECT_EQ(run.snapshot_row(1, 9, 16), "Settings");
    EXPECT_EQ(run.snapshot_row(1, 19, 23), "Tools");
    EXPECT_EQ(run.snapshot_row(1, 26, 29), "Help");
    for (int col : {3, 9, 19, 26}) {
        SCOPED_TRACE(col);
        EXPECT_EQ(run.snapshot_attr(1, col), ui_colours.hotkey);
        EXPECT_EQ(run.snapshot_attr(1, col + 1), ui_colours.normal);
    }
}

// What a menu item runs. The screens of most controller functions are still
// to come; until then their items run a stand-in that refuses without a
// controller, and the items that need none run one that does nothing.
enum class Runs {
    find_touch_screen,
    request_exit,
    support_box,
    about_box,
    reset_touch_screen,
    colour_bars,
    colour_purity,
    video_mode_picker,
    needs_controller,
    nothing
};

std::ostream& operator<<(std::ostream& out, Runs runs) {
    static const char* const names[] = {
        "find_touch_screen",  "request_exit", "support_box",   "about_box",
        "reset_touch_screen", "colour bars",  "colour purity", "the video mode picker",
        "a controller gate",  "nothing"};
    return out << names[int(runs)];
}

struct ItemRow {
    int entry; // index on the bar
    const char* label;
    int hotkey;
    char letter;
    Runs runs;
};

// The whole tree, menu by menu, in menu order.
const ItemRow tree[] = {
    {0, "Find Touch Screen", 0, 'F', Runs::find_touch_screen},
    {0, "Exit", 1, 'X', Runs::request_exit},
    {1, "Modify", 0, 'M', Runs::needs_controller},
    {1, "Original", 0, 'O', Runs::needs_controller},
    {1, "Factory", 0, 'F', Runs::needs_controller},
    {2, "Calibrate 2 point", 10, '2', Runs::needs_controller},
    {2, "Calibrate 4 point", 10, '4', Runs::needs_controller},
    {2, "Color Bars", 6, 'B', Runs::colour_bars},
    {2, "Color Purity", 6, 'P', Runs::colour_purity},
    {2, "Draw", 0, 'D', Runs::needs_controller},
    {2, "Noise Check", 0, 'N', Runs::needs_controller},
    {2, "Reset", 0, 'R', Runs::reset_touch_screen},
    {2, "Constant Freq Check", 9, 'F', Runs::needs_controller},
    {2, "Terminal", 0, 'T', Runs::needs_controller},
    {2, "Video Mode", 0, 'V', Runs::video_mode_picker},
    {3, "Support", 0, 'S', Runs::support_box},
    {3, "About", 0, 'A', Runs::about_box},
};

struct BarRow {
    const char* label;
    int hotkey;
    int item_count;
    int column; // where the bar shows the label
};
const BarRow bar[main_menu_entries] = {
    {"File", 0, 2, 3}, {"Settings", 0, 3, 9}, {"Tools", 0, 10, 19}, {"Help", 0, 2, 26}};

// A text-interface machine on which an item's action can be run alone.
class MenuItemActions : public test::UiTest {
  protected:
    MenuItemActions() : UiTest(false) {}

    // Runs `action` without a controller with a key ready for a box: the
    // find-first box takes it and shows SORRY!; a stand-in that does
    // nothing leaves it and the screen alone.
    Runs probe(ButtonAction action) {
        if (action == find_touch_screen) return Runs::find_touch_screen;
        if (action == request_exit) return Runs::request_exit;
        if (action == support_box) return Runs::support_box;
        if (action == about_box) return Runs::about_box;
        if (action == reset_touch_screen) return Runs::reset_touch_screen;
        if (action == colour_bars_action) return Runs::colour_bars;
        if (action == colour_purity_action) return Runs::colour_purity;
        if (action == ::video_mode_picker) return Runs::video_mode_picker;
        new_machine(true);
        ui_start();
        controller_found = 0;
        const std::string before = snapshot();
        keys({'o'});
        action();
        if (display_->pending() == 0 && !display_->seen().empty() &&
            display_->seen()[0].text(10, 37, 42) == "SORRY!" && snapshot() == before)
            return Runs::needs_controller;
        EXPECT_EQ(display_->pending(), 1u) << "took a key and showed no find-first box";
        EXPECT_EQ(snapshot(), before) << "drew something";
        return Runs::nothing;
    }
};

TEST_F(MenuItemActions, EveryMenuHasItsItemsInOrderWithTheirActions) {
    build_tools_menu();
    int next[main_menu_entries] = {};
    for (int e = 0; e < main_menu_entries; ++e) {
        SCOPED_TRACE(bar[e].label);
        EXPECT_STREQ(main_menu_bar[e].label, bar[e].label);
        EXPECT_EQ(main_menu_bar[e].hotkey, bar[e].hotkey);
        EXPECT_EQ(main_menu_bar[e].item_count, bar[e].item_count);
    }
    for (const ItemRow& row : tree) {
        SCOPED_TRACE(row.label);
        const MenuBarEntry& entry = main_menu_bar[row.entry];
        const int i = next[row.entry]++;
        ASSERT_LT(i, entry.item_count);
        const MenuItem& item = entry.items[i];
        EXPECT_STREQ(item.label, row.label);
        EXPECT_EQ(item.hotkey, row.hotkey);
        EXPECT_EQ(hotkey_letter(item.label, item.hotkey), row.letter);
        EXPECT_EQ(item.help, nullptr);
        EXPECT_EQ(item.child_count, 0);
        EXPECT_EQ(item.children, nullptr);
        ASSERT_NE(item.action, nullptr);
        EXPECT_EQ(probe(item.action), row.runs);
    }
}

// Each pull-down as the program draws it: under its bar label, one item a
// row from row 3, the hot-key letter marked (on the first, highlighted row
// in the highlight's own colour).
TEST_F(MenuTree, PullDownsShowTheirItemsInOrder) {
    for (int e = 0; e < main_menu_entries; ++e) {
        SCOPED_TRACE(bar[e].label);
        test::fresh_program_state();
        const std::string open = std::string("key Alt+") + bar[e].label[0] + "\n";
        test::ProgramRun run(after_search + open + "key Esc\nkey Esc\n");
        run.capture_at("a menu item");
        EXPECT_EQ(run.run({}), 0);
        ASSERT_TRUE(run.captured());
        EXPECT_EQ(run.machine().invented_answers(), 0u);
        const int col = bar[e].column;
        int r = 3;
        for (const ItemRow& row : tree) {
            if (row.entry != e) continue;
            SCOPED_TRACE(row.label);
            const int len = int(std::strlen(row.label));
            EXPECT_EQ(run.snapshot_row(r, col, col + len - 1), row.label);
            EXPECT_EQ(run.snapshot_attr(r, col + row.hotkey),
                      r == 3 ? ui_colours.selected_hotkey : ui_colours.hotkey);
            ++r;
        }
        EXPECT_EQ(r - 3, bar[e].item_count);
        EXPECT_EQ(run.snapshot_char(r, col - 2), 192) << "the box ends under the last item";
    }
}

TEST_F(MenuTree, AltFThenXRunsExit) {
    test::ProgramRun run(after_search + "key Alt+F\nwait \"Find Touch Screen\"\nkey x\n");
    run.capture_at("a menu item");
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(run.captured());
    EXPECT_EQ(run.snapshot_row(3, 3, 19), "Find Touch Screen");
    EXPECT_EQ(run.machine().invented_answers(), 0u)
        << "the program ended after x, not after an invented Escape";
}

TEST_F(MenuTree, ToolsLettersChooseTheirItems) {
    build_tools_menu();
    const MenuBarEntry& tools = main_menu_bar[2];
    ASSERT_EQ(tools.item_count, 10);
    struct Case {
        char letter;
        const char* label;
    } cases[] = {{'2', "Calibrate 2 point"},
                 {'4', "Calibrate 4 point"},
                 {'B', "Color Bars"},
                 {'P', "Color Purity"},
                 {'D', "Draw"},
                 {'N', "Noise Check"},
                 {'R', "Reset"},
                 {'F', "Constant Freq Check"},
                 {'T', "Terminal"},
                 {'V', "Video Mode"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int matches = 0;
        for (int i = 0; i < tools.item_count; ++i) {
            const MenuItem& item = tools.items[i];
            if (hotkey_letter(item.label, item.hotkey) == c.letter) {
                ++matches;
                EXPECT_STREQ(item.label, c.label);
            }
        }
        EXPECT_EQ(matches, 1);
    }
}

TEST_F(MenuTree, ControllerToolWithoutControllerShowsFindFirstBox) {
    test::ProgramRun run(
        after_search +
        "key Alt+T\nwait \"Noise Check\"\nkey N\nwait \"SORRY!\"\nkey Enter\nkey Esc\n");
    run.capture_at("SORRY!");
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(run.captured()) << "no find-first box";
    // Three lines centred on column 40 from row 10 in a box over rows 8-17,
    // columns 23-56; the last line keeps its two trailing blanks.
    EXPECT_EQ(run.snapshot_char(8, 23), 218);
    EXPECT_EQ(run.snapshot_char(17, 56), 217);
    EXPECT_EQ(run.snapshot_row(10, 24, 55), std::string(13, ' ') + "SORRY!" + std::string(13, ' '));
    EXPECT_EQ(run.snapshot_row(11, 24, 55), " You must find the touch screen ");
    EXPECT_EQ(run.snapshot_row(12, 24, 55), "  before using this function!   ");
    EXPECT_EQ(run.snapshot_row(15, 39, 40), "OK");
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "back in the menu after OK";
}

// The About box: the short name, the title, the version and the maker's
// notice, each centred on column 40 from row 10, over one OK button.
TEST_F(MenuTree, AboutBoxShowsFourLinesOverOk) {
    test::ProgramRun run(
        after_search +
        "key Alt+H\nwait \"About\"\nkey A\nwait \"Version 7.3\"\nkey Enter\nkey Esc\n");
    run.capture_at("\x04 ORVICAL \x04");
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(run.captured()) << "no About box";
    // The notice is the longest line (36 characters): the box spans columns
    // 20-59 and rows 8-18.
    ASSERT_EQ(std::strlen(maker_notice), 36u) << "the box's width follows the notice";
    EXPECT_EQ(run.snapshot_char(8, 20), 218);
    EXPECT_EQ(run.snapshot_char(18, 59), 217);
    const std::string blank(38, ' ');
    EXPECT_EQ(run.snapshot_row(9, 21, 58), blank);
    EXPECT_EQ(run.snapshot_row(10, 21, 58),
              std::string(14, ' ') + "\x04 ORVICAL \x04" + std::string(13, ' '));
    EXPECT_EQ(run.snapshot_row(11, 21, 58), "  Touch Screen Configuration Utility  ");
    EXPECT_EQ(run.snapshot_row(12, 21, 58),
              std::string(14, ' ') + "Version 7.3" + std::string(13, ' '));
    EXPECT_EQ(run.snapshot_row(13, 21, 58), " " + std::string(maker_notice) + " ");
    EXPECT_EQ(run.snapshot_row(14, 21, 58), blank);
    EXPECT_EQ(run.snapshot_char(15, 37), 201);
    EXPECT_EQ(run.snapshot_row(16, 39, 40), "OK");
    EXPECT_EQ(run.snapshot_char(17, 42), 188);
}

class AboutBox : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { test::fresh_program_state(); }
};

TEST_P(AboutBox, ShowsTheProgramAndCloses) {
    // Help, About, the closing key, then Escape on the bar ends the program.
    std::string script = after_search + "key Alt+H\nwait \"About\"\nkey A\nwait \"Version 7.3\"\n";
    script += GetParam();
    script += "\nkey Esc\n";
    test::ProgramRun run(script);
    run.capture_at("\x04 ORVICAL \x04");
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(run.captured());
    std::string all;
    for (int row = 1; row <= 25; ++row)
        all += run.snapshot_row(row) + "\n";
    EXPECT_NE(all.find("Touch Screen Configuration Utility"), std::string::npos) << all;
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "the box did not close on " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Closers, AboutBox,
                         testing::Values("key Enter", "key O", "key o", "key Esc"));

} // namespace
