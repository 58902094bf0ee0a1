// The video BIOS on its own: memory, the adapter answer and a touch counter
// passed in, no machine around it.
#include <gtest/gtest.h>

#include <string>

#include "pc/bios_video.h"
#include "pc/memory.h"

namespace {

// The video BIOS writes its power-on state into memory_ while it is built, and its callback counts
// in touches_, so both are declared before video_.
class BiosVideoTest : public testing::Test {
  protected:
    pc::Memory memory_;
    int touches_ = 0;
    pc::BiosVideo video_{memory_, true, [this] { ++touches_; }};

    // Starts from fresh registers on each call, so nothing carries over from an earlier one;
    // results are read from the returned copy.
    pc::Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        video_.service(r);
        return r;
    }
    // Text of `row` (0-based) of the active page, columns first..last.
    std::string row_text(int row, int first = 0, int last = 79) const {
        std::string s;
        host::TextScreen screen = video_.text_screen();
        // A cell is two bytes, character then attribute, in rows of 80: row 1, column 0 starts at
        // byte 160.
        for (int col = first; col <= last; ++col)
            s += char(screen.cells[2 * (row * 80 + col)]);
        return s;
    }
    uint8_t attr_at(int row, int col) const {
        return video_.text_screen().cells[2 * (row * 80 + col) + 1];
    }
    void teletype(const std::string& text) {
        // The inner cast keeps a character above 7Fh from being sign-extended over the function
        // number in AH.
        for (char c : text)
            call(uint16_t(0x0E00 | uint8_t(c)));
    }
};

TEST_F(BiosVideoTest, PowersOnInModeThreeWithABlankScreen) {
    // The BIOS data area keeps the current mode at 40:49 and a copy of the mode select byte at
    // 40:65.
    EXPECT_EQ(memory_.peekb(pc::linear(0x40, 0x49)), 3);
    EXPECT_EQ(memory_.peekb(pc::linear(0x40, 0x65)), 0x29);
    EXPECT_EQ(video_.mode_register(), 0x29);
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(attr_at(12, 40), 0x07);
    EXPECT_TRUE(video_.text_screen().cursor_visible);
    EXPECT_EQ(touches_, 0) << "power-on is not a use of the display";
}

TEST_F(BiosVideoTest, EveryServiceCallAndVideoMemoryUseTouchesTheDisplay) {
    call(0x0F00);
    video_.video(0xB800);
    EXPECT_EQ(touches_, 2);
}

