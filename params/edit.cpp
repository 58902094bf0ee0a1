/*
 * Shows and changes single operating parameters held in working_block. A row supplies the field
 * address, mask, shift and screen place; with flag 0 a routine turns the field's bits into text
 * beside the label, with flag 1 it takes a choice from a list or a typed number and puts it back
 * through store_field. Nothing here writes to the controller, so a change stays in the block until
 * it is saved. The order of the lists matters, because the position pick_list returns, counted
 * from 1 with 0 for no choice, leads directly to the stored code.
 */
#include "params/edit.h"

#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/messages.h"
#include "ui/dialog.h"
#include "ui/fields.h"
#include "ui/window.h"

namespace {

// An 80-character line and its terminator; snprintf cuts a longer text to fit instead of
// overrunning the buffer.
constexpr int message_size = 81;

// The report format and the line format live in different bytes, and
// setting one may depend on or force the other.
constexpr int qs3v_line_byte = 10;
// These positions and bits repeat what the rows in params/tables.cpp say, because the Format and
// line-format routines must look at each other's byte without having its row. If a field moves,
// both places have to change.
constexpr int qs3v_format_byte = 19;
constexpr uint8_t qs3v_format_bits = 0x1C; // bits 2-4, 0 = Tablet
constexpr int qs_line_byte = 26;
constexpr int qs_format_byte = 25;
constexpr uint8_t qs_format_bits = 0x4F;
constexpr uint8_t qs_format_tablet = 0x08;

// Line-format codes (upper nibble of the line byte).
constexpr uint8_t line_parity_on = 0x10;
// Counts only together with line_parity_on; with that bit clear the parity is none, whatever this
// bit says.
constexpr uint8_t line_parity_odd = 0x20;
constexpr uint8_t line_eight_bits = 0x40;
constexpr uint8_t line_two_stops = 0x80;
constexpr uint8_t line_n81 = 0x40;
constexpr uint8_t baud_code_bits = 0x0F;

constexpr uint8_t number_box_attr = 0x30;
constexpr BoxStyle number_box_style = box_standard;

// The field as stored: a byte, or a word when the row says so.
uint16_t raw_field(const ParamDescriptor* row) {
    // A word has its low byte first; store_field writes the two bytes back in the same order.
    if (row->options & option_word) return uint16_t(row->field[0] | (row->field[1] << 8));
    return row->field[0];
}

uint16_t field_value(const ParamDescriptor* row) {
    return uint16_t((raw_field(row) & row->mask) >> row->shift);
}

// Puts value into the row's bits, leaving the other bits of the field as
// they are; a value wider than the mask loses its excess bits instead of
// spilling into the neighbouring parameter.
void store_field(const ParamDescriptor* row, uint32_t value) {
    // The shift comes first because the mask is given at the field's place in the byte. With mask
    // 0x1C and shift 2, value 7 becomes 0x1C, while 9 becomes 0x24 and is cut to 0x04.
    const uint16_t bits = uint16_t((value << row->shift) & row->mask);
    const uint16_t stored = uint16_t((raw_field(row) & ~row->mask) | bits);
    row->field[0] = uint8_t(stored);
    if (row->options & option_word) row->field[1] = uint8_t(stored >> 8);
    // Set on every store, even when the new value equals the old one, so picking the current value
    // again still brings up the save question on leaving.
    working_block.state |= block_changed;
}

// A block with no controller attached gives type_unknown, which format_needs_eight_bits answers
// with true and format_values with the QS codes.
uint8_t controller_type() {
    return working_block.controller != nullptr ? working_block.controller->type : type_unknown;
}

// Offsets are chosen so that a text ends in the cell column + 35: five characters from offset 35
// in a row of width 4, or five from offset 36 in a row of width 5. For column 3 that is cell 38,
// the last one mark_value highlights.
void show_at(const ParamDescriptor* row, int offset, const char* text) {
    put_string(row->row, row->column + offset - row->width, text);
}

void message(const char* format, const char* label) {
    char text[message_size];
    std::snprintf(text, sizeof text, format, label);
    show_status_message(text);
}

void message_set_to(const char* label, const char* value) {
    char text[message_size];
    std::snprintf(text, sizeof text, "%s set to %s", label, value);
    show_status_message(text);
}

void not_changed(const ParamDescriptor* row) {
    message("%s not changed", row->label);
}

// Shown where a stored code has no item in the row's list.
constexpr const char* no_item = "?";

// ---- ON / OFF

const PickItem on_off_items[] = {{"OFF", 1, nullptr}, {"ON", 1, nullptr}};

// ---- data rate

constexpr int baud_item_count = 5;
// An item's position counted from 1 is its rate code, so the order must stay: 9600, the second
// item, is code 2.
const PickItem baud_items[baud_item_count] = {
    {"19200", 0, nullptr}, {"9600", 0, nullptr}, {"4800", 0, nullptr},
    {"2400", 0, nullptr},  {"1200", 2, nullptr},
};

// ---- line format

constexpr int line_item_count = 9;
const PickItem line_items[line_item_count] = {
    {"A. N81", 0, nullptr}, {"B. N72", 0, nullptr}, {"C. N82", 0, nullptr},
    {"D. E71", 0, nullptr}, {"E. E72", 0, nullptr}, {"F. E81", 0, nullptr},
    {"G. O71", 0, nullptr}, {"H. O72", 0, nullptr}, {"I. O81", 0, nullptr},
};
// Entry i is the code of line_items[i], so the two arrays must be kept in step. "H. O72" is 0xB0:
// parity on (0x10), odd (0x20) and two stop bits (0x80), with the eight-bit flag clear.
const uint8_t line_codes[line_item_count] = {0x40, 0x80, 0xC0, 0x10, 0x90, 0x50, 0x30, 0xB0, 0x70};

struct LineLetters {
    char text[4];
};

// Tests the bits at their place in the line byte, so callers pass the masked byte unshifted. 0x00,
// which the list does not offer, comes out as N71.
LineLetters line_letters(unsigned f) {
    const char parity = !(f & line_parity_on) ? 'N' : (f & line_parity_odd) ? 'O' : 'E';
    return {{parity, (f & line_eight_bits) ? '8' : '7', (f & line_two_stops) ? '2' : '1', '\0'}};
}

// True while the report format of working_block allows only 8 data bits.
bool format_needs_eight_bits() {
    switch (controller_type()) {
    case type_qs3v:
        return (working_block.data[qs3v_format_byte] & qs3v_format_bits) == 0;
    case type_qs:
        return (working_block.data[qs_format_byte] & qs_format_bits) == qs_format_tablet;
    default:
        return true;
    }
}

const MenuItem ok_button[] = {{"OK", 0, nullptr, nullptr, 0, nullptr}};

// Comes before any store, so the old line format stands. The box is put up again until it is
// answered with Esc or O.
void refuse_seven_bits(const ParamDescriptor* row) {
    char unable[message_size];
    std::snprintf(unable, sizeof unable, "Unable to set %s", row->label);
    int answer;
    do {
        answer = dialog_box(13, 40, 1, 1, 0, ok_button, 1, 3, "Sorry!", unable,
                            "because Format requires 8 data bits.");
    } while (answer != key_escape && answer != 'O');
    not_changed(row);
}

// ---- report format

constexpr int format_item_count = 5;
// The report formats in the order of their format codes.
const PickItem format_items[format_item_count] = {
    {report_formats[0].format_name, 0, nullptr}, {report_formats[1].format_name, 0, nullptr},
    {report_formats[2].format_name, 0, nullptr}, {report_formats[3].format_name, 0, nullptr},
    {report_formats[4].format_name, 0, nullptr},
};
// These are values before the row's shift: Binary's 7 becomes 0x1C in the byte. Tablet has to stay
// first in both value lists, since edit_format recognises it as choice 1.
const uint8_t qs3v_format_values[format_item_count] = {0, 1, 2, 3, 7};
const uint8_t qs_format_values[format_item_count] = {8, 1, 2, 0x40, 4};
constexpr int format_binary = 4;
// A QS3V reports Binary for both 4 and 7 in its format bits.
constexpr uint8_t qs3v_binary_alternative = 4;

const uint8_t* format_values() {
    return controller_type() == type_qs3v ? qs3v_format_values : qs_format_values;
}

const char* format_name(uint16_t v) {
    const uint8_t* values = format_values();
    // Code 4 is not in the QS3V list, so without this test it would show as "?". On a QS, 4 is in
    // the list and the loop finds it.
    if (controller_type() == type_qs3v &&
        (v == values[format_binary] || v == qs3v_binary_alternative))
        return format_items[format_binary].label;
    for (int i = 0; i < format_item_count; ++i)
        if (values[i] == v) return format_items[i].label;
    return no_item;
}

// ---- modes

constexpr int mode_code_count = 4;
// The QS3V's mode codes are the report mode codes.
const PickItem mode_code_items[mode_code_count] = {{report_formats[0].mode_name, 0, nullptr},
                                                   {report_formats[1].mode_name, 0, nullptr},
                                                   {report_formats[2].mode_name, 0, nullptr},
                                                   {report_formats[3].mode_name, 2, nullptr}};

// Item i belongs to bit i, so five items match the five bits of the row's mask 0x1F.
constexpr int mode_bit_count = 5;
// The QS keeps one bit per mode, lowest first.
const PickItem mode_bit_items[mode_bit_count] = {
    {report_formats[4].mode_name, 0, nullptr}, {report_formats[2].mode_name, 0, nullptr},
    {report_formats[0].mode_name, 0, nullptr}, {report_formats[3].mode_name, 2, nullptr},
    {report_formats[1].mode_name, 0, nullptr},
};

void show_choice(const ParamDescriptor* row, const char* name) {
    char text[16];
    std::snprintf(text, sizeof text, "%8s", name);
    show_at(row, 35, text);
}

} // namespace

