/*
 * Keeps the selectable frequencies of each model group and carries out a change from one to
 * another. select_frequency_list points noise_state at a list and at the bytes of working_block
 * that hold the code; find_current_row and set_operating_frequency work through those pointers, so
 * a list has to be selected first. Models with their code in block 1 are changed by editing
 * working_block and writing it, and the edit is undone when the write fails. The ZR-B family uses
 * no code bytes: its current code comes from a stored reply, and a change goes out as an "FQ"
 * command.
 */
#include "frequency/frequency.h"

#include <cstdio>
#include <cstring>

#include "common/run_options.h"
#include "common/state.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "params/transport.h"
#include "ui/dialog.h"
#include "ui/screen.h"

NoiseCheckState noise_state = {nullptr, 0, nullptr, nullptr, 0, no_current_row,
                               {},      0, "PF",    0,       0, 0};
// Both stay empty until noise_check_intro has asked the controller; select_frequency_list refuses
// a ZR-B whose reply is empty.
char finger_reply[frequency_reply_chars] = "";
char pen_reply[frequency_reply_chars] = "";

namespace {

constexpr int status_ok = '0';
constexpr int frequency_tries = 16;
constexpr uint16_t frequency_timeout_factor = 8;

// Positions in block 1.
constexpr int qs3_code_position = 11;
constexpr int qs3_code2_position = 14;
constexpr int qs_code_position = 21;
constexpr int px7_code_position = 27;
// The masks name the bits a change must carry over: 0xC0 leaves the low six bits for a QS code,
// 0xE0 the low five for a PX7 code. A QS byte of 0xD5 thus holds code 0x15 = 21, the 17.86 kHz
// row.
constexpr uint8_t qs_keep_mask = 0xC0;
constexpr uint8_t px7_keep_mask = 0xE0;
// QS3 firmware from which the second code (list A) is used.
constexpr uint16_t qs3_list_a_firmware = 240;

// Both codes together identify a row here: 15 occurs with 10 (33.5 kHz) and with 9 (36.9 kHz).
FrequencyRow qs3_list_a[] = {
    {"33.5", 15, 10, 0, 0}, {"34.6", 16, 9, 0, 0},  {"35.4", 13, 11, 0, 0}, {"35.9", 14, 10, 0, 0},
    {"36.9", 15, 9, 0, 0},  {"38.4", 12, 11, 0, 0}, {"38.7", 13, 10, 0, 0}, {"39.5", 14, 9, 0, 0},
    {"41.9", 12, 10, 0, 0}, {"42.5", 13, 9, 0, 0},
};
FrequencyRow qs3_list_b[] = {
    {"33.5", 15, 0, 0, 0}, {"35.9", 14, 0, 0, 0}, {"38.7", 13, 0, 0, 0},
    {"41.9", 12, 0, 0, 0}, {"45.7", 11, 0, 0, 0}, {"50.3", 10, 0, 0, 0},
};
FrequencyRow qs_list[] = {
    {"13.16", 29, 0, 0, 0}, {"13.89", 27, 0, 0, 0}, {"14.71", 26, 0, 0, 0}, {"15.63", 24, 0, 0, 0},
    {"16.67", 23, 0, 0, 0}, {"17.86", 21, 0, 0, 0}, {"19.23", 20, 0, 0, 0}, {"20.83", 18, 0, 0, 0},
    {"22.73", 17, 0, 0, 0}, {"25.00", 15, 0, 0, 0},
};
FrequencyRow px7_list[] = {
    {"19.2", 20, 0, 0, 0}, {"20.8", 18, 0, 0, 0}, {"22.7", 17, 0, 0, 0},
    {"25.0", 15, 0, 0, 0}, {"27.8", 14, 0, 0, 0}, {"31.3", 12, 0, 0, 0},
};

// Row 0 of the ZR-B lists is the frequency in use, labelled from its code.
constexpr int zrb_label_chars = 18;
// Row 0 of each ZR-B list points at its buffer, so set_zrb_list can rewrite the label in place.
char zrb_finger_label[zrb_label_chars] = "";
char zrb_pen_label[zrb_label_chars] = "";
FrequencyRow zrb_finger_list[] = {
    {zrb_finger_label, 28, 0, 0, 0}, {" 48.8", 60, 0, 0, 0}, {" 52.0", 56, 0, 0, 0},
    {" 55.5", 52, 0, 0, 0},          {" 59.6", 48, 0, 0, 0}, {" 64.5", 44, 0, 0, 0},
    {" 70.1", 40, 0, 0, 0},          {" 77.0", 36, 0, 0, 0}, {" 85.3", 32, 0, 0, 0},
    {" 95.7", 28, 0, 0, 0},          {"109.0", 24, 0, 0, 0},
};
FrequencyRow zrb_pen_list[] = {
    {zrb_pen_label, 226, 0, 0, 0}, {" 15.1", 226, 0, 0, 0}, {" 15.8", 216, 0, 0, 0},
    {" 16.4", 204, 0, 0, 0},       {" 17.3", 192, 0, 0, 0}, {" 18.3", 180, 0, 0, 0},
    {" 19.4", 172, 0, 0, 0},       {" 20.2", 160, 0, 0, 0}, {" 21.7", 148, 0, 0, 0},
    {" 23.4", 136, 0, 0, 0},       {" 25.4", 128, 0, 0, 0},
};
// Must equal the length of both ZR-B lists, because set_zrb_list gets a bare pointer and cannot
// deduce the size as use_list does.
constexpr int zrb_list_rows = 11;

template <int N> void use_list(FrequencyRow (&list)[N]) {
    noise_state.rows = list;
    noise_state.count = N;
}

bool zrb_family(uint8_t type) {
    return type == type_zrb || type == type_zrb_px8;
}

// Puts the code of the reply into row 0, then looks for it in the fixed rows. Finger reply "2A"
// (42) matches none, so row 0 stays current with the label 3000 / 46 + 2 = 67.2. Finger reply "28"
// (40) matches row 6, " 70.1": the list then starts at row 1 with 10 rows, and current becomes 5.
void set_zrb_list(FrequencyRow* list, char* label, const char* reply) {
    noise_state.rows = list;
    noise_state.count = zrb_list_rows;
    const int code = hex_pair_value(reply);
    list[0].code = uint8_t(code);
    list[0].marks = frequency_current;
    noise_state.current = 0;
    std::snprintf(label, zrb_label_chars, "%5.3g", 3000.0 / (code + 4) + 2.0);
    for (int i = 1; i < zrb_list_rows; ++i) {
        list[i].marks = 0;
        if (list[i].code != code) continue;
        list[i].marks = frequency_current;
        list[0].marks = 0;
        noise_state.rows = list + 1;
        noise_state.count = zrb_list_rows - 1;
        noise_state.current = uint8_t(i - 1);
        // The search ends at the match, so marks an earlier run left on the rows behind it are
        // cleared here.
        for (int j = i + 1; j < zrb_list_rows; ++j)
            list[j].marks = 0;
        return;
    }
}

bool reply_has_code(const char* reply) {
    return std::strlen(reply) >= 2;
}

const MenuItem yes_no_buttons[] = {{"Yes", 0, nullptr, nullptr, 0, nullptr},
                                   {"No", 0, nullptr, nullptr, 0, nullptr}};

// Asks again until Yes, No or Escape is chosen; Escape counts as No.
bool confirmed(const char* label) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %s kHz", "operating frequency to", label);
    const uint8_t kept = ui_colours.normal;
    // The colour is shared by the whole user interface, so it is changed for this dialogue only
    // and put back below.
    ui_colours.normal = 0x4E;
    int answer;
    do {
        answer = dialog_box(13, 40, 2, 1, 0, yes_no_buttons, 1, 4, "CAUTION!",
                            "You are about to change the touch screen", text,
                            "Do you want to continue?");
    } while (answer != key_escape && answer != 'N' && answer != 'Y');
    ui_colours.normal = kept;
    return answer == 'Y';
}

} // namespace

