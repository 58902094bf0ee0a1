/*
 * Checks the modal dialog box cell by cell on an emulated 80 by 25 text screen, and the value it
 * returns for keys, clicks or no input at all. A test queues its input first and then calls
 * dialog_box, which does not return until something closes the box. By then the box is gone, so
 * its looks are caught while it stands: F1 on a button runs take_picture, which copies the screen
 * into g_seen for the seen_ helpers. The fixture's patterned screen, saved in before_, shows
 * whether closing puts everything back.
 */
#include <string>

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/ui_fixture.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace {

using test::UiTest;

// F1 on a button takes a picture of the screen while the box is up.
std::string g_seen;
// The buttons reach this through a plain function pointer without arguments, so the copy has to go
// to a global. 4000 bytes are 25 rows of 80 cells, with a character and an attribute byte in each
// cell.
void take_picture() {
    const uint8_t* cells = pc::current_machine()->text_screen().cells;
    g_seen.assign(reinterpret_cast<const char*>(cells), 4000);
}
// Rows and columns count from 1, and the character comes first in its cell: row 9, column 24 is
// byte (8 * 80 + 23) * 2 = 1326. A picture must have been taken before, since an empty g_seen has
// no such byte.
uint8_t seen_char(int row, int col) {
    return static_cast<uint8_t>(g_seen[((row - 1) * 80 + col - 1) * 2]);
}
uint8_t seen_attr(int row, int col) {
    return static_cast<uint8_t>(g_seen[((row - 1) * 80 + col - 1) * 2 + 1]);
}
std::string seen_text(int row, int first, int last) {
    std::string s;
    for (int c = first; c <= last; ++c)
        s += char(seen_char(row, c));
    return s;
}

// The null member is the action, so choosing the button returns its hot key letter as a capital;
// the last member is what F1 runs.
const MenuItem ok_button[] = {{"OK", 0, nullptr, take_picture}};
const MenuItem pen_finger_cancel[] = {
    {"Pen", 0, nullptr, take_picture},
    {"Finger", 0, nullptr, take_picture},
    {"Cancel", 0, nullptr, take_picture},
};

class DialogTest : public UiTest {
  protected:
    // A pattern makes a cell that is not restored stand out, where a blank screen could hide it.
    // Clearing g_seen keeps a picture from an earlier test from passing for this one's.
    DialogTest() {
        g_seen.clear();
        fill_pattern();
        before_ = snapshot();
    }
    // The box is centred on row 13, column 40, with one button, no title and two lines of text.
    // The longer line has 28 characters; two columns on either side make the box 32 wide, columns
    // 24 to 55.
    int noise_box(int esc_closes = 1) {
        return dialog_box(13, 40, 1, 1, 0, ok_button, esc_closes, 2, "Noise Check is not available",
                          "for this model touch screen.");
    }
    int pen_box() { return dialog_box(13, 40, 3, 1, 0, pen_finger_cancel, 1, 1, "Pen or finger?"); }
    std::string before_;
};

TEST_F(DialogTest, NoticeBoxGeometry) {
    // F1 must come before the letter, because 'o' closes the box and ends the chance of a picture.
    keys({key_f1, 'o'});
    EXPECT_EQ(noise_box(), 'O');
    ASSERT_FALSE(g_seen.empty());
    const uint8_t normal = ui_colours.normal;
    // Box rows 9-17, columns 24-55, single frame.
    EXPECT_EQ(seen_char(9, 24), 218);
    EXPECT_EQ(seen_char(9, 55), 191);
    EXPECT_EQ(seen_char(17, 24), 192);
    EXPECT_EQ(seen_char(17, 55), 217);
    EXPECT_EQ(seen_attr(13, 30), normal);
    EXPECT_EQ(seen_text(10, 25, 54), std::string(30, ' '));
    // Text lines on rows 11 and 12 from column 26, centred on column 40.
    EXPECT_EQ(seen_text(11, 25, 54), " Noise Check is not available ");
    EXPECT_EQ(seen_text(12, 25, 54), " for this model touch screen. ");
    // Shadow: columns 56-57 of rows 10-17, row 18 from column 26 to 57.
    EXPECT_NE(seen_attr(9, 56), 0x07);
    for (int row = 10; row <= 17; ++row) {
        EXPECT_EQ(seen_attr(row, 56), 0x07) << row;
        EXPECT_EQ(seen_attr(row, 57), 0x07) << row;
    }
    // The shadow is the box moved down one row and right two columns. The cells just beyond its
    // ends must not have its attribute, which works only because the pattern has another one
    // there.
    EXPECT_NE(seen_attr(18, 25), 0x07);
    for (int col = 26; col <= 57; ++col)
        EXPECT_EQ(seen_attr(18, col), 0x07) << col;
    EXPECT_NE(seen_attr(17, 58), 0x07);
    // The current button has a double frame over rows 14-16, columns 37-42.
    EXPECT_EQ(seen_char(14, 37), 201);
    EXPECT_EQ(seen_char(14, 42), 187);
    EXPECT_EQ(seen_char(16, 37), 200);
    EXPECT_EQ(seen_char(16, 42), 188);
    EXPECT_EQ(seen_char(15, 37), 186);
    EXPECT_EQ(seen_text(15, 38, 41), " OK ");
    // The label is padded with a space on each side, so the O, the hot key, is in column 39 and
    // the K in column 40.
    EXPECT_EQ(seen_attr(15, 39), ui_colours.hotkey);
    EXPECT_EQ(seen_attr(15, 40), normal);
    // Closed again: the screen is as it was.
    EXPECT_EQ(snapshot(), before_);
}

// For the mouse, the place of the release decides: pressing outside and letting go on the button
// answers 79 ('O'), while the reverse gives 27, as Esc does.
TEST_F(DialogTest, NoticeAnswers) {
    struct Case {
        const char* name;
        KeyCode key;        // or 0 for a click
        int row, col;       // press
        int up_row, up_col; // release
        int result;
    } cases[] = {
        {"o", 'o', 0, 0, 0, 0, 79},
        {"O", 'O', 0, 0, 0, 0, 79},
        {"Enter", key_enter, 0, 0, 0, 0, 79},
        {"Esc", key_escape, 0, 0, 0, 0, 27},
        {"click on the label", 0, 15, 39, 15, 39, 79},
        {"click on the frame corner", 0, 16, 42, 16, 42, 79},
        {"click outside at row 5", 0, 5, 40, 5, 40, 27},
        {"press outside, release on the button", 0, 5, 40, 14, 37, 79},
        {"press on the button, release outside", 0, 15, 39, 20, 70, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key)
            keys({c.key});
        else
            click(c.row, c.col, c.up_row, c.up_col);
        EXPECT_EQ(noise_box(), c.result);
        // The cases share one fixture, so an event left in the queue would answer the next case's
        // box.
        EXPECT_EQ(display_->pending(), 0u);
        EXPECT_EQ(snapshot(), before_);
    }
}

// Each event ahead of the final 'o' has to be swallowed without an answer. If one of them closed
// the box, those behind it would still be pending.
TEST_F(DialogTest, WithoutEscClosingOnlyAButtonEndsIt) {
    keys({key_escape, key_tab, key_down, 'x', key_left, key_right});
    click(5, 5);   // outside
    click(11, 30); // inside, on the text
    click(15, 30); // button band, beside the button
    click(17, 39); // frame of the box, below the button
    keys({'o'});
    EXPECT_EQ(noise_box(0), 79);
    EXPECT_EQ(display_->pending(), 0u);
}

TEST_F(DialogTest, OneButtonIgnoresLeftAndRight) {
    keys({key_left, key_right, key_f1, key_enter});
    EXPECT_EQ(noise_box(), 79);
    EXPECT_EQ(seen_char(14, 37), 201);
}

// Pen is current at the start, so one Left wraps to Cancel and three Rights come back to Pen. A
// letter picks its own button wherever the current one is.
TEST_F(DialogTest, ThreeButtons) {
    struct Case {
        const char* name;
        std::initializer_list<KeyCode> keys;
        int result;
    } cases[] = {
        {"Right twice, Enter", {key_right, key_right, key_enter}, 'C'},
        {"f at once", {'f'}, 'F'},
        {"F after moving to Cancel", {key_left, 'F'}, 'F'},
        {"Left wraps to the last", {key_left, key_enter}, 'C'},
        {"Right wraps to the first", {key_right, key_right, key_right, key_enter}, 'P'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys(c.keys);
        EXPECT_EQ(pen_box(), c.result);
        EXPECT_EQ(snapshot(), before_);
    }
}

// A button is its label plus four columns, so 7, 10 and 10 with two gaps make 29, more than the 14
// of the text. The picture shows Finger as current because F1 comes before the click that chooses
// Cancel.
TEST_F(DialogTest, ButtonRowWiderThanTheText) {
    // One line: box rows 9-16, buttons on rows 13-15. 29 columns of buttons:
    // Pen 26-32, Finger 34-43, Cancel 45-54.
    keys({key_right, key_f1});
    click(14, 33); // between two buttons: nothing
    click(13, 45); // Cancel's frame
    EXPECT_EQ(pen_box(), 'C');
    EXPECT_EQ(display_->pending(), 0u);
    // The box is 29 + 4 columns wide, from column 24 to 56.
    EXPECT_EQ(seen_char(9, 24), 218);
    EXPECT_EQ(seen_char(9, 56), 191);
    EXPECT_EQ(seen_char(16, 56), 217);
    EXPECT_EQ(seen_text(11, 33, 46), "Pen or finger?");
    // Moving the current button redrew both frames.
    EXPECT_EQ(seen_char(13, 26), 218);
    EXPECT_EQ(seen_char(13, 32), 191);
    EXPECT_EQ(seen_char(13, 34), 201);
    EXPECT_EQ(seen_char(15, 43), 188);
    EXPECT_EQ(seen_char(13, 45), 218);
    EXPECT_EQ(seen_text(14, 28, 30), "Pen");
    EXPECT_EQ(seen_text(14, 36, 41), "Finger");
    EXPECT_EQ(seen_text(14, 47, 52), "Cancel");
}

TEST_F(DialogTest, TitleIsSetApartBySeparator) {
    keys({key_f1, key_escape});
    // The 1 before the buttons makes the first of the three lines a title. The rule under it on
    // row 10 joins the frame with the tee characters 195 and 180.
    EXPECT_EQ(dialog_box(13, 40, 1, 1, 1, ok_button, 1, 3, "WARNING!", "first line", "second"), 27);
    // Three lines of at most 10 columns: rows 8-17, columns 33-46.
    EXPECT_EQ(seen_char(8, 33), 218);
    EXPECT_EQ(seen_char(8, 46), 191);
    EXPECT_EQ(seen_text(9, 34, 45), "  WARNING!  ");
    EXPECT_EQ(seen_char(10, 33), 195);
    EXPECT_EQ(seen_text(10, 34, 45), std::string(12, char(196)));
    EXPECT_EQ(seen_char(10, 46), 180);
    EXPECT_EQ(seen_attr(10, 40), ui_colours.normal);
    EXPECT_EQ(seen_text(11, 35, 44), "first line");
    EXPECT_EQ(seen_text(12, 37, 42), "second");
}

std::string g_screen_at_action;
int g_actions = 0;
void action() {
    ++g_actions;
    const uint8_t* cells = pc::current_machine()->text_screen().cells;
    g_screen_at_action.assign(reinterpret_cast<const char*>(cells), 4000);
}

// A button with an action makes the box return 0, one without returns its letter. The screen saved
// inside the action equals before_, so the box is taken down before the action runs and the action
// may draw freely.
TEST_F(DialogTest, ButtonWithActionRunsItAfterClosing) {
    const MenuItem buttons[] = {{"Yes", 0, action}, {"No", 0}};
    g_actions = 0;
    keys({'y'});
    EXPECT_EQ(dialog_box(13, 40, 2, 1, 0, buttons, 1, 1, "Sure?"), 0);
    EXPECT_EQ(g_actions, 1);
    EXPECT_EQ(g_screen_at_action, before_);
    keys({'n'});
    EXPECT_EQ(dialog_box(13, 40, 2, 1, 0, buttons, 1, 1, "Sure?"), 'N');
    EXPECT_EQ(g_actions, 1);
}

// Buttons count from 1. A default of 7 among three falls back to Pen, while 2 is in range and
// gives Finger.
TEST_F(DialogTest, DefaultButtonAboveTheCountSelectsTheFirst) {
    keys({key_enter});
    EXPECT_EQ(dialog_box(13, 40, 3, 7, 0, pen_finger_cancel, 1, 1, "?"), 'P');
    keys({key_enter});
    EXPECT_EQ(dialog_box(13, 40, 3, 2, 0, pen_finger_cancel, 1, 1, "?"), 'F');
}

// Nothing is queued, and the wait for a key is then answered with Escape, which closes this box
// with 27.
TEST_F(DialogTest, UnattendedRunGetsEscape) {
    EXPECT_EQ(noise_box(), 27);
}

// Has the signature of a program's main function, so that run_program can run it and catch its
// end. Escape closing is off, so the invented Escape can't finish the box.
int box_that_needs_a_button(int, char**) {
    return dialog_box(13, 40, 1, 1, 0, ok_button, 0, 1, "Nobody answers");
}

TEST_F(DialogTest, UnattendedBoxThatIgnoresEscapeEndsTheRunInsteadOfHanging) {
    EXPECT_EQ(pc::run_program(*machine_, box_that_needs_a_button, 0, nullptr), 1);
}

// Takes the largest free block again and again until none is left, since one request may not get
// all the memory when it lies in several pieces.
int box_without_memory(int, char**) {
    while (pc::dos::max_avail() > 0)
        pc::dos::malloc(pc::dos::max_avail());
    return dialog_box(13, 40, 1, 1, 0, ok_button, 1, 1, "No room");
}

// The program must end with exit code 1 and its message, so dialog_box never returns to its caller
// here.
TEST_F(DialogTest, NoMemoryForItsArraysEndsTheProgram) {
    EXPECT_EQ(pc::run_program(*machine_, box_without_memory, 0, nullptr), 1);
    EXPECT_EQ(output_->out_text(), "Out of Memory\n");
}

} // namespace