int edit_numeric(const ParamDescriptor* row, int flag) {
    if (flag == 0) {
        const unsigned v = field_value(row);
        char text[16];
        // The byte forms start with two blanks so that they fill the same five cells as the word
        // forms; a shorter text would not cover the whole of an earlier value.
        switch (row->options & option_display_mask) {
        case display_byte_decimal:
            std::snprintf(text, sizeof text, "  %3u", v);
            break;
        case display_word_decimal:
            std::snprintf(text, sizeof text, "%5u", v);
            break;
        case display_byte_hex:
            std::snprintf(text, sizeof text, "  %02XH", v);
            break;
        default:
            std::snprintf(text, sizeof text, "%04XH", v);
            break;
        }
        show_at(row, 35, text);
        return 0;
    }
    message("Enter %s", row->label);
    enter_number(row);
    return 0;
}

int enter_number(const ParamDescriptor* row) {
    if (row->range == nullptr) return 0; // nothing to type for this row
    const int lo = row->range[0];
    const int hi = row->range[1];
    char prompt[48];
    std::snprintf(prompt, sizeof prompt, "Enter value (%i - %i):", lo, hi);
    // The entry width follows the upper limit alone: 100 and 255 both give 3 digits, and 2 is the
    // least.
    const int digits = hi > 9999 ? 5 : hi > 999 ? 4 : hi > 99 ? 3 : 2;
    // For the range 0 to 255 the prompt has 22 characters, so w is 22 + 6 + 3 = 31.
    const int w = static_cast<int>(std::strlen(prompt)) + 6 + digits;
    // From row 12 on, the three-line box starts two rows higher, so that its last line is level
    // with the row: row 13 gives rows 11 to 13.
    const int top = row->row < 12 ? row->row : row->row - 2;
    // The box opens in the other half of the screen, so the row being changed stays visible. For a
    // right-hand row it ends at column 41: with w 31 it runs from 10 to 41.
    const int left = row->column == 3 ? 42 : 41 - w;

    TextWindow* box = window_open(top, left, top + 2, left + w, number_box_attr, number_box_style);
    int result = -1;
    while (result < 0) {
        window_write_at(box, 1, 2, prompt);
        fill_attr(top + 1, left + w - digits - 3, top + 1, left + w - 2, ui_colours.selected);
        uint32_t number = field_value(row);
        const KeyCode key = number_edit(top + 1, left + w - digits - 2, digits, number);
        if (key == key_enter) {
            // The signed 64-bit casts matter: compared directly, the limits would be converted to
            // unsigned, and a negative one would turn into a huge number.
            if (static_cast<long long>(number) < lo || static_cast<long long>(number) > hi) {
                show_timed_error("Value is out of range, please reenter!");
            } else {
                store_field(row, number);
                result = 1;
            }
        } else if (key == key_escape) {
            result = 0;
        }
    }
    window_close(box);
    return result;
}

