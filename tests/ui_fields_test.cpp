/*
 * Checks the number field, the fixed-width text output and the pick list on an emulated text
 * screen. Input is queued before the call, because number_edit and pick_list hold control until a
 * key or click ends them. The test display keeps a copy of the screen each time it hands over a
 * key, and seen() gives these copies, so the steps in between can be checked after the call has
 * returned. Without queued input the wait gets an Escape, which ends both.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ui_fixture.h"
#include "ui/fields.h"
#include "ui/window.h"

namespace {

using test::UiTest;

class NumberEditTest : public UiTest {
  protected:
    // The field's text each time a key was handed over, and at the end.
    std::vector<std::string> shown(int width) {
        // One entry more than the keys handed over: each copy shows the field before its key took
        // effect, and the last entry shows what the final key left behind.
        std::vector<std::string> out;
        for (const auto& s : display_->seen())
            out.push_back(s.text(row, col, col + width - 1));
        out.push_back(text(row, col, col + width - 1));
        return out;
    }
    static constexpr int row = 10, col = 30;
};

// The first digit replaces 25 and the next two append. With three columns full, the 2 is dropped
// without ending the edit, hence the repeated "741".
TEST_F(NumberEditTest, TypingReplacesThenAppendsUntilTheFieldIsFull) {
    uint32_t value = 25;
    type("7412");
    keys({key_enter});
    EXPECT_EQ(number_edit(row, col, 3, value), key_enter);
    EXPECT_EQ(value, 741u);
    EXPECT_EQ(shown(3), (std::vector<std::string>{" 25", "  7", " 74", "741", "741", "741"}));
}

// A value too wide for its field has no digits on show to edit, so Backspace turns 12345 into 0
// and not 1234, and a digit starts afresh.
TEST_F(NumberEditTest, EditingKeys) {
    struct Case {
        const char* name;
        uint32_t start;
        int width;
        std::initializer_list<KeyCode> keys;
        uint32_t result;
        std::vector<std::string> shown;
    } cases[] = {
        {"Backspace drops the last digit", 741, 3, {key_backspace}, 74, {"741", " 74"}},
        {"Home clears", 741, 3, {key_home}, 0, {"741", "  0"}},
        {"digits append after Backspace", 741, 3, {key_backspace, '5'}, 745, {"741", " 74", "745"}},
        {"digits append after Home", 741, 3, {key_home, '0', '6'}, 6, {"741", "  0", "  0", "  6"}},
        {"too wide shows stars, Backspace gives 0", 12345, 3, {key_backspace}, 0, {"***", "  0"}},
        {"stars replaced by a digit", 12345, 3, {'8'}, 8, {"***", "  8"}},
        {"Backspace of a single digit", 7, 2, {key_backspace}, 0, {" 7", " 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copies pile up over the cases of this one fixture; without this, shown() would begin
        // with those of the case before.
        display_->forget_seen();
        uint32_t value = c.start;
        keys(c.keys);
        keys({key_enter});
        EXPECT_EQ(number_edit(row, col, c.width, value), key_enter);
        EXPECT_EQ(value, c.result);
        std::vector<std::string> want = c.shown;
        // Backspace on 741 gives copies "741" at Backspace and " 74" at Enter, then " 74" once
        // more at the end, so the last text listed in a case is doubled.
        want.push_back(want.back()); // as shown when Enter came and at the end
        EXPECT_EQ(shown(c.width), want);
    }
}

// Escape is no undo: the 9 has already replaced the 5 and stays, whichever key ends the edit. The
// caller learns from the returned key how the user left.
TEST_F(NumberEditTest, OtherKeysEndTheEditWithTheValueInPlace) {
    const KeyCode enders[] = {key_enter, key_escape, key_tab, key_up, key_down,
                              key_left,  key_right,  key_f1,  'x',    key_f10};
    for (KeyCode k : enders) {
        SCOPED_TRACE(k);
        uint32_t value = 5;
        keys({'9', k});
        EXPECT_EQ(number_edit(row, col, 4, value), k);
        EXPECT_EQ(value, 9u);
        EXPECT_EQ(text(row, col, col + 3), "   9");
    }
}

TEST_F(NumberEditTest, CursorShowsOnTheLastColumnOnlyWhileWaiting) {
    uint32_t value = 1;
    keys({'2', key_enter});
    // The field is five wide, so the cursor belongs in column 34, where the right-aligned number
    // ends.
    number_edit(row, col, 5, value);
    for (const auto& s : display_->seen()) {
        EXPECT_TRUE(s.cursor_visible);
        EXPECT_EQ(s.cursor_row, row);
        EXPECT_EQ(s.cursor_col, col + 4);
    }
    EXPECT_FALSE(cur_visible());
}

// The colours come from whoever drew the background, so the 0x1F set here must survive the edit.
TEST_F(NumberEditTest, FieldWritesCharactersOnly) {
    fill_rect(row, col, row, col + 3, '?', 0x1F);
    uint32_t value = 3;
    keys({key_enter});
    number_edit(row, col, 4, value);
    EXPECT_EQ(text(row, col, col + 3), "   3");
    for (int c = col; c <= col + 3; ++c)
        EXPECT_EQ(attr(row, c), 0x1F);
}

// Ten digits give 4294967295, the largest 32-bit value. The eleventh is refused although the field
// has two columns free; taking it would wrap the value round.
TEST_F(NumberEditTest, WideFieldNeverOverflowsThirtyTwoBits) {
    uint32_t value = 0;
    type("42949672951");
    keys({key_enter});
    number_edit(row, col, 12, value);
    EXPECT_EQ(value, 4294967295u);
    EXPECT_EQ(text(row, col, col + 11), "  4294967295");
}

// The value is left alone when no digit was typed.
TEST_F(NumberEditTest, UnattendedEditEndsWithEscape) {
    uint32_t value = 12;
    EXPECT_EQ(number_edit(row, col, 3, value), key_escape);
    EXPECT_EQ(value, 12u);
}

class TextShowTest : public UiTest {};

// The width counts from the given column. "hello" in 80 columns is followed by 75 spaces that wipe
// the old row, and a width of 4 from column 3 writes "0123" and leaves the cells on both sides as
// they were.
TEST_F(TextShowTest, PadsAndCuts) {
    fill_rect(4, 1, 4, 80, '#', 0x07);
    text_show(4, 1, 80, "hello");
    EXPECT_EQ(text(4, 1, 80), "hello" + std::string(75, ' '));

    fill_rect(5, 1, 5, 80, '#', 0x07);
    const char* long_text = "0123456789";
    text_show(5, 3, 4, long_text);
    EXPECT_EQ(text(5, 1, 8), "##0123##");
    EXPECT_STREQ(long_text, "0123456789");
}

// Counters per line, since a help function takes no arguments and can't tell which line it was
// called for. They outlive a test, so a test that reads them sets them to 0 first.
int g_help_calls[3];
void help0() {
    ++g_help_calls[0];
}
void help1() {
    ++g_help_calls[1];
}
void help2() {
    ++g_help_calls[2];
}

const PickItem abc[] = {
    {"Alpha", 0, help0},
    {"Bravo", 0, help1},
    {"Charlie", 0, help2},
};

class PickListTest : public UiTest {
  protected:
    // Saved before a list is drawn, so that comparing with it later shows whether closing restored
    // each cell.
    PickListTest() {
        fill_pattern();
        before_ = snapshot();
    }
    // Box rows 5-9, columns 10-20; lines on rows 6-8 from column 12.
    int pick(int esc_closes = 1) { return pick_list(5, 10, 3, abc, esc_closes); }
    std::string before_;
};

// Lines count from 1, which leaves 0 free for a list closed without a choice. A click counts over
// the full inside of the frame, so column 11 picks Charlie although its text starts in column 12.
TEST_F(PickListTest, Choices) {
    struct Case {
        const char* name;
        std::initializer_list<KeyCode> keys;
        int click_row, click_col; // 0: none
        int result;
    } cases[] = {
        {"b", {'b'}, 0, 0, 2},
        {"B", {'B'}, 0, 0, 2},
        {"Enter", {key_enter}, 0, 0, 1},
        {"Esc", {key_escape}, 0, 0, 0},
        {"Down, Enter", {key_down, key_enter}, 0, 0, 2},
        {"Up wraps to the last", {key_up, key_enter}, 0, 0, 3},
        {"Down wraps to the first", {key_down, key_down, key_down, key_enter}, 0, 0, 1},
        {"letter without a line is ignored", {'z', key_tab, key_enter}, 0, 0, 1},
        {"click on the second line", {}, 7, 14, 2},
        {"click just inside the frame", {}, 8, 11, 3},
        {"click outside", {}, 20, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys(c.keys);
        if (c.click_row) click(c.click_row, c.click_col);
        EXPECT_EQ(pick(), c.result);
        // Input left over here would go to the next case's list.
        EXPECT_EQ(display_->pending(), 0u);
        EXPECT_EQ(snapshot(), before_);
    }
}

TEST_F(PickListTest, BoxAndHighlight) {
    keys({key_down, key_escape});
    pick();
    // One copy was made as Down was handed over and one as Escape was, so the first shows the
    // opening state and the second the bar after its move. The size must be right before either is
    // used.
    ASSERT_EQ(display_->seen().size(), 2u);
    const auto& first = display_->seen()[0];
    const auto& second = display_->seen()[1];
    EXPECT_EQ(first.ch(5, 10), 218);
    EXPECT_EQ(first.ch(9, 20), 217);
    EXPECT_EQ(first.text(6, 11, 19), " Alpha   ");
    EXPECT_EQ(first.text(8, 11, 19), " Charlie ");
    EXPECT_EQ(first.attr(10, 22), 0x07); // shadow
    EXPECT_EQ(first.attr(6, 21), 0x07);
    // Line 1 highlighted over columns 11-19, its hot key marked.
    for (int c = 11; c <= 19; ++c)
        if (c != 12) {
            EXPECT_EQ(first.attr(6, c), ui_colours.selected) << c;
        }
    EXPECT_EQ(first.attr(6, 12), ui_colours.selected_hotkey);
    EXPECT_EQ(first.attr(6, 10), ui_colours.normal);
    EXPECT_EQ(first.attr(7, 12), ui_colours.hotkey);
    EXPECT_EQ(first.attr(7, 13), ui_colours.normal);
    // After Down the bar is on line 2 and line 1 is back to normal.
    EXPECT_EQ(second.attr(6, 12), ui_colours.hotkey);
    EXPECT_EQ(second.attr(6, 13), ui_colours.normal);
    EXPECT_EQ(second.attr(7, 12), ui_colours.selected_hotkey);
    EXPECT_EQ(second.attr(7, 19), ui_colours.selected);
}

// With Escape closing off, clicks outside and on the frame are ignored as well. Had one ended the
// list, the 'c' would still be pending.
TEST_F(PickListTest, WithoutEscClosingOnlyAChoiceEndsIt) {
    keys({key_escape});
    click(20, 40); // outside
    click(5, 14);  // top frame
    click(7, 20);  // right frame
    keys({'c'});
    EXPECT_EQ(pick(0), 3);
    EXPECT_EQ(display_->pending(), 0u);
}

// Help leaves the list open with the bar in place; it takes the Escape after it to close the list
// with 0.
TEST_F(PickListTest, F1CallsTheHighlightedLinesHelp) {
    g_help_calls[0] = g_help_calls[1] = g_help_calls[2] = 0;
    keys({key_down, key_f1, key_escape});
    EXPECT_EQ(pick(), 0);
    EXPECT_EQ(g_help_calls[0], 0);
    EXPECT_EQ(g_help_calls[1], 1);
    EXPECT_EQ(g_help_calls[2], 0);
}

// Enter stands for the highlighted line's hot key, and the first line with that letter wins: on
// Avocado it still gives 1, for Apple. Lines in one list therefore need different letters.
TEST_F(PickListTest, ChoiceGoesThroughTheHotKeyLetter) {
    const PickItem same[] = {{"Apple", 0}, {"Avocado", 0}};
    keys({key_down, key_enter});
    EXPECT_EQ(pick_list(5, 10, 2, same, 1), 1);

    // The 1 is the hot key's place in the text, counted from 0: F in OFF and N in ON, so the
    // shared O is no clash.
    const PickItem on_off[] = {{"OFF", 1}, {"ON", 1}};
    keys({'n'});
    EXPECT_EQ(pick_list(5, 10, 2, on_off, 1), 2);
    keys({'F'});
    EXPECT_EQ(pick_list(5, 10, 2, on_off, 1), 1);
}

// No key is queued or needed: with no lines the call returns 0 at once, the same answer as a
// closed list.
TEST_F(PickListTest, EmptyListChoosesNothingAndDrawsNothing) {
    EXPECT_EQ(pick_list(5, 10, 0, abc, 1), 0);
    EXPECT_EQ(snapshot(), before_);
}

// The invented Escape closes the list just as a typed one would, and the screen under it comes
// back.
TEST_F(PickListTest, UnattendedListIsClosed) {
    EXPECT_EQ(pick(), 0);
    EXPECT_EQ(snapshot(), before_);
}

} // namespace
