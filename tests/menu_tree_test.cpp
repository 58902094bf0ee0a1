// The main menu tree in the running program: the bar, Exit, the Tools
// letters, the Help boxes and the find-first refusal.
#include <gtest/gtest.h>

#include <cstring>

#include "app/menu_tree.h"
#include "tests/support/program_run.h"

namespace {

// The first search finds nothing and says so in a box; OK closes it.
const std::string after_search = "wait \"Find Touch Screen Error\" 60000\nkey Enter\n";

TEST(MenuTree, BarEntriesSitAtTheirColumns) {
    test::ProgramRun run(after_search + "key Esc\n");
    run.capture_at("a menu choice");
    EXPECT_EQ(run.run({}), 0) << "Escape on the bar ends the program at once";
    ASSERT_TRUE(run.captured());
    EXPECT_EQ(run.snapshot_row(1, 3, 6), "File");
    EXPECT_EQ(run.snapshot_row(1, 9, 16), "Settings");
    EXPECT_EQ(run.snapshot_row(1, 19, 23), "Tools");
    EXPECT_EQ(run.snapshot_row(1, 26, 29), "Help");
}

TEST(MenuTree, AltFThenXRunsExit) {
    test::ProgramRun run(after_search + "key Alt+F\nwait \"Find Touch Screen\"\nkey x\n");
    run.capture_at("a menu item");
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(run.captured());
    EXPECT_EQ(run.snapshot_row(3, 3, 19), "Find Touch Screen");
    EXPECT_EQ(run.machine().invented_answers(), 0u)
        << "the program ended after x, not after an invented Escape";
}

TEST(MenuTree, ToolsLettersChooseTheirItems) {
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

TEST(MenuTree, ControllerToolWithoutControllerShowsFindFirstBox) {
    test::ProgramRun run(
        after_search +
        "key Alt+T\nwait \"Noise Check\"\nkey N\nwait \"SORRY!\"\nkey Enter\nkey Esc\n");
    run.capture_at("SORRY!");
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(run.captured()) << "no find-first box";
    std::string all;
    for (int row = 1; row <= 25; ++row)
        all += run.snapshot_row(row) + "\n";
    EXPECT_NE(all.find("You must find the touch screen"), std::string::npos) << all;
    EXPECT_NE(all.find("before using this function!  "), std::string::npos) << all;
}

class AboutBox : public testing::TestWithParam<const char*> {};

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