TEST_F(BiosVideoTest, SetModeProgramsTheModeSelectByteAndClearsUnlessAskedNotTo) {
    struct Case {
        uint8_t mode;
        uint8_t select;
    } cases[] = {{0x01, 0x28}, {0x03, 0x29}, {0x07, 0x29}, {0x13, 0x2A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Leaves a mark away from the top left, so that the checks below can see both the screen
        // cleared and the cursor sent home.
        call(0x0200, 0, 0, 0x0305); // cursor to row 3, column 5
        teletype("x");
        call(c.mode);
        EXPECT_EQ(call(0x0F00).al(), c.mode);
        EXPECT_EQ(memory_.peekb(pc::linear(0x40, 0x65)), c.select);
        EXPECT_EQ(video_.mode_register(), c.select);
        EXPECT_EQ(row_text(3, 5, 5), " ");
        EXPECT_EQ(video_.text_screen().cursor_col, 0);
    }
    // The last mode set put the cursor home, so this text starts at row 0, column 0.
    teletype("kept");
    call(0x0083); // mode 3, bit 7: keep the screen
    EXPECT_EQ(row_text(0, 0, 3), "kept");
}

TEST_F(BiosVideoTest, TeletypeWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
    teletype("top\r\n");
    // The 80 letters fill row 1 exactly, and the b, the 81st character, lands at the start of row
    // 2.
    teletype(std::string(80, 'a') + "b");
    EXPECT_EQ(row_text(1), std::string(80, 'a'));
    EXPECT_EQ(row_text(2, 0, 0), "b");
    teletype("\bc"); // backspace, then over the b
    EXPECT_EQ(row_text(2, 0, 1), "c ");
    // From row 2, 22 line feeds reach row 24, the last, without scrolling. The one after "last"
    // moves everything up by one, so the row of a's goes from 1 to 0 and "last" from 24 to 23.
    for (int i = 0; i < 22; ++i)
        teletype("\r\n");
    teletype("last");
    EXPECT_EQ(video_.text_screen().cursor_row, 24);
    teletype("\r\n");
    EXPECT_EQ(row_text(0, 0, 2), std::string(80, 'a').substr(0, 3)) << "the top row scrolled away";
    EXPECT_EQ(row_text(23, 0, 3), "last");
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(video_.text_screen().cursor_row, 24);
}

TEST_F(BiosVideoTest, ScrollMovesOnlyTheWindowAndFillsWithTheGivenAttribute) {
    // The high byte of `function` picks the direction, 06h up and 07h down, and the low byte is
    // the number of lines.
    struct Case {
        const char* name;
        uint16_t function;
        const char* rows[4]; // rows 1..4, columns 10..12, after the scroll
    } cases[] = {
        {"up one", 0x0601, {"BBB", "CCC", "DDD", "   "}},
        {"down one", 0x0701, {"   ", "AAA", "BBB", "CCC"}},
        {"up all (AL = 0)", 0x0600, {"   ", "   ", "   ", "   "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the mode clears what the previous case left behind.
        call(0x0003);
        for (int row = 1; row <= 4; ++row) {
            call(0x0200, 0, 0, uint16_t(row << 8 | 9));
            // Function 09h writes CX copies without moving the cursor, so each row needs its own
            // cursor call. The five letters reach one column past the window on both sides.
            call(uint16_t(0x0900 | ('A' + row - 1)), 0x0007, 5); // columns 9..13
        }
        call(c.function, 0x1E00, 0x010A, 0x040C); // rows 1-4, columns 10-12, attr 1Eh
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(row_text(i + 1, 10, 12), c.rows[i]) << "row " << i + 1;
            EXPECT_EQ(row_text(i + 1, 9, 9), std::string(1, char('A' + i))) << "outside the window";
        }
        // Row 4 is blank only after the upward scrolls; scrolling down opens its new line at row 1
        // instead.
        if (c.rows[3][0] == ' ') {
            EXPECT_EQ(attr_at(4, 11), 0x1E) << "a new line has the fill attribute";
        }
    }
}

TEST_F(BiosVideoTest, PagesKeepTheirOwnCursorAndTheActivePageIsShown) {
    // BH names the page, so both cursors are set while page 0 is still the active one.
    call(0x0200, 0x0100, 0, 0x0A14); // page 1: row 10, column 20
    call(0x0200, 0x0000, 0, 0x0203); // page 0: row 2, column 3
    call(0x0501);
    host::TextScreen screen = video_.text_screen();
    EXPECT_EQ(screen.cursor_row, 10);
    EXPECT_EQ(screen.cursor_col, 20);
    // Page 1 starts 4096 bytes in: 80 x 25 cells take 4000 bytes, rounded up.
    EXPECT_EQ(screen.cells, memory_.at(pc::linear(0xB800, 4096)));
    // Asks for page 0 while page 1 is shown; its cursor must not have followed the switch.
    pc::Regs r = call(0x0300, 0x0000);
    EXPECT_EQ(r.dx, 0x0203);
    EXPECT_EQ(call(0x0F00).bh(), 1);
}

TEST_F(BiosVideoTest, EnhancedAdapterAnswerOnlyWhenThereIsOne) {
    for (bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced);
        // The fixture's adapter is fixed as enhanced, so each round builds its own pair, here
        // without a touch callback.
        pc::Memory memory;
        pc::BiosVideo video(memory, enhanced);
        pc::Regs r;
        r.ax = 0x1200;
        r.bx = 0x0010;
        video.service(r);
        // Without the adapter BL comes back as it went in, 10h, which is how a program tells that
        // nobody answered.
        EXPECT_EQ(r.bl(), enhanced ? 3 : 0x10);
        // The first call may have changed the registers, so the second question starts from
        // cleared ones.
        r = {};
        r.ax = 0x1A00;
        video.service(r);
        EXPECT_EQ(r.al(), enhanced ? 0x1A : 0x00);
    }
}

TEST_F(BiosVideoTest, StatusPortShowsRetraceEdgesAndModePortKeepsWhatIsWritten) {
    uint8_t first = video_.read_port(pc::BiosVideo::status_port);
    uint8_t second = video_.read_port(pc::BiosVideo::status_port);
    // The exclusive or leaves the bits that changed between two reads in a row; bits 0 and 3 must
    // both flip, so a program polling for either edge does not hang.
    EXPECT_EQ((first ^ second) & 0x09, 0x09) << "display enable and vertical retrace change";
    EXPECT_EQ(video_.status_reads(), 2u);
    video_.write_port(pc::BiosVideo::mode_port, 0x25);
    EXPECT_EQ(video_.read_port(pc::BiosVideo::mode_port), 0x25);
    // Reading the mode port back does not count as a write.
    EXPECT_EQ(video_.mode_register_writes(), 1u);
    EXPECT_EQ(video_.read_port(0x3D9), 0xFF);
}

} // namespace
