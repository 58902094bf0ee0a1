/*
 * Checks text windows by drawing on the fixture's screen and reading the cells back. A typical
 * test opens a window, drives it with the window calls, compares characters, attributes and
 * cursor, and closes the window at the end. Screen positions are 1-based, while a window's line
 * and column count from its first interior cell. Two cases run a small function through
 * run_program to see what a program's end leaves behind.
 */
#include <string>

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/pc.h"
#include "tests/support/ui_fixture.h"
#include "ui/window.h"

namespace {

using test::UiTest;

class WindowTest : public UiTest {
  protected:
    // A framed window: interior rows 6-8, columns 11-19 (3 lines of 9).
    TextWindow* small_framed() { return window_open(5, 10, 9, 20, 0x1E, box_single); }
    // A frameless 3 x 3 window at rows 10-12, columns 30-32 showing
    // abc / def / ghi.
    TextWindow* abc_window() {
        TextWindow* w = window_open(10, 30, 12, 32, 0x2E, box_no_frame);
        window_write_at(w, 1, 1, "abc");
        window_write_at(w, 2, 1, "def");
        window_write_at(w, 3, 1, "ghi");
        return w;
    }
};

TEST_F(WindowTest, FramelessFullWidthLineWrapsAfterEightyCharacters) {
    TextWindow* w = window_open(1, 1, 25, 80, 0x1F, box_no_frame);
    ASSERT_EQ(window_width(w), 80);
    for (int i = 0; i < 80; ++i)
        window_putc(w, 'a' + i % 26);
    EXPECT_EQ(w->line, 2);
    EXPECT_EQ(w->column, 1);
    EXPECT_EQ(ch(1, 80), 'a' + 79 % 26);
    window_putc(w, '#');
    EXPECT_EQ(ch(2, 1), '#');
    EXPECT_EQ(cur_row(), 2);
    EXPECT_EQ(cur_col(), 2);
    window_close(w);
}

TEST_F(WindowTest, LineFeedOnLastLineScrollsAndKeepsTheColumn) {
    TextWindow* w = small_framed();
    // Inside window_printf a newline also returns to column 1, which puts "three" at screen column
    // 11.
    window_printf(w, "one\ntwo\nthree");
    EXPECT_EQ(text(8, 11, 15), "three");
    // Through window_putc a line feed moves down only. Five letters left the column at 6, so the
    // cursor stays at screen column 10 + 6 = 16 while the lines scroll.
    window_putc(w, '\n');
    EXPECT_EQ(w->line, 3);
    EXPECT_EQ(w->column, 6);
    EXPECT_EQ(cur_row(), 8);
    EXPECT_EQ(cur_col(), 16);
    EXPECT_EQ(text(6, 11, 19), "two      ");
    EXPECT_EQ(text(7, 11, 19), "three    ");
    EXPECT_EQ(text(8, 11, 19), "         ");
    for (int col = 11; col <= 19; ++col)
        EXPECT_EQ(attr(8, col), 0x1E);
    // The frame did not move.
    EXPECT_EQ(ch(5, 10), 218);
    EXPECT_EQ(ch(9, 20), 217);
    EXPECT_EQ(ch(8, 10), 179);
    window_close(w);
}

TEST_F(WindowTest, BackspaceMovesBackWithoutErasing) {
    // Backspace stops at the first cell, and from column 1 of a later line it goes to the last
    // interior column of the line above, 9 here.
    struct Case {
        const char* name;
        int line, column;
        int want_line, want_column;
    } cases[] = {
        {"start of window", 1, 1, 1, 1},
        {"start of line 2", 2, 1, 1, 9},
        {"mid line", 2, 5, 2, 4},
    };
    TextWindow* w = small_framed();
    window_printf(w, "abcdefghi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_goto(w, c.line, c.column);
        window_putc(w, '\b');
        EXPECT_EQ(w->line, c.want_line);
        EXPECT_EQ(w->column, c.want_column);
        EXPECT_EQ(cur_row(), 5 + c.want_line);
        EXPECT_EQ(cur_col(), 10 + c.want_column);
    }
    EXPECT_EQ(text(6, 11, 19), "abcdefghi");
    window_close(w);
}

TEST_F(WindowTest, CarriageReturnAndPrintfNewline) {
    TextWindow* w = small_framed();
    // The carriage return goes back to column 1 without clearing, so A replaces only the x.
    window_printf(w, "xyz\rA");
    EXPECT_EQ(text(6, 11, 13), "Ayz");
    // Output goes on at column 2. The result counts the newline as one character: "42", newline
    // and "ok" make 5.
    EXPECT_EQ(window_printf(w, "%d\n%s", 42, "ok"), 5);
    EXPECT_EQ(text(6, 11, 14), "A42 ");
    EXPECT_EQ(text(7, 11, 12), "ok");
    EXPECT_EQ(w->line, 2);
    EXPECT_EQ(w->column, 3);
    window_close(w);
}

TEST_F(WindowTest, WriteAtStopsOnTheLastInteriorColumn) {
    TextWindow* w = small_framed();
    // Columns 6 to 9 have room for four characters; the rest is dropped, the frame cell at screen
    // column 20 stays, and the position rests on column 9.
    window_write_at(w, 2, 6, "123456789");
    EXPECT_EQ(text(7, 16, 20), std::string("1234") + char(179));
    EXPECT_EQ(w->line, 2);
    EXPECT_EQ(w->column, 9);
    EXPECT_EQ(text(8, 11, 19), "         "); // nothing wrapped
    window_close(w);
}

TEST_F(WindowTest, WrittenTextTakesTheCellAttributes) {
    TextWindow* w = small_framed();
    // This one cell gets its own attribute, which must survive when the b lands on it.
    put_attr(6, 12, 0x4F);
    window_printf(w, "ab");
    EXPECT_EQ(attr(6, 11), 0x1E);
    EXPECT_EQ(attr(6, 12), 0x4F);
    window_close(w);
}

TEST_F(WindowTest, ScrollInEachDirection) {
    // Directions 0 to 3 are up, down, left and right. With clear 0 the vacated line keeps its old
    // text, so "ghi" shows twice.
    struct Case {
        const char* name;
        int direction, clear;
        const char* rows[3];
    } cases[] = {
        {"up", 0, 1, {"def", "ghi", "   "}},           {"down", 1, 1, {"   ", "abc", "def"}},
        {"left", 2, 1, {"bc ", "ef ", "hi "}},         {"right", 3, 1, {" ab", " de", " gh"}},
        {"up, no clear", 0, 0, {"def", "ghi", "ghi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stars form a one-cell border around the 3 x 3 window, so a scroll that reaches too
        // far would change one.
        fill_rect(9, 29, 13, 33, '*', 0x07);
        TextWindow* w = abc_window();
        window_scroll(w, 1, c.direction, c.clear);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(text(10 + r, 30, 32), c.rows[r]) << r;
        // Nothing outside the interior moved.
        EXPECT_EQ(text(9, 29, 33), "*****");
        EXPECT_EQ(text(13, 29, 33), "*****");
        EXPECT_EQ(ch(11, 29), '*');
        EXPECT_EQ(ch(11, 33), '*');
        window_close(w);
    }
}

TEST_F(WindowTest, ScrollByMoreLinesThanTheWindowClearsIt) {
    TextWindow* w = abc_window();
    window_scroll(w, 2, 0, 1);
    EXPECT_EQ(text(10, 30, 32), "ghi");
    EXPECT_EQ(text(11, 30, 32), "   ");
    window_scroll(w, 9, 1, 1);
    EXPECT_EQ(text(10, 30, 32), "   ");
    window_close(w);
}

TEST_F(WindowTest, ClearBlanksTheInteriorAndHomes) {
    TextWindow* w = small_framed();
    window_printf(w, "abc\ndef");
    window_clear(w);
    EXPECT_EQ(text(6, 11, 19), "         ");
    EXPECT_EQ(text(7, 11, 19), "         ");
    EXPECT_EQ(ch(5, 10), 218);
    EXPECT_EQ(w->line, 1);
    EXPECT_EQ(w->column, 1);
    EXPECT_EQ(cur_row(), 6);
    EXPECT_EQ(cur_col(), 11);
    window_close(w);
}

TEST_F(WindowTest, NestedWindowsRestoreScreenAndCursorExactly) {
    fill_pattern();
    cursor_move(20, 33);
    cursor_show();
    ASSERT_TRUE(cur_visible());
    const std::string before = snapshot();

    TextWindow* outer = window_open(3, 5, 15, 60, 0x30, box_standard);
    EXPECT_FALSE(cur_visible());
    window_goto(outer, 4, 7);
    const std::string with_outer = snapshot();
    const int outer_row = cur_row(), outer_col = cur_col();

    // The inner window overlaps the outer one in rows 10-15, columns 50-60, so closing must go in
    // the reverse order of opening.
    TextWindow* inner = window_open(10, 50, 20, 70, 0x4E, box_double | box_shadow);
    // Attribute 0 draws nothing but still saves the cells, so closing bar undoes the fill_attr
    // below. Menus and lists highlight their lines the same way.
    TextWindow* bar = window_open(12, 52, 12, 68, 0);
    fill_attr(12, 52, 12, 68, 0x07);
    bar = window_close(bar);
    EXPECT_EQ(bar, nullptr);
    inner = window_close(inner);
    EXPECT_EQ(snapshot(), with_outer);
    EXPECT_EQ(cur_row(), outer_row);
    EXPECT_EQ(cur_col(), outer_col);
    EXPECT_FALSE(cur_visible());

    outer = window_close(outer);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cur_row(), 20);
    EXPECT_EQ(cur_col(), 33);
    EXPECT_TRUE(cur_visible());
    EXPECT_EQ(window_close(nullptr), nullptr);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, ShadedWindowSavesItsShadow) {
    fill_pattern();
    const std::string before = snapshot();
    // The shadow lies outside the given corners, reaching row 25 and column 80. The final snapshot
    // matches only if closing restores those cells too.
    TextWindow* w = window_open(20, 60, 24, 78, 0x30, box_standard);
    EXPECT_EQ(attr(25, 80), 0x07);
    EXPECT_EQ(attr(21, 79), 0x07);
    window_close(w);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, WindowWithoutAttributeDrawsNothingAndHasNoFrame) {
    fill_pattern();
    const std::string before = snapshot();
    // With attribute 0 the box style is ignored: the interior is the whole 6 x 3 area and text
    // starts in its corner cell.
    TextWindow* w = window_open(4, 4, 6, 9, 0, box_standard);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(window_width(w), 6);
    EXPECT_EQ(window_height(w), 3);
    window_printf(w, "q");
    EXPECT_EQ(ch(4, 4), 'q');
    window_close(w);
    EXPECT_EQ(snapshot(), before);
}

// Keeps its windows open, so each pass takes more memory until window_open ends the program; the
// loop itself has no exit.
int open_until_full(int, char**) {
    for (;;)
        window_open(1, 1, 24, 78, 0x30, box_standard);
}

TEST_F(WindowTest, RunningOutOfMemoryEndsTheProgram) {
    EXPECT_EQ(pc::run_program(*machine_, open_until_full, 0, nullptr), 1);
    EXPECT_EQ(output_->out_text(), "Not enough memory to open window\n");
}

TEST_F(WindowTest, PrintfWithoutBufferMemoryPrintsNothing) {
    TextWindow* w = small_framed();
    // Takes the largest free block so window_printf finds no room for its buffer. The window comes
    // first because opening needs memory too.
    void* hog = pc::dos::malloc(pc::dos::max_avail());
    ASSERT_NE(hog, nullptr);
    const std::string before = snapshot();
    EXPECT_EQ(window_printf(w, "abc"), -1);
    EXPECT_EQ(snapshot(), before);
    pc::dos::free(hog);
    EXPECT_EQ(window_printf(w, "abc"), 3);
    window_close(w);
}

class UiLifecycleTest : public UiTest {
  protected:
    UiLifecycleTest() : UiTest(false) {}
};

// Leaves text on the screen and returns without ui_stop, so the exit handler has to bring the old
// screen back.
int start_and_return(int, char**) {
    ui_start();
    put_string(10, 10, "program output");
    cursor_move(3, 3);
    return 0;
}

TEST_F(UiLifecycleTest, StartClearsTheScreenAndExitBringsTheDosScreenBack) {
    fill_pattern();
    cursor_move(18, 7);
    const std::string dos_screen = snapshot();

    ui_start();
    EXPECT_EQ(text(1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(attr(13, 40), 0x07);
    EXPECT_EQ(machine_->mouse().show_counter, 0); // pointer shown
    ASSERT_NE(background_window, nullptr);
    ui_stop();
    EXPECT_EQ(snapshot(), dos_screen);
    EXPECT_EQ(background_window, nullptr);

    // At program exit, through the registered handler.
    EXPECT_EQ(pc::run_program(*machine_, start_and_return, 0, nullptr), 0);
    EXPECT_EQ(snapshot(), dos_screen);
    EXPECT_EQ(cur_row(), 18);
    EXPECT_EQ(cur_col(), 7);
    EXPECT_LT(machine_->mouse().show_counter, 0);
}

} // namespace
