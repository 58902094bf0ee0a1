/*
 * Checks the parameter-screen descriptor tables in two ways: field by field against a hand-written
 * copy, and through get_parmset_pointer(), which picks a table from the controller type and the
 * block revision. The first part walks each table up to its null label and compares every
 * descriptor with the Row at the same position, so order matters. The second part sets the shared
 * controller_info and working_block, then looks at the returned pointer and at what the call left
 * on the display or on standard output.
 */
#include "params/tables.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "params/edit.h"
#include "tests/support/ui_fixture.h"

namespace {

using test::UiTest;

// An all-space string has to leave early, because substr() throws when its start is npos. For "
// ab " the first non-space is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are kept.
std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// One row as the parameter screen's documentation lists it.
struct Row {
    const char* label;
    int row, column, width;
    // byte indexes working_block.data. mask marks the bits in place and shift is the position of
    // its lowest set bit: 0x1C goes with 2, 0x80 with 7. A mask may have gaps, as 0x4F does.
    int byte, mask, shift;
    EditRoutine edit;
    int lo, hi; // typed-entry range; -1, -1 when the row has none
};

// Range markers for the rows that type nothing.
constexpr int on_off = -2; // the pair 0-1
constexpr int baud = -3;   // baud_list
// All three markers are negative so that they can't be mistaken for a real lower bound, which is 0
// in these tables.
constexpr int none = -1;

// rows must stand in the order of the descriptors in table, since they are matched by position;
// name only labels failures.
struct Table {
    const char* name;
    const ParamDescriptor* table;
    std::vector<Row> rows;
};

// The same label can live in different bits for different models, so rows can't be copied between
// tables: Baud Rate is the low half of byte 10 for QS3 but the high half of byte 12 for PX7.
const std::vector<Table>& documented_tables() {
    static const std::vector<Table> tables = {
        {"QS3V",
         qs3v_params,
         {
             {"Format", 8, 3, 7, 19, 0x1C, 2, edit_format, none, none},
             {"Mode", 9, 3, 7, 19, 0x03, 0, edit_mode_code, none, none},
             {"Mode Status (FD,FH only)", 10, 3, 4, 19, 0x20, 5, edit_on_off, on_off, on_off},
             {"Touchdown Threshold", 12, 3, 4, 16, 0xFF, 0, edit_numeric, 0, 255},
             {"Liftoff   Threshold", 13, 3, 4, 17, 0xFF, 0, edit_numeric, 0, 255},
             {"AutoBaud", 8, 43, 4, 19, 0x40, 6, edit_on_off, on_off, on_off},
             {"Baud Rate", 9, 43, 5, 10, 0x0F, 0, edit_baud_rate, baud, baud},
             {"Communications Parameters", 10, 43, 4, 10, 0xF0, 4, edit_data_format, none, none},
         }},
        {"QS3",
         qs3_params,
         {
             {"Touchdown Threshold", 9, 3, 4, 16, 0xFF, 0, edit_numeric, 0, 255},
             {"Liftoff   Threshold", 10, 3, 4, 17, 0xFF, 0, edit_numeric, 0, 255},
             {"Baud Rate", 9, 43, 5, 10, 0x0F, 0, edit_baud_rate, baud, baud},
         }},
        {"QS",
         qs_params,
         {
             {"Format", 8, 3, 7, 25, 0x4F, 0, edit_format, none, none},
             {"Mode", 9, 3, 7, 24, 0x1F, 0, edit_mode_bit, none, none},
             {"Mode Status (FD,FH only)", 10, 3, 4, 25, 0x10, 4, edit_on_off, on_off, on_off},
             {"Touchdown Threshold", 12, 3, 4, 18, 0xFF, 0, edit_numeric, 0, 100},
             {"Liftoff   Threshold", 13, 3, 4, 19, 0xFF, 0, edit_numeric, 0, 100},
             {"AutoBaud", 8, 43, 4, 21, 0x80, 7, edit_on_off, on_off, on_off},
             {"Baud Rate", 9, 43, 5, 26, 0x0F, 0, edit_baud_rate, baud, baud},
             {"Communications Parameters", 10, 43, 4, 26, 0xF0, 4, edit_data_format, none, none},
         }},
        {"PX7",
         px7_params,
         {
             {"Touchdown Threshold", 8, 3, 4, 24, 0xFF, 0, edit_numeric, 0, 100},
             {"Liftoff   Threshold", 9, 3, 4, 25, 0xFF, 0, edit_numeric, 0, 100},
             {"Baud Rate", 8, 43, 5, 12, 0xF0, 4, edit_baud_rate, baud, baud},
         }},
        {"OV620", ov620_params, {{"Baud Rate", 9, 43, 5, 10, 0x0F, 0, edit_baud_rate, baud, baud}}},
        {"ZR-B", zrb_params, {{"Baud Rate", 9, 43, 5, 10, 0x0F, 0, edit_baud_rate, baud, baud}}},
        {"ZR-B PX8",
         zrb_px8_params,
         {{"Baud Rate", 9, 43, 5, 12, 0xF0, 4, edit_baud_rate, baud, baud}}},
    };
    return tables;
}

TEST(ParamTables, RowsAreTheDocumentedOnes) {
    for (const Table& t : documented_tables()) {
        SCOPED_TRACE(t.name);
        size_t n = 0;
        for (const ParamDescriptor* p = t.table; p->label != nullptr; ++p, ++n) {
            // Must be fatal and come before the indexing below: a table with more rows than the
            // copy would otherwise read past the end of the vector.
            ASSERT_LT(n, t.rows.size()) << "extra row " << p->label;
            const Row& want = t.rows[n];
            SCOPED_TRACE(want.label);
            EXPECT_STREQ(p->label, want.label);
            EXPECT_EQ(p->row, want.row);
            EXPECT_EQ(p->column, want.column);
            EXPECT_EQ(p->width, want.width);
            // Compares addresses, not contents: the descriptor has to point into the global
            // working_block itself, at the documented byte.
            EXPECT_EQ(p->field, &working_block.data[want.byte]);
            EXPECT_EQ(p->mask, want.mask);
            EXPECT_EQ(p->shift, want.shift);
            EXPECT_EQ(p->edit, want.edit);
            EXPECT_EQ(p->options, 0);
            if (want.lo == none) {
                EXPECT_EQ(p->range, nullptr);
            } else if (want.lo == baud) {
                EXPECT_EQ(p->range, baud_list);
            } else {
                // Fatal because the pointer is dereferenced just below.
                ASSERT_NE(p->range, nullptr);
                // Turns the marker pair into real bounds: on_off, on_off becomes 0 and 1, while 0,
                // 100 passes through unchanged.
                const int lo = want.lo == on_off ? 0 : want.lo;
                const int hi = want.hi == on_off ? 1 : want.hi;
                EXPECT_EQ(p->range[0], lo);
                EXPECT_EQ(p->range[1], hi);
            }
        }
        // Catches a table that ends too early; the assertion inside the loop only notices extra
        // rows.
        EXPECT_EQ(n, t.rows.size());
    }
}

TEST(ParamTables, BaudListEndsWithMinusOne) {
    // baud_list_size counts the closing -1 as an entry. A size below six would not compile here,
    // and a larger one would make the added expected values 0.
    const int16_t want[baud_list_size] = {19200, 9600, 4800, 2400, 1200, -1};
    for (int i = 0; i < baud_list_size; ++i)
        EXPECT_EQ(baud_list[i], want[i]) << i;
}

// ---- choosing the table

class ParmsetTest : public UiTest {
  protected:
    // These settings are shared by the tests, so each test starts from fresh values; otherwise the
    // quiet flag set in the last test could leak into another one.
    ParmsetTest() {
        run_options = RunOptions{};
        status_line_attr = 0x70;
        controller_info = ControllerInfo{};
        bind_param_blocks();
    }

