/*
 * Drives a menu bar, its pull-downs and its cascading lists with queued keys and clicks, then
 * checks what ran and what the screen showed. The static tables describe one bar whose actions and
 * help functions only call note(), which logs a name and copies text memory. MenuTest draws that
 * bar over a pattern and keeps the picture in before_. A test queues its input first, since run()
 * returns only when the menu has ended, and then compares log, result and screen. The last tests
 * cover a bar drawn without free memory and the Alt key codes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/ui_fixture.h"
#include "ui/menu.h"

namespace {

using test::UiTest;

// Each action and help call notes its name and what the screen showed.
std::vector<std::string> g_calls;
std::string g_screen_at_call;
void note(const char* name) {
    g_calls.push_back(name);
    const uint8_t* cells = pc::current_machine()->text_screen().cells;
    // 4000 bytes is the whole page, 25 rows of 80 cells at two bytes each. The size must equal
    // that of snapshot(), because expect_ran() compares the two.
    g_screen_at_call.assign(reinterpret_cast<const char*>(cells), 4000);
}
void find_action() {
    note("find");
}
void exit_action() {
    note("exit");
}
void params_action() {
    note("params");
}
void calibrate_action() {
    note("calibrate");
}
void draw_action() {
    note("draw");
}
void bars_action() {
    note("bars");
}
void alpha_action() {
    note("alpha");
}
void gamma_action() {
    note("gamma");
}
void about_action() {
    note("about");
}
void draw_help() {
    note("draw help");
}
void bar_help() {
    note("bar help");
}

// Fields in order: label, index of the hot-key letter, action, help, then count and array of a
// sub-list. Exit has index 1, so its letter is x.
const MenuItem file_items[] = {{"Find Touch Screen", 0, find_action}, {"Exit", 1, exit_action}};
const MenuItem settings_items[] = {{"Operating Parameters", 0, params_action}, {"Restore", 0}};
const MenuItem gamma_items[] = {{"Gamma", 0, gamma_action}};
// Lists are defined innermost first, since Beta points at gamma_items and More at this array.
// Counts are written by hand and must follow the arrays.
const MenuItem more_items[] = {{"Alpha", 0, alpha_action},
                               {"Beta", 0, nullptr, nullptr, 1, gamma_items}};
const MenuItem tools_items[] = {
    {"Calibrate", 0, calibrate_action},
    {"Draw Test", 0, draw_action, draw_help},
    {"Colour Bars", 7, bars_action},
    {"More", 0, nullptr, nullptr, 2, more_items},
};
// One item makes this entry special: it runs at once instead of opening, and Left and Right pass
// over it.
const MenuItem help_items[] = {{"About", 0, about_action}};
const MenuBarEntry main_bar[] = {
    {"File", 0, 2, file_items},
    {"Settings", 0, 2, settings_items},
    {"Tools", 0, 4, tools_items},
    {"Help", 0, 1, help_items},
};

// An Alt key arrives as 256 plus its scan code: F has 33, so Alt+F is 289.
constexpr KeyCode alt_f = 289, alt_s = 287, alt_t = 276, alt_h = 291, alt_x = 301;

class MenuTest : public UiTest {
  protected:
    // The order matters: the bar goes over the pattern and before_ is taken last, so it includes
    // the bar. The pattern then shows any cell a closed window failed to put back.
    MenuTest() {
        g_calls.clear();
        g_screen_at_call.clear();
        fill_pattern();
        menu_bar_draw(1, 4, main_bar);
        before_ = snapshot();
    }
    // With key 0 the menu waits for queued input; another value acts as a key already pressed, so
    // run(alt_f) opens File directly.
    int run(KeyCode key = 0, ButtonAction help = nullptr) {
        return menu_run(1, 4, main_bar, key, help);
    }
    // Exactly `call` ran (nothing for null), with every menu window already
    // closed, and the screen is as before.
    void expect_ran(const char* call) {
        if (call) {
            EXPECT_EQ(g_calls, std::vector<std::string>{call});
            EXPECT_EQ(g_screen_at_call, before_);
        } else {
            EXPECT_TRUE(g_calls.empty());
        }
        EXPECT_EQ(snapshot(), before_);
    }
    std::string before_;
};

TEST_F(MenuTest, BarLabelsAndLetters) {
    EXPECT_EQ(text(1, 1, 30), "  File  Settings  Tools  Help ");
    // Two blanks separate labels: File fills columns 3-6, so Settings starts at 9 and, being 8
    // long, puts Tools at 19.
    const int columns[] = {3, 9, 19, 26};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar_columns[i], columns[i]);
        EXPECT_EQ(attr(1, columns[i]), ui_colours.hotkey) << i;
        EXPECT_EQ(attr(1, columns[i] + 1), ui_colours.normal) << i;
    }
    EXPECT_STREQ(bar_letters, "FSTH");
    EXPECT_EQ(attr(1, 1), ui_colours.normal);
    EXPECT_EQ(attr(1, 80), ui_colours.normal);
    // Nothing below the bar changed.
    EXPECT_EQ(snapshot().substr(160), before_.substr(160));
}

TEST_F(MenuTest, BarIsDrawnOnlyWhenItChanges) {
    fill_rect(1, 1, 1, 80, '=', 0x07);
    menu_bar_draw(1, 4, main_bar);
    EXPECT_EQ(text(1, 3, 6), "====");

    const MenuBarEntry other_bar[] = {{"Quit", 0, 1, help_items}};
    cursor_move(12, 12);
    cursor_show();
    menu_bar_draw(1, 1, other_bar);
    EXPECT_EQ(text(1, 1, 8), "  Quit  ");
    EXPECT_STREQ(bar_letters, "Q");
    EXPECT_EQ(cur_row(), 12);
    EXPECT_EQ(cur_col(), 12);
    EXPECT_TRUE(cur_visible());
}

// A code that means nothing to the closed bar goes back to the caller, whether it is passed in or
// typed. Down is such a code too: it opens no pull-down.
TEST_F(MenuTest, CodesTheBarDoesNotUseGoBack) {
    struct Case {
        const char* name;
        KeyCode key;
        int result;
    } cases[] = {
        {"Alt+X, no such entry", alt_x, alt_x},
        {"plain f", 'f', 'f'},
        {"Esc", key_escape, 27},
        {"F1 without help", key_f1, key_f1},
        {"F10", key_f10, key_f10},
        {"Down", key_down, key_down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.key), c.result);
        keys({c.key});
        EXPECT_EQ(run(), c.result);
        EXPECT_EQ(snapshot(), before_);
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MenuTest, FilePullDownGeometry) {
    keys({key_escape});
    EXPECT_EQ(run(alt_f), 0);
    // One picture is kept for each input taken, so the single Esc leaves one, with File still
    // open.
    ASSERT_EQ(display_->seen().size(), 1u);
    const auto& s = display_->seen()[0];
    // Box rows 2-5, columns 1-21; the label joined to it like a tab.
    EXPECT_EQ(s.ch(2, 1), 218);
    // The widest label sets the width: 17 characters in columns 3-19, one blank, then the frame at
    // 21.
    EXPECT_EQ(s.ch(2, 21), 191);
    EXPECT_EQ(s.ch(5, 1), 192);
    EXPECT_EQ(s.ch(5, 21), 217);
    EXPECT_EQ(s.ch(1, 2), 179);
    EXPECT_EQ(s.ch(1, 7), 179);
    EXPECT_EQ(s.ch(2, 2), 193);
    EXPECT_EQ(s.ch(2, 7), 193);
    EXPECT_EQ(s.ch(2, 3), 196);
    EXPECT_EQ(s.text(1, 3, 6), "File");
    // Items on rows 3 and 4 from column 3.
    EXPECT_EQ(s.text(3, 2, 20), " Find Touch Screen ");
    EXPECT_EQ(s.text(4, 2, 20), " Exit              ");
    // The first item highlighted over columns 2-20.
    EXPECT_EQ(s.attr(3, 1), ui_colours.normal);
    EXPECT_EQ(s.attr(3, 2), ui_colours.selected);
    EXPECT_EQ(s.attr(3, 3), ui_colours.selected_hotkey);
    EXPECT_EQ(s.attr(3, 20), ui_colours.selected);
    EXPECT_EQ(s.attr(3, 21), ui_colours.normal);
    EXPECT_EQ(s.attr(4, 4), ui_colours.hotkey); // "Exit" hot key at index 1
    // Shadow: columns 22-23 of rows 3-5, row 6 from column 3 to 23.
    EXPECT_EQ(s.attr(3, 22), 0x07);
    EXPECT_EQ(s.attr(5, 23), 0x07);
    EXPECT_EQ(s.attr(6, 3), 0x07);
    EXPECT_EQ(s.attr(6, 23), 0x07);
    // Closed: screen and bar as before.
    EXPECT_EQ(snapshot(), before_);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MenuTest, KeysInAPullDown) {
    // For "Left from File", the bar passes Help and lands on Tools with its first item
    // highlighted; Down moves to Draw Test and Enter runs it.
    struct Case {
        const char* name;
        KeyCode open;
        std::initializer_list<KeyCode> keys;
        const char* call; // nullptr: nothing ran
    } cases[] = {
        {"Enter on the first item", alt_f, {key_enter}, "find"},
        {"Up on the first item goes to the last", alt_f, {key_up, key_enter}, "exit"},
        {"Down wraps to the first", alt_f, {key_down, key_down, key_enter}, "find"},
        {"x chooses Exit", alt_f, {'x'}, "exit"},
        {"X chooses Exit", alt_f, {'X'}, "exit"},
        {"letter of no item is ignored", alt_f, {'q', key_tab, 'e', key_escape}, nullptr},
        {"Right from Tools skips Help and wraps to File", alt_t, {key_right, key_enter}, "find"},
        {"Left from File skips Help", alt_f, {key_left, key_down, key_enter}, "draw"},
        {"Right then Left comes back", alt_s, {key_right, key_left, key_enter}, "params"},
        {"hot key not at index 0", alt_t, {'b'}, "bars"},
        {"item without action closes", alt_s, {'r'}, nullptr},
        {"Esc closes", alt_t, {key_escape}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        keys(c.keys);
        // An open pull-down gives 0 even when nothing ran, so Esc here differs from Esc on the
        // closed bar, which gives 27.
        EXPECT_EQ(run(c.open), 0);
        // Keys left over would mean that the menu closed earlier than the case intends.
        EXPECT_EQ(display_->pending(), 0u);
        expect_ran(c.call);
    }
}

TEST_F(MenuTest, ExitIsTheItemWithTheLetterNotTheFirstOne) {
    // "Exit" has its hot key at index 1: "e" is no item's letter in File.
    keys({'e', key_escape});
    EXPECT_EQ(run(alt_f), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MenuTest, EntryWithOneItemRunsItAtOnce) {
    EXPECT_EQ(run(alt_h), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], "about");
    EXPECT_EQ(g_screen_at_call, before_);
    // No picture means no input was asked for: the action ran without a pull-down waiting.
    EXPECT_TRUE(display_->seen().empty());
}

TEST_F(MenuTest, Clicks) {
    // Clicks are row and column pairs; an open pull-down has its items from row 3 down. Column 7,
    // just after File, is ignored on the closed bar but chooses File once a pull-down is open.
    // Column 8 is ignored in both states.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> clicks;
        const char* call;
    } cases[] = {
        {"bar label, then an item", {{1, 20}, {4, 25}}, "draw"},
        {"last letter of a label", {{1, 6}, {4, 3}}, "exit"},
        {"between labels is ignored",
         {{1, 7}, {1, 8}, {1, 1}, {1, 60}, {1, 30}, {3, 10}, {1, 3}, {3, 10}},
         "find"},
        {"another entry's label while open", {{1, 3}, {1, 21}, {5, 19}}, "bars"},
        {"column after a label counts while open", {{1, 20}, {1, 7}, {3, 10}}, "find"},
        {"bar between labels is ignored while open", {{1, 3}, {1, 8}, {4, 10}}, "exit"},
        {"item row on the highlight's edge", {{1, 3}, {4, 20}}, "exit"},
        {"frame closes", {{1, 3}, {2, 10}}, nullptr},
        {"frame column closes", {{1, 3}, {3, 1}}, nullptr},
        {"outside closes", {{1, 3}, {20, 60}}, nullptr},
        {"help entry", {{1, 27}}, "about"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        for (auto [r, col] : c.clicks)
            click(r, col);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(display_->pending(), 0u);
        expect_ran(c.call);
    }
}

TEST_F(MenuTest, HelpKeys) {
    // F1 on the bar calls the bar's help.
    cursor_move(10, 10);
    cursor_show();
    keys({key_f1});
    // Given a help function, F1 on the bar ends the menu with 0; without one the key code itself
    // comes back.
    EXPECT_EQ(run(0, bar_help), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], "bar help");
    EXPECT_TRUE(cur_visible());
    EXPECT_EQ(cur_row(), 10);

    // F1 in a pull-down calls the highlighted item's help and stays open.
    g_calls.clear();
    display_->forget_seen();
    // Calibrate and Colour Bars have no help, so their F1 does nothing, and the bar's help does
    // not stand in for it.
    keys({key_f1, key_down, key_f1, key_down, key_f1, key_escape});
    EXPECT_EQ(run(alt_t, bar_help), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"draw help"});
    // The cursor was hidden while the pull-down was up and is back now.
    for (const auto& s : display_->seen())
        EXPECT_FALSE(s.cursor_visible);
    EXPECT_TRUE(cur_visible());
    EXPECT_EQ(cur_row(), 10);
    EXPECT_EQ(cur_col(), 10);
}

TEST_F(MenuTest, CascadingLists) {
    // In the last case m opens More at Alpha, Left and Right are ignored, Up wraps to Beta and
    // Enter opens its list. One Esc then closes all levels.
    struct Case {
        const char* name;
        std::initializer_list<KeyCode> keys;
        const char* call;
    } cases[] = {
        {"item of the sub-list", {'m', 'a'}, "alpha"},
        {"item of a sub-sub-list", {'m', 'b', 'g'}, "gamma"},
        {"Enter in the sub-list", {'m', key_down, key_down, key_enter}, "alpha"},
        {"Esc closes the whole chain", {'m', 'b', key_escape}, nullptr},
        {"Left and Right mean nothing there",
         {'m', key_left, key_right, key_up, key_enter, key_escape},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        keys(c.keys);
        EXPECT_EQ(run(alt_t), 0);
        EXPECT_EQ(display_->pending(), 0u);
        expect_ran(c.call);
        EXPECT_EQ(cascade_depth, 0);
    }
}

TEST_F(MenuTest, CascadeGeometryAndClicks) {
    // Tools: v = 19, widest label 11, so D = 31; "More" is item 3 on row 6.
    // Its list: rows 6-9, columns 32-40; Beta's list: rows 8-10, from 41.
    keys({'m', 'b'});
    // A cascade ignores a click on its frame, whereas a pull-down closes on one.
    click(10, 45); // on the frame of Gamma's list: nothing
    click(9, 45);  // inside Gamma's list
    EXPECT_EQ(run(alt_t), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"gamma"});
    ASSERT_EQ(display_->seen().size(), 6u); // two keys, two presses, two releases
    // Picture 0, taken at m, has Tools alone; picture 1, at b, adds More's list; picture 2, at the
    // first press, adds Gamma's.
    const auto& more = display_->seen()[1];
    // The list begins one column past the pull-down's frame at 19 + 11 + 1 = 31. Alpha fills
    // 34-38, which puts the right frame at 40.
    EXPECT_EQ(more.ch(6, 32), 218);
    EXPECT_EQ(more.ch(9, 40), 217);
    EXPECT_EQ(more.text(7, 33, 39), " Alpha ");
    EXPECT_EQ(more.attr(7, 34), ui_colours.selected_hotkey);
    EXPECT_EQ(more.attr(7, 39), ui_colours.selected);
    EXPECT_EQ(more.text(6, 19, 28), "More      "); // the pull-down stays up under it
    const auto& gamma = display_->seen()[2];
    EXPECT_EQ(gamma.ch(8, 41), 218);
    EXPECT_EQ(gamma.ch(10, 49), 217);
    EXPECT_EQ(gamma.text(9, 43, 47), "Gamma");
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(MenuTest, ClickOutsideACascadeClosesTheChain) {
    keys({'m'});
    click(20, 70);
    EXPECT_EQ(run(alt_t), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(snapshot(), before_);
    EXPECT_EQ(cascade_depth, 0);
}

// Called directly in this way, the cascade ignores both Esc and a click outside, and only g ends
// it. Its single item waits to be chosen, unlike that of a bar entry.
TEST_F(MenuTest, CascadeWithoutEscClosingWaitsForAChoice) {
    keys({key_escape});
    click(20, 70);
    keys({'g'});
    EXPECT_EQ(menu_cascade(5, 5, 1, gamma_items, 0, nullptr), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"gamma"});
    EXPECT_EQ(snapshot(), before_);
}

// With nothing queued the menu must not hang: it ends as if Esc had come, from the bar and from an
// open pull-down.
TEST_F(MenuTest, UnattendedMenuEndsWithEscape) {
    EXPECT_EQ(run(), 27);
    EXPECT_EQ(run(alt_f), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(snapshot(), before_);
}

int draw_bar_without_memory(int, char**) {
    // Takes the largest free block, so that the bar finds no memory. The return below would give
    // 0, so the expected exit code 1 shows that drawing never came back.
    pc::dos::malloc(pc::dos::max_avail());
    menu_bar_draw(1, 4, main_bar);
    return 0;
}

// Not derived from MenuTest, whose constructor already draws main_bar: an unchanged bar is not
// drawn again.
class MenuMemoryTest : public UiTest {};

TEST_F(MenuMemoryTest, BarWithoutMemoryEndsTheProgram) {
    EXPECT_EQ(pc::run_program(*machine_, draw_bar_without_memory, 0, nullptr), 1);
    EXPECT_EQ(output_->out_text(), "Out of Memory\n");
}

// Codes run along each keyboard row: Q to P is 272-281, A to L 286-294, Z to M 300-306. Codes just
// outside a row, such as 271 and 282, must give 0.
TEST(AltKeys, LettersFollowTheKeyboardRows) {
    struct Case {
        int code;
        int letter;
    } cases[] = {{272, 'Q'}, {281, 'P'}, {286, 'A'}, {289, 'F'}, {294, 'L'}, {300, 'Z'},
                 {301, 'X'}, {306, 'M'}, {271, 0},   {282, 0},   {295, 0},   {307, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(alt_key_letter(c.code), c.letter);
    }
}

} // namespace
