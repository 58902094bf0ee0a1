/*
 * Drives the parameter editors with queued keys and checks three things: the boxes and lists they
 * draw, the bytes they leave in the working block, and the message on the status line. A
 * descriptor row ties a label and screen position to a field, its mask and its edit function;
 * called with 0 that function shows the value, called with 1 it lets the user change it. The
 * display records the screen each time a queued key is taken, so a box can be inspected after it
 * has closed. Keys must be queued before the editor is called. The working block, the controller
 * type and the found flag are shared globals.
 */
#include "params/edit.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "link/timer.h"
#include "tests/support/ui_fixture.h"

namespace {

using test::UiTest;

// A line of blanks gives an empty string; without that test the search result npos would be used
// as a start position. For "  ab " the first index is 2 and the last 3, so two characters are
// kept.
std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Starts each test with a zeroed working block and a controller marked as found, so that a test
// can see an edit clear that mark.
class ParamEditTest : public UiTest {
  protected:
    ParamEditTest() {
        run_options = RunOptions{};
        status_line_attr = 0x70;
        controller_found = 1;
        controller_info = ControllerInfo{};
        bind_param_blocks();
        std::memset(working_block.data, 0, sizeof working_block.data);
        timer_hook_install(); // the timed error box counts ticks
    }
    // Takes out again what the constructor installed, so the hook does not stay behind when the
    // test ends.
    ~ParamEditTest() override { timer_hook_remove(); }

    // Sets the type and revision and nothing else. The found mark and the changed bit keep their
    // values, so loops that depend on them reset them separately.
    void controller(uint8_t type, uint8_t revision = 'A') {
        controller_info.type = type;
        working_block.block_revision = revision;
    }

    // The table ends at a null label. Labels must match exactly, including the three blanks in
    // "Liftoff   Threshold". A miss records a failure and returns the first row, so callers get a
    // usable pointer and the test carries on.
    static const ParamDescriptor* row_of(const ParamDescriptor* table, const char* label) {
        for (const ParamDescriptor* p = table; p->label != nullptr; ++p)
            if (std::strcmp(p->label, label) == 0) return p;
        ADD_FAILURE() << "no row " << label;
        return table;
    }