    // Sets the two inputs that vary between cases and leaves them set, so each call overwrites the
    // previous case.
    const ParamDescriptor* choose(uint8_t type, uint8_t revision) {
        controller_info.type = type;
        working_block.block_revision = revision;
        return get_parmset_pointer(working_block);
    }
};

TEST_F(ParmsetTest, EveryModelWithParametersGetsItsTableSilently) {
    // QS is listed with two revisions because both lead to the same table, while the next test
    // shows revisions A and C refused.
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t revision;
        const ParamDescriptor* table;
    } cases[] = {
        {"QS3", type_qs3, 'A', qs3_params},         {"QS3V", type_qs3v, 'A', qs3v_params},
        {"QS revision E", type_qs, 'E', qs_params}, {"QS revision B", type_qs, 'B', qs_params},
        {"PX7", type_px7, 'A', px7_params},         {"OV620", type_ov620, 'A', ov620_params},
        {"ZR-B", type_zrb, 'A', zrb_params},        {"ZR-B PX8", type_zrb_px8, 'A', zrb_px8_params},
    };
    fill_pattern();
    const std::string before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose(c.type, c.revision), c.table);
    }
    EXPECT_EQ(snapshot(), before);
    // Something drawn and then restored would leave the snapshots equal, so the display's own
    // record must be empty too.
    EXPECT_TRUE(display_->seen().empty());
}

TEST_F(ParmsetTest, UnsupportedControllersGetTheMessageAndTheBox) {
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t revision;
        std::string status; // row 25 while the box is up
    } cases[] = {
        {"QS revision A", type_qs, 'A', "BAD Block1Level in get_parmset_pointer()"},
        {"QS revision C", type_qs, 'C', "BAD Block1Level in get_parmset_pointer()"},
        {"K4", type_k4, 'E', ""},
        {"K0", type_k0, 'A', ""},
        {"DEEPPANE", type_deeppane, 'A', ""},
        {"not identified", type_unknown, 'A', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old text on row 25 makes the empty expectations meaningful: they pass only if the call
        // clears the row.
        put_string(25, 1, "stale message");
        // Drops the screens recorded for earlier cases, so the size check below counts this case
        // alone.
        display_->forget_seen();
        // Queued before the call, because choose() doesn't return until the box has been answered.
        keys({key_enter}); // the box's OK
        EXPECT_EQ(choose(c.type, c.revision), nullptr);
        ASSERT_EQ(display_->seen().size(), 1u);
        const auto& shown = display_->seen()[0];
        EXPECT_EQ(trimmed(shown.text(25, 1, 80)), c.status);
        std::string box;
        for (int r = 1; r <= 24; ++r)
            box += shown.text(r, 1, 80) + "\n";
        EXPECT_NE(box.find("ZIDOVI Error"), std::string::npos) << box;
        // The two halves of the message are looked for separately, so the test doesn't depend on
        // where the box breaks the line.
        EXPECT_NE(box.find("Sorry!  This touch screen   "), std::string::npos) << box;
        EXPECT_NE(box.find("controller is not supported."), std::string::npos) << box;
    }
}

TEST_F(ParmsetTest, QuietModeWritesTheErrorLine) {
    // No key is queued here: in quiet mode the call has to return without waiting for an answer.
    run_options.quiet = 1;
    EXPECT_EQ(choose(type_qs, 'A'), nullptr);
    // An exact match: the text starts with a newline, ends without one, and carries no "BAD
    // Block1Level" line although QS revision A is the case that shows it on screen.
    EXPECT_EQ(output_->out_text(),
              "\nERROR: Sorry!  This touch screen    controller is not supported.");
}

} // namespace