int edit_on_off(const ParamDescriptor* row, int flag) {
    if (flag == 0) {
        char text[8];
        std::snprintf(text, sizeof text, "%5s", field_value(row) == 0 ? "OFF" : "ON");
        show_at(row, 35, text);
        return 0;
    }
    message("Select %s: ON or OFF", row->label);
    const int list_row = row->row < 12 ? row->row : row->row - 3;
    const int list_col = row->column == 3 ? 42 : 35;
    const int c = pick_list(list_row, list_col, 2, on_off_items, 1);
    if (c == 0) {
        not_changed(row);
        return 0;
    }
    // OFF, position 1, stores 0 and ON stores 1; store_field moves the bit into place, for the
    // QS3V's AutoBaud to 0x40.
    store_field(row, uint32_t(c - 1));
    message_set_to(row->label, on_off_items[c - 1].label);
    return 0;
}

int edit_baud_rate(const ParamDescriptor* row, int flag) {
    if (flag == 0) {
        const unsigned code = field_value(row);
        char text[8];
        // Code 0 and codes above 5 have no item and must not index the list, so they show "?".
        std::snprintf(text, sizeof text, "%5s",
                      code >= 1 && code <= baud_item_count ? baud_items[code - 1].label : no_item);
        show_at(row, 36, text);
        return 0;
    }
    message("Select %s", row->label);
    const int c = pick_list(12, 42, baud_item_count, baud_items, 1);
    if (c == 0) {
        not_changed(row);
        return 0;
    }
    store_field(row, uint32_t(c));
    // Cleared at the choice, before anything is saved and even if the same rate was picked.
    // save_parameters sets it again after a successful write.
    controller_found = 0;
    message_set_to(row->label, baud_items[c - 1].label);
    return 0;
}