bool frequency_pen_chosen() {
    // Before the question is asked pen_or_finger is 0, which counts as pen. On a plain ZR-B the
    // result is false, which leads to the finger list and the letter 'F'.
    return controller_info.type == type_zrb_px8 && noise_state.pen_or_finger != 'F';
}

int16_t select_frequency_list() {
    NoiseCheckState& s = noise_state;
    const uint8_t type = controller_info.type;
    // The ZR-B branch sets no code bytes, so pointers left from an earlier selection must go
    // first: null is what tells the other methods that there is nothing to edit in block 1.
    s.code_byte = nullptr;
    s.code2_byte = nullptr;
    s.keep_mask = 0;
    switch (type) {
    case type_qs3:
    case type_qs3v:
        s.code_byte = &working_block.data[qs3_code_position];
        // A QS3V takes list A whatever its firmware. List B has no second code, so code2_byte
        // stays null for it.
        if (type == type_qs3 && controller_info.firmware < qs3_list_a_firmware) {
            use_list(qs3_list_b);
        } else {
            use_list(qs3_list_a);
            s.code2_byte = &working_block.data[qs3_code2_position];
        }
        return 0;
    case type_qs:
        use_list(qs_list);
        s.code_byte = &working_block.data[qs_code_position];
        s.keep_mask = qs_keep_mask;
        return 0;
    case type_px7:
        use_list(px7_list);
        s.code_byte = &working_block.data[px7_code_position];
        s.keep_mask = px7_keep_mask;
        return 0;
    case type_zrb:
    case type_zrb_px8: {
        const bool pen = frequency_pen_chosen();
        const char* reply = pen ? pen_reply : finger_reply;
        // Without the code in use there is no row 0 and nothing to put
        // back after the test.
        if (!reply_has_code(reply)) return noise_unsupported;
        if (pen)
            set_zrb_list(zrb_pen_list, zrb_pen_label, reply);
        else
            set_zrb_list(zrb_finger_list, zrb_finger_label, reply);
        return 0;
    }
    default:
        return noise_unsupported;
    }
}

