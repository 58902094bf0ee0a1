/*
 * Checks the text-screen primitives, keyboard and mouse input, and the start-up that picks a video
 * mode, all on an emulated PC. Most drawing tests fill an area with known characters and
 * attributes, call a primitive and read cells back, often just outside the target too, to catch
 * writes that go too far. Rows and columns count from 1, and a cell is a character byte followed
 * by an attribute byte. The ScreenInitTest cases mostly create their own machine and set its mode
 * first, because screen_init() and ui_start() act on the mode they find.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pc/pc.h"
#include "tests/support/ui_fixture.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

using test::UiTest;

class ScreenTest : public UiTest {};

// Half the length is rounded down: abc starts at 40 - 3 / 2 = 39, and an empty string at 40.
TEST_F(ScreenTest, PutCentredStartsAtCentreMinusHalfTheLength) {
    struct Case {
        const char* text;
        int first_col;
    } cases[] = {{"abc", 39}, {"ab", 39}, {"abcd", 38}, {"a", 40}, {"", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fill_rect(5, 1, 5, 80, '.', 0x07);
        put_centred(5, 40, c.text);
        const size_t n = std::strlen(c.text);
        // Reads one cell more on each side, where the dots must survive; for the empty text that
        // is columns 39 and 40.
        EXPECT_EQ(text(5, c.first_col - 1, c.first_col + static_cast<int>(n)),
                  "." + std::string(c.text) + ".");
    }
}

// The first four writers each touch only the character or only the attribute, while put_cell()
// replaces both. The fill gives each half a known old value.
TEST_F(ScreenTest, CellWritesKeepTheOtherHalfOfTheCell) {
    fill_rect(3, 10, 4, 12, 'x', 0x1E);
    put_char(3, 10, 'A');
    put_attr(3, 11, 0x4F);
    fill_chars(4, 10, 4, 11, 'B');
    fill_attr(4, 12, 4, 12, 0x2A);
    put_cell(3, 12, 'C', 0x5B);
    EXPECT_EQ(text(3, 10, 12), "AxC");
    EXPECT_EQ(text(4, 10, 12), "BBx");
    EXPECT_EQ(attr(3, 10), 0x1E);
    EXPECT_EQ(attr(3, 11), 0x4F);
    EXPECT_EQ(attr(3, 12), 0x5B);
    EXPECT_EQ(attr(4, 11), 0x1E);
    EXPECT_EQ(attr(4, 12), 0x2A);
    // Only the rectangle changed.
    EXPECT_EQ(ch(3, 9), ' ');
    EXPECT_EQ(ch(5, 10), ' ');
}

TEST_F(ScreenTest, PutStringRunsOnIntoTheNextRowAndStopsAtTheEndOfThePage) {
    fill_rect(1, 1, 25, 80, ' ', 0x1E);
    // Three letters fit in columns 78-80; the other two go on at column 1 of row 8 and take over
    // the attributes there.
    put_string(7, 78, "abcde");
    EXPECT_EQ(text(7, 78, 80), "abc");
    EXPECT_EQ(text(8, 1, 2), "de");
    EXPECT_EQ(attr(8, 1), 0x1E);
    // Past the last cell nothing is written (the page ends there).
    put_string(25, 79, "xyz");
    EXPECT_EQ(text(25, 79, 80), "xy");
}

TEST_F(ScreenTest, HotkeyLabelMarksOneLetter) {
    fill_rect(2, 1, 2, 80, ' ', ui_colours.normal);
    // The index counts from 0, so 1 marks the x at column 5 + 1 = 6.
    put_hotkey_label(2, 5, 1, "Exit");
    EXPECT_EQ(text(2, 5, 8), "Exit");
    EXPECT_EQ(attr(2, 5), ui_colours.normal);
    EXPECT_EQ(attr(2, 6), ui_colours.hotkey);
    EXPECT_EQ(attr(2, 7), ui_colours.normal);
}

TEST_F(ScreenTest, SaveAndRestoreRectRoundTrip) {
    fill_pattern();
    const std::string before = snapshot();
    // Three rows of four cells at two bytes each. The caller must size the buffer, since
    // save_rect() is given no length.
    uint8_t buffer[3 * 4 * 2];
    save_rect(10, 20, 12, 23, buffer);
    EXPECT_EQ(buffer[0], ch(10, 20));
    EXPECT_EQ(buffer[1], attr(10, 20));
    EXPECT_EQ(buffer[sizeof buffer - 2], ch(12, 23));
    fill_rect(10, 20, 12, 23, '#', 0x4E);
    restore_rect(10, 20, 12, 23, buffer);
    EXPECT_EQ(snapshot(), before);
}

// Each cell of the pattern is unique enough that a smeared copy shows.
TEST_F(ScreenTest, MoveRectHandlesOverlapInBothDirections) {
    // With overlap the copy order decides: moving up needs the first cells copied first, moving
    // down the last ones, or cells are overwritten before they are read. Shifts along a row have
    // the same problem within each row.
    struct Case {
        const char* name;
        int top, left, bottom, right, dest_row, dest_col;
    } cases[] = {
        {"scroll screen up", 2, 1, 25, 80, 1, 1},
        {"scroll screen down", 1, 1, 24, 80, 2, 1},
        {"shift right on the same row", 5, 10, 8, 30, 5, 12},
        {"shift left on the same row", 5, 12, 8, 32, 5, 10},
        {"down and left", 3, 20, 9, 40, 4, 18},
        {"apart", 1, 1, 3, 5, 20, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_pattern();
        const std::string before = snapshot();
        move_rect(c.top, c.left, c.bottom, c.right, c.dest_row, c.dest_col);
        const std::string after = snapshot();
        for (int r = 0; r <= c.bottom - c.top; ++r)
            for (int k = 0; k <= c.right - c.left; ++k) {
                // Byte offset of a cell in the snapshot: row 2, column 1 gives (80 + 0) * 2 = 160.
                const size_t from = ((c.top + r - 1) * 80 + (c.left + k - 1)) * 2;
                const size_t to = ((c.dest_row + r - 1) * 80 + (c.dest_col + k - 1)) * 2;
                // Compares with the picture from before the move, as the move may have overwritten
                // its own source. ASSERT stops at the first wrong cell instead of reporting each
                // one.
                ASSERT_EQ(after.substr(to, 2), before.substr(from, 2))
                    << "row " << r << " col " << k;
            }
    }
}

TEST_F(ScreenTest, DrawFrameUsesSingleOrDoubleLines) {
    struct Case {
        int single;
        FrameChars f;
    } cases[] = {{1, frame_single}, {0, frame_double}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.single);
        fill_rect(1, 1, 25, 80, ' ', 0x07);
        draw_frame(4, 10, 7, 15, c.single, 0x1F);
        EXPECT_EQ(ch(4, 10), c.f.top_left);
        EXPECT_EQ(ch(4, 15), c.f.top_right);
        EXPECT_EQ(ch(7, 10), c.f.bottom_left);
        EXPECT_EQ(ch(7, 15), c.f.bottom_right);
        for (int col = 11; col <= 14; ++col) {
            EXPECT_EQ(ch(4, col), c.f.horizontal);
            EXPECT_EQ(ch(7, col), c.f.horizontal);
        }
        for (int row = 5; row <= 6; ++row) {
            EXPECT_EQ(ch(row, 10), c.f.vertical);
            EXPECT_EQ(ch(row, 15), c.f.vertical);
            EXPECT_EQ(ch(row, 12), ' '); // inside untouched
        }
        EXPECT_EQ(attr(7, 15), 0x1F);
    }
}

TEST_F(ScreenTest, DrawBoxFrameKinds) {
    // Style 0 gives a double corner, 1 and 3 a single one, and 2 a blank border. Unlike
    // draw_frame(), draw_box() clears the inside.
    struct Case {
        BoxStyle style;
        uint8_t corner;
    } cases[] = {{0, 201}, {1, 218}, {2, ' '}, {3, 218}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        fill_rect(1, 1, 25, 80, 'z', 0x07);
        draw_box(5, 5, 8, 12, 0x30, c.style);
        EXPECT_EQ(ch(5, 5), c.corner);
        EXPECT_EQ(ch(6, 6), ' ');
        EXPECT_EQ(attr(8, 12), 0x30);
        // No shadow without bit 7.
        EXPECT_EQ(attr(9, 8), 0x07);
        EXPECT_EQ(ch(9, 8), 'z');
    }
}

TEST_F(ScreenTest, ShadowLiesOneRowBelowAndTwoColumnsRight) {
    fill_rect(1, 1, 25, 80, 'z', 0x1E);
    // The box stops two columns and one row short of the page's corner, so the shadow just fits.
    draw_box(20, 60, 24, 78, 0x30, box_standard);
    // Right band: columns 79-80 of rows 21-24, not row 20.
    for (int row = 21; row <= 24; ++row) {
        EXPECT_EQ(attr(row, 79), 0x07) << row;
        EXPECT_EQ(attr(row, 80), 0x07) << row;
        EXPECT_EQ(ch(row, 80), 'z') << row; // characters keep showing
    }
    EXPECT_EQ(attr(20, 79), 0x1E);
    // Bottom band: row 25 from column 62 to 80.
    EXPECT_EQ(attr(25, 61), 0x1E);
    for (int col = 62; col <= 80; ++col)
        EXPECT_EQ(attr(25, col), 0x07) << col;
    EXPECT_EQ(ch(25, 70), 'z');
}

// A zero low byte means a key without a character, which becomes 256 plus the high byte: Up is 256
// + 72 = 328. Otherwise the low byte is the code, so 0x1E61 gives 97.
TEST_F(ScreenTest, GetKeyCodes) {
    struct Case {
        const char* name;
        uint16_t bios_key;
        KeyCode code;
    } cases[] = {
        {"Up", 0x4800, 328},   {"a", 0x1E61, 97},   {"Alt+F", 0x2100, 289},
        {"Enter", 0x1C0D, 13}, {"F1", 0x3B00, 315}, {"Esc", 0x011B, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_->push_key(c.bios_key);
        EXPECT_EQ(key_available(), 1);
        EXPECT_EQ(key_available(), 1); // looking consumes nothing
        EXPECT_EQ(get_key(), c.code);
        EXPECT_EQ(machine_->keys_buffered(), 0u);
    }
}

TEST_F(ScreenTest, MouseMapsPixelsToCellsAndButtonBit) {
    ASSERT_EQ(mouse_state.present, 1);
    // Cells are 8 pixels each way: x = 79 is the last pixel of column 79 / 8 + 1 = 10, and y = 32
    // the first of row 5.
    machine_->mouse(8 * 9 + 7, 8 * 4, true);
    mouse_read();
    EXPECT_EQ(mouse_state.row, 5);
    EXPECT_EQ(mouse_state.col, 10);
    EXPECT_EQ(mouse_state.left, 1);
    machine_->mouse(0, 0, false);
    mouse_read();
    EXPECT_EQ(mouse_state.row, 1);
    EXPECT_EQ(mouse_state.col, 1);
    EXPECT_EQ(mouse_state.left, 0);
}

TEST_F(ScreenTest, PrimitivesLeaveThePointerAsTheyFoundIt) {
    const int shown = machine_->mouse().show_counter;
    fill_rect(1, 1, 3, 3, ' ', 0x07);
    draw_frame(1, 1, 5, 5, 1, 0x07);
    put_string(1, 1, "abc");
    // The driver counts hides and shows, so each primitive must balance them or the pointer's
    // state would drift.
    EXPECT_EQ(machine_->mouse().show_counter, shown);
}

TEST_F(ScreenTest, CursorMoveAndRead) {
    cursor_move(12, 34);
    EXPECT_EQ(cursor_row(), 12);
    EXPECT_EQ(cursor_col(), 34);
    EXPECT_EQ(cur_row(), 12);
    EXPECT_EQ(cur_col(), 34);
}

class NoMouseTest : public UiTest {
  protected:
    NoMouseTest() : UiTest(true, false) {}
};

TEST_F(NoMouseTest, NoDriverMeansNoPointerAndNoClicks) {
    EXPECT_EQ(mouse_state.present, 0);
    EXPECT_EQ(mouse_reset(), 0);
    machine_->mouse(80, 80, true);
    mouse_read();
    EXPECT_EQ(mouse_state.left, 0);
    // 0 is no valid position, as cells count from 1; the movement above must not get through.
    EXPECT_EQ(mouse_state.row, 0);
    EXPECT_EQ(mouse_state.col, 0);
    // The keyboard still works through the same wait.
    keys({'q'});
    pc::AnswerWait wait("a key");
    EXPECT_EQ(wait_key_or_click(), 'q');
}

TEST_F(ScreenTest, WaitTakesTheReleaseCellOfAClick) {
    // Pressed in one cell and released in another: the wait ends only at the release, so the
    // button reads as up afterwards.
    click(3, 4, 6, 20);
    pc::AnswerWait wait("a click");
    EXPECT_EQ(wait_key_or_click(), input_click);
    EXPECT_EQ(mouse_state.row, 6);
    EXPECT_EQ(mouse_state.col, 20);
    EXPECT_EQ(mouse_state.left, 0);
}

class ScreenInitTest : public UiTest {
  protected:
    ScreenInitTest() : UiTest(false) {}
    void set_mode(uint8_t mode) {
        pc::Regs r;
        // INT 10h sets the mode in AL when AH is 0, and assigning a byte to ax leaves AH zero.
        r.ax = mode;
        pc::int86(0x10, r);
    }
    uint8_t mode() {
        pc::Regs r;
        r.ax = 0x0F00;
        pc::int86(0x10, r);
        return r.al();
    }
};

TEST_F(ScreenInitTest, SetsColourTextUnlessInAnEightyColumnTextMode) {
    // The 80-column text modes 2, 3 and 7 are kept; graphics mode 0x13 and 40-column mode 1 become
    // 3. Mode 7 still uses segment 0xB800 on this adapter, unlike on the one in the next test.
    struct Case {
        uint8_t mode, after;
        int colour;
    } cases[] = {{0x13, 3, 1}, {1, 3, 1}, {2, 2, 0}, {3, 3, 1}, {7, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        new_machine(true);
        set_mode(c.mode);
        screen_init();
        EXPECT_EQ(mode(), c.after);
        EXPECT_EQ(is_colour_mode(), c.colour);
        EXPECT_EQ(screen_state.video_segment, 0xB800);
        EXPECT_EQ(screen_state.retrace_sync, 0);
    }
}

TEST_F(ScreenInitTest, AdapterWithoutEnhancedBios) {
    new_machine(false);
    set_mode(7);
    screen_init();
    EXPECT_EQ(screen_state.video_segment, 0xB000);
    EXPECT_EQ(screen_state.retrace_sync, 0);

    new_machine(false);
    // No mode is set this time: the machine's starting mode leads to the colour segment, and here
    // retrace_sync must be on.
    screen_init();
    EXPECT_EQ(screen_state.video_segment, 0xB800);
    EXPECT_EQ(screen_state.retrace_sync, 1);
    // A cell write waits for a horizontal retrace on the status port and
    // leaves the display on; a block transfer waits for a vertical retrace
    // and switches the display off and on again through the mode register.
    const pc::BiosVideo& adapter = machine_->bios_video();
    // Counters are compared as differences, because screen_init() may already have used the ports.
    uint64_t reads = adapter.status_reads();
    uint64_t writes = adapter.mode_register_writes();
    put_cell(4, 4, 'm', 0x1C);
    // The start of a retrace is a change from off to on, which takes at least two reads to see.
    EXPECT_GE(adapter.status_reads(), reads + 2) << "no wait for the retrace's start";
    EXPECT_EQ(adapter.mode_register_writes(), writes);
    reads = adapter.status_reads();
    fill_rect(2, 2, 3, 5, 'k', 0x2F);
    EXPECT_GE(adapter.status_reads(), reads + 1) << "no wait for the vertical retrace";
    EXPECT_EQ(adapter.mode_register_writes(), writes + 2) << "display not switched off and on";
    put_string(5, 1, "snow");
    // Synchronised writes still land, interrupts come back on, and the mode
    // register gets the BIOS's value back after a block transfer.
    EXPECT_EQ(text(3, 2, 5), "kkkk");
    EXPECT_EQ(ch(4, 4), 'm');
    EXPECT_EQ(text(5, 1, 4), "snow");
    EXPECT_TRUE(pc::interrupts_enabled());
    EXPECT_EQ(pc::inp(0x3D8), pc::peekb(0x40, 0x65));
}

// Mode 2 is 80-column text without colour, so ui_start() must give 0x70 and its reverse 0x07
// there.
TEST_F(ScreenInitTest, StartInstallsColoursOnlyInAColourMode) {
    struct Case {
        uint8_t mode;
        uint8_t normal, selected;
    } cases[] = {{3, 0x30, 0x47}, {2, 0x70, 0x07}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        new_machine(true);
        set_mode(c.mode);
        ui_start();
        EXPECT_EQ(ui_colours.normal, c.normal);
        EXPECT_EQ(ui_colours.selected, c.selected);
    }
}

TEST_F(ScreenInitTest, CursorShowBeforeHideKeepsTheShape) {
    // The DOS prompt's cursor, before the interface has touched it.
    const bool visible_at_start = cur_visible();
    ASSERT_TRUE(visible_at_start);
    // No hide has saved a shape yet, so there is none to put back and the cursor must stay as it
    // is.
    cursor_show();
    EXPECT_EQ(cur_visible(), visible_at_start);
    EXPECT_EQ(cursor_visible(), visible_at_start ? 1 : 0);
    cursor_hide();
    EXPECT_FALSE(cur_visible());
    EXPECT_EQ(cursor_visible(), 0);
    cursor_hide(); // the shape saved first is kept, not the hidden one
    // One show undoes two hides: they are not counted, unlike those of the mouse pointer.
    cursor_show();
    EXPECT_EQ(cur_visible(), visible_at_start);
}

} // namespace