int edit_data_format(const ParamDescriptor* row, int flag) {
    if (flag == 0) {
        char text[8];
        std::snprintf(text, sizeof text, "  %s", line_letters(raw_field(row) & row->mask).text);
        show_at(row, 35, text);
        return 0;
    }
    message("Select %s", row->label);
    const int c = pick_list(9, 42, line_item_count, line_items, 1);
    if (c == 0) {
        not_changed(row);
        return 0;
    }
    // The code 0x90 for E72 is stored as 9, which the row's shift of 4 takes back to 0x90; the
    // data rate in the lower nibble is untouched.
    const uint8_t code = line_codes[c - 1];
    // Only codes with 7 data bits need the test: in Tablet format "D. E71" (0x10) is refused while
    // "F. E81" (0x50) passes.
    if (!(code & line_eight_bits) && format_needs_eight_bits()) {
        refuse_seven_bits(row);
        return 0;
    }
    // The codes are whole-byte values of the line-format bits.
    store_field(row, uint32_t(code >> row->shift));
    controller_found = 0;
    message_set_to(row->label, line_letters(code).text);
    return 0;
}

int edit_format(const ParamDescriptor* row, int flag) {
    if (flag == 0) {
        show_choice(row, format_name(field_value(row)));
        return 0;
    }
    message("Select %s", row->label);
    const int c = pick_list(4, 42, format_item_count, format_items, 1);
    if (c == 0) {
        not_changed(row);
        return 0;
    }
    // Also sets the changed bit for the line byte, which is written directly below and not through
    // store_field.
    store_field(row, format_values()[c - 1]);
    message_set_to(row->label, format_items[c - 1].label);
    if (c == 1) {
        // Tablet reports need 8 data bits: the line format becomes N81 and
        // the data rate stays.
        uint8_t& line =
            working_block.data[controller_type() == type_qs3v ? qs3v_line_byte : qs_line_byte];
        // A line byte of 0x35, O71 with rate code 5, becomes 0x45: N81 with the same rate code.
        line = uint8_t(line_n81 | (line & baud_code_bits));
        controller_found = 0;
    }
    return 0;
}

int edit_mode_code(const ParamDescriptor* row, int flag) {
    if (flag == 0) {
        const unsigned v = field_value(row);
        show_choice(row, v < mode_code_count ? mode_code_items[v].label : no_item);
        return 0;
    }
    message("Select %s", row->label);
    const int c = pick_list(4, 42, mode_code_count, mode_code_items, 1);
    if (c == 0) {
        not_changed(row);
        return 0;
    }
    store_field(row, uint32_t(c - 1));
    message_set_to(row->label, mode_code_items[c - 1].label);
    return 0;
}

int edit_mode_bit(const ParamDescriptor* row, int flag) {
    if (flag == 0) {
        // The highest bit set names the mode; 0 and 1 both show "Inactive".
        unsigned v = field_value(row);
        // Counts the shifts needed to bring the value down to 1: 6 goes to 3 and then 1, giving
        // index 2, and 0x10 gives index 4.
        int index = 0;
        while (v > 1) {
            v >>= 1;
            ++index;
        }
        show_choice(row, index < mode_bit_count ? mode_bit_items[index].label : no_item);
        return 0;
    }
    message("Select %s", row->label);
    const int c = pick_list(4, 42, mode_bit_count, mode_bit_items, 1);
    if (c == 0) {
        not_changed(row);
        return 0;
    }
    // The row's mask covers all five mode bits, so storing one bit clears the others; the third
    // item stores 0x04.
    store_field(row, uint32_t(1u << (c - 1)));
    message_set_to(row->label, mode_bit_items[c - 1].label);
    return 0;
}