void find_current_row() {
    NoiseCheckState& s = noise_state;
    const bool zrb = zrb_family(controller_info.type);
    if (!zrb) s.current = no_current_row;
    for (int i = 0; i < s.count; ++i) {
        FrequencyRow& row = s.rows[i];
        row.marks &= frequency_rejected;
        if (zrb || s.code_byte == nullptr) continue;
        const uint8_t code = uint8_t(*s.code_byte & ~s.keep_mask);
        if (code == row.code && (s.code2_byte == nullptr || *s.code2_byte == row.code2))
            s.current = uint8_t(i);
    }
    // no_current_row is 255, above any list's count, so no row is marked when nothing matched.
    if (s.current < s.count) s.rows[s.current].marks |= frequency_current;
}

int send_frequency_command(char letter, uint8_t code) {
    char command[8];
    // Letter 'F' with code 28 gives "FQF1C".
    std::snprintf(command, sizeof command, "FQ%c%02X", letter, code);
    // The longer time-out is undone by the division below, which gives back the old value only
    // while the product fits in 16 bits, that is up to 8191 ticks.
    reply_timeout = uint16_t(reply_timeout * frequency_timeout_factor);
    int status = 0;
    for (int i = 0; i < frequency_tries; ++i) {
        send_command(command, 1);
        status = receive_status();
        if (status == status_ok) break;
    }
    reply_timeout = uint16_t(reply_timeout / frequency_timeout_factor);
    return status;
}

int16_t set_operating_frequency(int position) {
    NoiseCheckState& s = noise_state;
    if (position < 0 || position >= s.count) return noise_cancelled;
    // The position is a rank; order turns it into the row index, which is what current and
    // frequency_result hold.
    const int r = s.order[position];
    FrequencyRow& row = s.rows[r];
    // Stored before the outcome is known, so the label is there for a failed change as well.
    std::snprintf(chosen_label, sizeof chosen_label, "%s", row.label);
    if (r == s.current) {
        frequency_result = int16_t(r);
        return noise_already_current;
    }
    if (!run_options.frequency_only && !confirmed(row.label)) return noise_cancelled;

    const uint8_t type = controller_info.type;
    if (zrb_family(type)) {
        if (send_frequency_command(frequency_pen_chosen() ? 'P' : 'F', row.code) == status_ok) {
            frequency_result = int16_t(r);
            return noise_success;
        }
        frequency_result = -1;
        return noise_command;
    }

    const uint8_t kept = s.code_byte ? *s.code_byte : 0;
    const uint8_t kept2 = s.code2_byte ? *s.code2_byte : 0;
    auto put_back = [&] {
        if (s.code_byte) *s.code_byte = kept;
        if (s.code2_byte) *s.code2_byte = kept2;
    };
    // The bits of other parameters stay: byte 0xD5 with mask 0xC0 and code 24 becomes 0xC0 | 0x18
    // = 0xD8.
    if (s.code_byte) *s.code_byte = uint8_t((*s.code_byte & s.keep_mask) | row.code);
    if (s.code2_byte) *s.code2_byte = row.code2;
    if (type == type_px7) {
        // A PX7 is put into the chosen mode before the write; restore_command below ends that mode
        // whether or not the write succeeded.
        send_command(s.pen_or_finger == 'P' ? "PO" : "FO", 1);
        if (receive_status() != status_ok) {
            // Nothing was written: the image stays what the controller holds.
            put_back();
            return noise_command;
        }
    }
    int16_t result;
    if (write_block1(working_block) == 1) {
        frequency_result = int16_t(r);
        result = noise_success;
    } else {
        // find_current_row takes the frequency in use from working_block, so a code that was not
        // written must not stay there.
        put_back();
        frequency_result = -1;
        result = noise_block_write;
    }
    if (type == type_px7) {
        send_command(s.restore_command, 1);
        receive_status();
    }
    return result;
}