    // The screen when the n-th queued key went in.
    const test::QueuedInputDisplay::Seen& seen(size_t n) {
        EXPECT_LT(n, display_->seen().size());
        return display_->seen().at(n);
    }
    // Joins the 25 rows with newlines. A search for a message then works wherever its box was
    // placed, but a message split over two rows must be searched for in parts.
    static std::string screen_text(const test::QueuedInputDisplay::Seen& s) {
        std::string out;
        for (int r = 1; r <= 25; ++r)
            out += s.text(r, 1, 80) + "\n";
        return out;
    }
    std::string status() { return trimmed(text(25, 1, 80)); }
    bool changed() const { return (working_block.state & block_changed) != 0; }
};

// ---- typed numbers

TEST_F(ParamEditTest, Qs3ThresholdBoxBesideTheRow) {
    controller(type_qs3);
    working_block.data[16] = 50;
    // A pattern over the whole screen makes any cell that is not restored after the box and its
    // shadow close show up in the comparison below.
    fill_pattern();
    const std::string before = snapshot();
    const ParamDescriptor* row = row_of(qs3_params, "Touchdown Threshold");
    type("75");
    keys({key_enter});
    EXPECT_EQ(edit_numeric(row, 1), 0);

    const auto& box = seen(0);
    // Rows 9-11, columns 42 to 42 + 31: a 22-character prompt, 6, 3 digits.
    EXPECT_EQ(box.ch(9, 42), frame_single.top_left);
    EXPECT_EQ(box.ch(9, 73), frame_single.top_right);
    EXPECT_EQ(box.ch(11, 42), frame_single.bottom_left);
    EXPECT_EQ(box.ch(11, 73), frame_single.bottom_right);
    EXPECT_EQ(box.attr(9, 42), 0x30);
    // The shadow reaches one row below the frame and two columns to its right: the corner is at
    // 11, 73 and this cell at 12, 75.
    EXPECT_EQ(box.attr(12, 75), shadow_attr);
    EXPECT_EQ(box.text(10, 44, 65), "Enter value (0 - 255):");
    EXPECT_EQ(box.attr(10, 66), 0x30);
    // The highlighted field is the three digits in columns 68 to 70 with one blank on each side.
    // The cursor waits on the last digit.
    for (int col = 67; col <= 71; ++col)
        EXPECT_EQ(box.attr(10, col), ui_colours.selected) << col;
    EXPECT_EQ(box.attr(10, 72), 0x30);
    EXPECT_EQ(box.text(10, 68, 70), " 50");
    EXPECT_EQ(box.cursor_row, 10);
    EXPECT_EQ(box.cursor_col, 70);
    EXPECT_EQ(trimmed(box.text(25, 1, 80)), "Enter Touchdown Threshold");

    EXPECT_EQ(working_block.data[16], 75);
    EXPECT_TRUE(changed());
    // A row takes 160 bytes, a character and an attribute for each of 80 columns. Row 25 is left
    // out because the status line changes. The match also shows that the editor does not draw the
    // new value at its row; that takes a call with 0.
    EXPECT_EQ(snapshot().substr(0, 24 * 160), before.substr(0, 24 * 160));
}

// The width follows the range: the prompt text, 6 and the digits of the upper limit. For 0 to 9999
// that is 23 + 6 + 4 = 33, so the box runs from column 8 to 41. For 0 to 65 it is 21 + 6 + 2 = 29,
// from 42 to 71.
TEST_F(ParamEditTest, BoxPlacement) {
    // Rows of column 3 put the box at column 42; from row 12 on it opens two
    // rows higher. Others end it left of column 41.
    static const int16_t range_0_9999[2] = {0, 9999};
    static const int16_t range_0_65[2] = {0, 65};
    struct Case {
        const char* name;
        ParamDescriptor row;
        int top, left, right;
        int digits;
    } cases[] = {
        {"QS threshold at row 12", *row_of(qs_params, "Touchdown Threshold"), 10, 42,
         42 + 22 + 6 + 3, 3},
        {"right-hand column, four digits",
         {"X", 9, 43, 4, &working_block.data[30], 0xFF, 0, edit_numeric, range_0_9999, 0},
         9,
         41 - (23 + 6 + 4),
         41,
         4},
        {"two digits",
         {"X", 13, 3, 4, &working_block.data[30], 0xFF, 0, edit_numeric, range_0_65, 0},
         11,
         42,
         42 + 21 + 6 + 2,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display_->forget_seen();
        keys({key_escape});
        // Escape closes the box at once, and the 0 returned says that no number was stored.
        EXPECT_EQ(enter_number(&c.row), 0);
        const auto& box = seen(0);
        EXPECT_EQ(box.ch(c.top, c.left), frame_single.top_left);
        EXPECT_EQ(box.ch(c.top + 2, c.right), frame_single.bottom_right);
        EXPECT_EQ(box.cursor_row, c.top + 1);
        // The offsets count from the right edge, so they hold for any number of digits. With the
        // edge at 73 and three digits the cursor is at 70 and the field starts at 67, the same as
        // in the test above.
        EXPECT_EQ(box.cursor_col, c.right - 3);
        EXPECT_EQ(box.attr(c.top + 1, c.right - c.digits - 3), ui_colours.selected);
        EXPECT_EQ(box.attr(c.top + 1, c.right - c.digits - 4), 0x30);
        EXPECT_EQ(box.attr(c.top + 1, c.right - 2), ui_colours.selected);
        EXPECT_EQ(box.attr(c.top + 1, c.right - 1), 0x30);
    }
}

// The recorded screens are numbered by key: 0 to 2 are the digits of 101, 3 is Enter, 4 is the
// blank that closes the error box, and 5 is the first digit of the second try. A refused number
// does not end the entry; the function returns once 100 is accepted.
TEST_F(ParamEditTest, QsThresholdsStopAtOneHundred) {
    controller(type_qs, 'E');
    for (const char* label : {"Touchdown Threshold", "Liftoff   Threshold"}) {
        SCOPED_TRACE(label);
        const ParamDescriptor* row = row_of(qs_params, label);
        *row->field = 40;
        working_block.state = 0;
        display_->forget_seen();
        type("101");
        keys({key_enter, ' '}); // the space closes the error box
        type("100");
        keys({key_enter});
        EXPECT_EQ(enter_number(row), 1);

        const auto& refused = seen(4);
        EXPECT_NE(screen_text(refused).find("Value is out of range, please reenter!"),
                  std::string::npos)
            << screen_text(refused);
        // Entry starts again from the stored value, not from 101.
        EXPECT_EQ(seen(5).text(row->row - 1, 68, 70), " 40");
        EXPECT_EQ(*row->field, 100);
        EXPECT_TRUE(changed());
        EXPECT_EQ(display_->pending(), 0u);
    }
}

// The digits typed before Escape are dropped: the field keeps 33 and the block is not marked as
// changed.
TEST_F(ParamEditTest, EscapeLeavesTheNumber) {
    controller(type_qs3);
    working_block.data[17] = 33;
    type("99");
    keys({key_escape});
    EXPECT_EQ(enter_number(row_of(qs3_params, "Liftoff   Threshold")), 0);
    EXPECT_EQ(working_block.data[17], 33);
    EXPECT_FALSE(changed());
}

// The return value 1 means that a number was accepted, not that the number was non-zero. The block
// starts at zero here, so only the return value tells the first entry from an escape.
TEST_F(ParamEditTest, ZeroAndTheTopOfTheRangeAreAccepted) {
    controller(type_qs3);
    const ParamDescriptor* row = row_of(qs3_params, "Touchdown Threshold");
    keys({key_home, key_enter});
    EXPECT_EQ(enter_number(row), 1);
    EXPECT_EQ(working_block.data[16], 0);
    type("255");
    keys({key_enter});
    EXPECT_EQ(enter_number(row), 1);
    EXPECT_EQ(working_block.data[16], 255);
}

// Options 1 selects a word and 2 selects hexadecimal, and 3 combines them. Words are stored low
// byte first: 31H, D4H is D431H, or 54321. The mask comes before the shift: B7H and F0H give B0H,
// which shifted by 4 is 11. The high byte EEH in the first case must not show.
TEST_F(ParamEditTest, NumericDisplays) {
    struct Case {
        const char* name;
        uint8_t options;
        uint8_t low, high;
        uint16_t mask, shift;
        const char* shown; // five characters from column + 35 - width
    } cases[] = {
        {"byte decimal", 0, 75, 0xEE, 0xFF, 0, "   75"},
        {"byte decimal, masked and shifted", 0, 0xB7, 0, 0xF0, 4, "   11"},
        {"word decimal", 1, 0x31, 0xD4, 0xFFFF, 0, "54321"},
        {"byte hexadecimal", 2, 0xAB, 0x12, 0xFF, 0, "  ABH"},
        {"word hexadecimal", 3, 0x34, 0x12, 0xFFFF, 0, "1234H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        working_block.data[30] = c.low;
        working_block.data[31] = c.high;
        const ParamDescriptor row{
            "X",     12,           3,       4,        &working_block.data[30], c.mask,
            c.shift, edit_numeric, nullptr, c.options};
        // The number takes five columns from 3 + 35 - 4 = 34. The marks on both sides prove that
        // leading blanks are written and that nothing beyond the field is touched.
        put_string(12, 30, "############");
        EXPECT_EQ(edit_numeric(&row, 0), 0);
        EXPECT_EQ(text(12, 30, 40), std::string("####") + c.shown + "##");
    }
}

// ---- showing values

TEST_F(ParamEditTest, ValuesShownAtTheirRows) {
    struct Case {
        const char* name;
        uint8_t type, revision;
        const ParamDescriptor* table;
        const char* label;
        int byte;
        uint8_t value;
        int first;         // first column written
        const char* shown; // what is written there
    } cases[] = {
        {"QS3V format Tablet", type_qs3v, 'A', qs3v_params, "Format", 19, 0x40, 31, "  Tablet"},
        {"QS3V format Zone", type_qs3v, 'A', qs3v_params, "Format", 19, 0x0C, 31, "    Zone"},
        {"QS3V format 7", type_qs3v, 'A', qs3v_params, "Format", 19, 0x1C, 31, "  Binary"},
        {"QS3V format 4", type_qs3v, 'A', qs3v_params, "Format", 19, 0x10, 31, "  Binary"},
        {"QS3V format 5 has no name", type_qs3v, 'A', qs3v_params, "Format", 19, 0x14, 31,
         "       ?"},
        {"QS format Zone", type_qs, 'E', qs_params, "Format", 25, 0x50, 31, "    Zone"},
        {"QS format Tablet", type_qs, 'E', qs_params, "Format", 25, 0x18, 31, "  Tablet"},
        {"QS format Binary", type_qs, 'B', qs_params, "Format", 25, 0x04, 31, "  Binary"},
        {"QS3V mode Polled", type_qs3v, 'A', qs3v_params, "Mode", 19, 0x63, 31, "  Polled"},
        {"QS3V mode Down/Up", type_qs3v, 'A', qs3v_params, "Mode", 19, 0x01, 31, " Down/Up"},
        {"QS mode 0", type_qs, 'E', qs_params, "Mode", 24, 0x00, 31, "Inactive"},
        {"QS mode 1", type_qs, 'E', qs_params, "Mode", 24, 0x01, 31, "Inactive"},
        {"QS mode 3", type_qs, 'E', qs_params, "Mode", 24, 0x03, 31, "   Point"},
        {"QS mode 4", type_qs, 'E', qs_params, "Mode", 24, 0x04, 31, "  Stream"},
        {"QS mode 8", type_qs, 'E', qs_params, "Mode", 24, 0x08, 31, "  Polled"},
        {"QS mode 31, upper bits ignored", type_qs, 'E', qs_params, "Mode", 24, 0xFF, 31,
         " Down/Up"},
        {"QS mode status off", type_qs, 'E', qs_params, "Mode Status (FD,FH only)", 25, 0xEF, 34,
         "  OFF"},
        {"QS mode status on", type_qs, 'E', qs_params, "Mode Status (FD,FH only)", 25, 0x10, 34,
         "   ON"},
        {"QS3V AutoBaud on", type_qs3v, 'A', qs3v_params, "AutoBaud", 19, 0x40, 74, "   ON"},
        {"QS baud 1", type_qs, 'E', qs_params, "Baud Rate", 26, 0xB1, 74, "19200"},
        {"QS3 baud 5", type_qs3, 'A', qs3_params, "Baud Rate", 10, 0x05, 74, " 1200"},
        {"PX7 baud 2, upper nibble", type_px7, 'A', px7_params, "Baud Rate", 12, 0x2F, 74, " 9600"},
        {"baud code 0 has no rate", type_qs3, 'A', qs3_params, "Baud Rate", 10, 0x00, 74, "    ?"},
        {"baud code 15 has no rate", type_qs3, 'A', qs3_params, "Baud Rate", 10, 0x0F, 74, "    ?"},
        {"QS line O72", type_qs, 'E', qs_params, "Communications Parameters", 26, 0xB2, 74,
         "  O72"},
        {"QS3V line E81", type_qs3v, 'A', qs3v_params, "Communications Parameters", 10, 0x53, 74,
         "  E81"},
        {"QS3V line N82", type_qs3v, 'A', qs3v_params, "Communications Parameters", 10, 0xC1, 74,
         "  N82"},
        {"QS3 threshold", type_qs3, 'A', qs3_params, "Touchdown Threshold", 16, 7, 34, "    7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller(c.type, c.revision);
        const ParamDescriptor* row = row_of(c.table, c.label);
        working_block.data[c.byte] = c.value;
        const int length = static_cast<int>(std::strlen(c.shown));
        // The row is filled with marks first, so the check sees the exact columns written and the
        // blanks that pad a short name on the left.
        fill_rect(row->row, 1, row->row, 80, '#', 0x07);
        // Goes through the descriptor's own function, so the table's choice of editor is tested
        // along with the editor.
        EXPECT_EQ(row->edit(row, 0), 0);
        EXPECT_EQ(text(row->row, c.first - 1, c.first + length), std::string("#") + c.shown + "#");
        EXPECT_FALSE(changed());
    }
}

// ---- lists

TEST_F(ParamEditTest, OnOffListAndItsStatusMessages) {
    struct Case {
        const char* name;
        ParamDescriptor row;
        uint8_t before;
        KeyCode key;
        uint8_t after;
        int list_row, list_col;
        const char* message;
    } cases[] = {
        {"QS AutoBaud on", *row_of(qs_params, "AutoBaud"), 0x15, 'n', 0x95, 8, 35,
         "AutoBaud set to ON"},
        {"QS mode status off", *row_of(qs_params, "Mode Status (FD,FH only)"), 0xFF, 'F', 0xEF, 10,
         42, "Mode Status (FD,FH only) set to OFF"},
        {"row 13 opens three rows higher",
         {"Lower", 13, 3, 4, &working_block.data[30], 0x01, 0, edit_on_off, nullptr, 0},
         0x00,
         key_enter,
         0x00,
         10,
         42,
         "Lower set to OFF"},
        {"Esc", *row_of(qs_params, "AutoBaud"), 0x15, key_escape, 0x15, 8, 35,
         "AutoBaud not changed"},
    };
    controller(type_qs, 'E');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *c.row.field = c.before;
        working_block.state = 0;
        display_->forget_seen();
        keys({c.key});
        EXPECT_EQ(edit_on_off(&c.row, 1), 0);
        const auto& list = seen(0);
        EXPECT_EQ(list.ch(c.list_row, c.list_col), frame_single.top_left);
        EXPECT_EQ(list.text(c.list_row + 1, c.list_col + 2, c.list_col + 4), "OFF");
        EXPECT_EQ(list.text(c.list_row + 2, c.list_col + 2, c.list_col + 3), "ON");
        EXPECT_EQ(trimmed(list.text(25, 1, 80)),
                  std::string("Select ") + c.row.label + ": ON or OFF");
        EXPECT_EQ(*c.row.field, c.after);
        // Any choice marks the block, even one that leaves the byte as it was: Enter in the row 13
        // case keeps 0 and still counts as a change. Escape is the one way out that does not.
        EXPECT_EQ(changed(), c.key != key_escape);
        EXPECT_EQ(status(), c.message);
    }
}

// Codes rise as rates fall: 1 is 19200, 2 is 9600, 3 is 4800 and 5 is 1200. The key 1 already
// belongs to 19200, so 1200 answers to 0. The other half of the byte must survive: 2AH becomes 3AH
// on the PX7, whose code is in the upper half, and B2H becomes B1H on the QS.
TEST_F(ParamEditTest, BaudRateChoiceDropsTheController) {
    struct Case {
        const char* name;
        uint8_t type;
        const ParamDescriptor* table;
        int byte;
        uint8_t before;
        KeyCode key;
        uint8_t after;
        const char* message;
    } cases[] = {
        {"QS3 1200 by its second-digit key", type_qs3, qs3_params, 10, 0x02, '0', 0x05,
         "Baud Rate set to 1200"},
        {"PX7 4800 in the upper nibble", type_px7, px7_params, 12, 0x2A, '4', 0x3A,
         "Baud Rate set to 4800"},
        {"QS keeps the line format", type_qs, qs_params, 26, 0xB2, '1', 0xB1,
         "Baud Rate set to 19200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller(c.type, 'E');
        // Each accepted rate clears this mark, so it is set again for the check in the next case
        // to mean something.
        controller_found = 1;
        working_block.data[c.byte] = c.before;
        display_->forget_seen();
        keys({c.key});
        EXPECT_EQ(edit_baud_rate(row_of(c.table, "Baud Rate"), 1), 0);
        const auto& list = seen(0);
        EXPECT_EQ(list.ch(12, 42), frame_single.top_left);
        EXPECT_EQ(list.text(13, 44, 48), "19200");
        EXPECT_EQ(list.text(17, 44, 47), "1200");
        EXPECT_EQ(trimmed(list.text(25, 1, 80)), "Select Baud Rate");
        EXPECT_EQ(working_block.data[c.byte], c.after);
        EXPECT_EQ(controller_found, 0);
        EXPECT_EQ(status(), c.message);
    }
}

// Leaving the list must not cost the connection: the controller stays marked as found, and the
// block stays unmarked.
TEST_F(ParamEditTest, BaudRateEscapeKeepsTheController) {
    controller(type_qs3);
    working_block.data[10] = 0x02;
    keys({key_escape});
    edit_baud_rate(row_of(qs3_params, "Baud Rate"), 1);
    EXPECT_EQ(working_block.data[10], 0x02);
    EXPECT_EQ(controller_found, 1);
    EXPECT_FALSE(changed());
    EXPECT_EQ(status(), "Baud Rate not changed");
}

// The same choice is made twice, first under Tablet and then under Decimal. The upper half of the
// line byte is the format and the lower half the rate code, so N81 at 9600 is 42H and N72 at 9600
// is 82H. Changing the format to Decimal turns byte 19 from 40H into 44H and lifts the
// restriction.
TEST_F(ParamEditTest, SevenDataBitsRefusedWhileTheFormatIsTablet) {
    controller(type_qs3v);
    working_block.data[19] = 0x40; // AutoBaud, Tablet, Stream
    working_block.data[10] = 0x42; // N81, 9600
    const ParamDescriptor* line = row_of(qs3v_params, "Communications Parameters");

    keys({'B', 'O'}); // "B. N72", then the box's OK
    edit_data_format(line, 1);
    // Screen 0 is the list as B is taken, so the refusal box is on screen 1, as its own key is
    // taken.
    const std::string box = screen_text(seen(1));
    EXPECT_NE(box.find("Sorry!"), std::string::npos) << box;
    EXPECT_NE(box.find("Unable to set Communications Parameters"), std::string::npos) << box;
    EXPECT_NE(box.find("because Format requires 8 data bits."), std::string::npos) << box;
    EXPECT_EQ(working_block.data[10], 0x42);
    EXPECT_EQ(controller_found, 1);
    EXPECT_FALSE(changed());
    EXPECT_EQ(status(), "Communications Parameters not changed");

    keys({'D'});
    edit_format(row_of(qs3v_params, "Format"), 1);
    EXPECT_EQ(working_block.data[19], 0x44);
    EXPECT_EQ(status(), "Format set to Decimal");

    display_->forget_seen();
    keys({'B'});
    edit_data_format(line, 1);
    EXPECT_EQ(display_->seen().size(), 1u); // no box this time
    EXPECT_EQ(working_block.data[10], 0x82);
    EXPECT_EQ(controller_found, 0);
    EXPECT_TRUE(changed());
    EXPECT_EQ(status(), "Communications Parameters set to N72");
}

// In the upper half of the line byte the low two bits are the parity, 0 none, 1 even and 3 odd.
// The next bit means 8 data bits and the top bit 2 stop bits. E72 is therefore 1 + 8 = 9, and 43H
// becomes 93H with the rate code 3 kept. Tablet refuses formats with 7 data bits and takes O81, so
// parity is no obstacle.
TEST_F(ParamEditTest, LineFormatChoices) {
    struct Case {
        const char* name;
        uint8_t type;
        const ParamDescriptor* table;
        uint8_t format_byte_value; // byte 19 (QS3V) or 25 (QS)
        int line_byte;
        uint8_t before;
        KeyCode key;
        uint8_t after;
        const char* message;
    } cases[] = {
        {"QS Decimal takes O71", type_qs, qs_params, 0x01, 26, 0x42, 'g', 0x32,
         "Communications Parameters set to O71"},
        {"QS Tablet refuses E71", type_qs, qs_params, 0x18, 26, 0x42, 'D', 0x42,
         "Communications Parameters not changed"},
        {"QS Tablet takes O81", type_qs, qs_params, 0x18, 26, 0x42, 'I', 0x72,
         "Communications Parameters set to O81"},
        {"QS3V Hex takes E72", type_qs3v, qs3v_params, 0x08, 10, 0x43, 'E', 0x93,
         "Communications Parameters set to E72"},
        {"QS3V Binary (7) takes N82", type_qs3v, qs3v_params, 0x1C, 10, 0x43, 'C', 0xC3,
         "Communications Parameters set to N82"},
        {"Esc", type_qs3v, qs3v_params, 0x08, 10, 0x43, key_escape, 0x43,
         "Communications Parameters not changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller(c.type, 'E');
        // The two types keep their format in different bytes, and the data bits check depends on
        // the right one being set.
        working_block.data[c.type == type_qs ? 25 : 19] = c.format_byte_value;
        working_block.data[c.line_byte] = c.before;
        display_->forget_seen();
        keys({c.key});
        // An unchanged byte without Escape stands for a refusal in this table. A new case that
        // chooses the format already in force would queue a key that nothing takes, and the
        // pending check below would fail.
        if (c.after == c.before && c.key != key_escape) keys({key_escape}); // the refusal box
        edit_data_format(row_of(c.table, "Communications Parameters"), 1);
        const auto& list = seen(0);
        EXPECT_EQ(list.ch(9, 42), frame_single.top_left);
        EXPECT_EQ(list.text(10, 44, 49), "A. N81");
        EXPECT_EQ(list.text(18, 44, 49), "I. O81");
        EXPECT_EQ(working_block.data[c.line_byte], c.after);
        EXPECT_EQ(status(), c.message);
        EXPECT_EQ(display_->pending(), 0u);
    }
}

// Choosing Tablet changes two bytes. The line format is set to 4, N81, without asking, while the
// rate code stays: B2H becomes 42H and 14H becomes 44H. In the format byte the neighbours stay
// too: 67H becomes 63H, which keeps AutoBaud and the mode. The line has changed, so the controller
// is no longer marked as found.
TEST_F(ParamEditTest, TabletForcesN81AndKeepsTheRate) {
    struct Case {
        const char* name;
        uint8_t type;
        const ParamDescriptor* table;
        int format_byte;
        uint8_t format_before, format_after;
        int line_byte;
        uint8_t line_before, line_after;
    } cases[] = {
        {"QS O72 at code 2", type_qs, qs_params, 25, 0x11, 0x18, 26, 0xB2, 0x42},
        {"QS3V E71 at code 4", type_qs3v, qs3v_params, 19, 0x67, 0x63, 10, 0x14, 0x44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller(c.type, 'E');
        controller_found = 1;
        working_block.data[c.format_byte] = c.format_before;
        working_block.data[c.line_byte] = c.line_before;
        display_->forget_seen();
        keys({'T'});
        edit_format(row_of(c.table, "Format"), 1);
        EXPECT_EQ(seen(0).ch(4, 42), frame_single.top_left);
        EXPECT_EQ(seen(0).text(5, 44, 49), "Tablet");
        EXPECT_EQ(working_block.data[c.format_byte], c.format_after);
        EXPECT_EQ(working_block.data[c.line_byte], c.line_after);
        EXPECT_EQ(controller_found, 0);
        EXPECT_EQ(status(), "Format set to Tablet");
    }
}

// B2H is O72, a line that Tablet would not allow, yet these formats leave it alone. On the QS the
// format bits are replaced and the rest kept: 18H becomes 50H with the mode status bit 10H still
// set. Binary on the QS3V is stored as 7, so 43H becomes 5FH.
TEST_F(ParamEditTest, FormatChoicesOtherThanTabletKeepTheLine) {
    struct Case {
        const char* name;
        uint8_t type;
        const ParamDescriptor* table;
        int byte;
        uint8_t before;
        KeyCode key;
        uint8_t after;
    } cases[] = {
        {"QS Zone keeps mode status", type_qs, qs_params, 25, 0x18, 'z', 0x50},
        {"QS Binary", type_qs, qs_params, 25, 0xA8, 'B', 0xA4},
        {"QS3V Binary is 7", type_qs3v, qs3v_params, 19, 0x43, 'B', 0x5F},
        {"QS3V Hex", type_qs3v, qs3v_params, 19, 0x00, 'H', 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller(c.type, 'E');
        controller_found = 1;
        working_block.data[c.byte] = c.before;
        // Both possible line bytes are filled, so the checks hold for either type and also catch a
        // write to the other type's byte.
        working_block.data[10] = 0xB2;
        working_block.data[26] = 0xB2;
        keys({c.key});
        edit_format(row_of(c.table, "Format"), 1);
        EXPECT_EQ(working_block.data[c.byte], c.after);
        EXPECT_EQ(working_block.data[10], 0xB2);
        EXPECT_EQ(working_block.data[26], 0xB2);
        EXPECT_EQ(controller_found, 1);
    }
}

// P is taken by Point, so Polled answers to L. The QS3V stores a number in the low two bits, 44H
// to 47H for Polled. The QS clears the low five bits and sets one, so E4H becomes E8H and the top
// three bits stay. Inactive is written as 1, although 0 is shown as Inactive as well.
TEST_F(ParamEditTest, ModeChoices) {
    struct Case {
        const char* name;
        uint8_t type;
        const ParamDescriptor* table;
        int byte;
        uint8_t before;
        KeyCode key;
        uint8_t after;
        const char* message;
    } cases[] = {
        {"QS3V Polled", type_qs3v, qs3v_params, 19, 0x44, 'l', 0x47, "Mode set to Polled"},
        {"QS3V Point", type_qs3v, qs3v_params, 19, 0x47, 'P', 0x46, "Mode set to Point"},
        {"QS Polled is bit 3", type_qs, qs_params, 24, 0xE4, 'L', 0xE8, "Mode set to Polled"},
        {"QS Inactive is bit 0", type_qs, qs_params, 24, 0x10, 'i', 0x01, "Mode set to Inactive"},
        {"QS Down/Up is bit 4", type_qs, qs_params, 24, 0x02, 'd', 0x10, "Mode set to Down/Up"},
        {"QS Esc", type_qs, qs_params, 24, 0x02, key_escape, 0x02, "Mode not changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller(c.type, 'E');
        working_block.data[c.byte] = c.before;
        working_block.state = 0;
        display_->forget_seen();
        keys({c.key});
        // The editor is called through the row because the two types store the mode in different
        // ways.
        const ParamDescriptor* row = row_of(c.table, "Mode");
        row->edit(row, 1);
        EXPECT_EQ(seen(0).ch(4, 42), frame_single.top_left);
        EXPECT_EQ(working_block.data[c.byte], c.after);
        EXPECT_EQ(changed(), c.key != key_escape);
        EXPECT_EQ(status(), c.message);
    }
}

} // namespace
