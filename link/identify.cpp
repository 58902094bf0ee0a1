#include "link/identify.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "link/protocol.h"

ControllerInfo controller_info{};

const char* const model_names[type_count] = {
    "UNKNOWN", "QS3",   "QS",    "PX7",      "K0",    "K1",   "K4",       "QS3V",
    "N8811",   "N8810", "N8840", "DEEPPANE", "OV620", "ZR-B", "ZR-B PX8",
};

namespace {

bool is_letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Decimal value of the digits at `text`, blanks before them skipped.
unsigned decimal_value(const char* text) {
    while (*text == ' ')
        ++text;
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<unsigned>(*text - '0');
    return value;
}

// Firmware version and revision letter from the four characters that follow
// the two-character identity in the "OI" reply.
void read_version(ControllerInfo& info) {
    char field[5] = {};
    // A reply shorter than the identity has no version field; what follows
    // its end in the record is no part of it.
    if (std::strlen(info.output_identity) > 2)
        std::snprintf(field, sizeof field, "%s", info.output_identity + 2);
    if (is_letter(field[3])) {
        info.revision = static_cast<uint8_t>(field[3]);
        field[3] = '0';
    } else {
        info.revision = 0;
    }
    unsigned firmware = decimal_value(is_letter(field[0]) ? field + 1 : field);
    if (firmware < 100) firmware *= 10;
    info.firmware = static_cast<uint16_t>(firmware);
    if (info.firmware < 200 && info.revision == 0) info.revision = ' ';
}

// A text reply into `buffer`, which is left empty unless it arrived whole.
int read_text(const char* command, char* buffer, int size) {
    send_command(command, 1);
    const int ok = receive_reply(buffer, size);
    if (!ok) buffer[0] = '\0';
    return ok;
}

// The type from a unit-type code; 0 when the code is none of ours.
uint8_t type_from_unit(ControllerInfo& info, int gf_answer) {
    const char* unit = info.unit_type;
    if (std::strncmp(unit, "QM", 2) == 0) {
        for (const char* p = unit + 2; *p != '\0'; ++p) {
            if (*p == 'V') info.flags |= unit_flag_v;
            if (*p == 'R') info.flags |= unit_flag_r;
        }
        if (gf_answer == '0') return type_zrb;
        return (info.flags & unit_flag_v) ? type_qs3v : type_qs3;
    }
    if (std::strncmp(unit, "PX", 2) == 0) return gf_answer == '0' ? type_zrb_px8 : type_px7;
    if (std::strncmp(unit, "MT", 2) == 0) return type_ov620;
    if (std::strncmp(unit, "DP", 2) == 0) return type_deeppane;
    return type_unknown;
}

// The older units that have no unit type tell their model by the second
// character of their output identity.
uint8_t type_from_identity(const char* identity) {
    if (identity[0] != 'A') return type_unknown;
    switch (identity[1]) {
    case '3':
    case 'A':
        return type_qs;
    case '4':
        return type_k4;
    case '2':
        return type_k1;
    case '1':
        return type_k0;
    default:
        return type_unknown;
    }
}

void read_model_name(ControllerInfo& info) {
    std::memset(info.model_name, 0, sizeof info.model_name);
    // A name longer than the record holds fills it and fails the reply;
    // what arrived is kept, cut to 40 characters.
    send_command("NM", 1);
    receive_reply(info.model_name, static_cast<int>(sizeof info.model_name));
    info.model_name[sizeof info.model_name - 1] = '\0';
    if (std::strlen(info.model_name) < 2 || std::strcmp(info.model_name, "1") == 0)
        std::snprintf(info.model_name, sizeof info.model_name, "%s", model_names[info.type]);
}

} // namespace

bool is_qs3_family(uint8_t type) {
    return type == type_qs3 || type == type_qs3v || type == type_zrb;
}

bool has_pen_and_finger_sets(uint8_t type) {
    return type == type_px7 || type == type_zrb_px8;
}

int identify_controller(ControllerInfo& info) {
    info.unit_type[0] = '\0';
    info.output_identity[0] = '\0';
    info.model_name[0] = '\0';
    info.type = type_unknown;
    info.flags = 0;
    info.firmware = 0;
    // The revision too: a controller without version field must not show
    // the letter of the one found before it.
    info.revision = 0;
    info.family = 0;

    send_command("GF", 1);
    const int gf_answer = receive_status();
    receive_status();
    send_command("\x03"
                 "E",
                 1);
    receive_status();

    if (!read_text("OI", info.output_identity, sizeof info.output_identity)) return 0;

    if (info.output_identity[0] == '1') {
        info.output_identity[0] = '\0';
        send_command("Z", 1);
        if (receive_status() != 0) {
            info.type = type_n8840;
            info.family = family_n8840;
        } else {
            info.type = type_n8810;
            info.family = family_n8810;
        }
    } else {
        read_version(info);
        if (info.output_identity[0] == 'F') {
            info.type = type_n8811;
            info.family = family_n8811;
        } else {
            info.family = family_unit_type;
            if (read_text("UT", info.unit_type, sizeof info.unit_type)) {
                if (info.unit_type[0] == '1')
                    read_text("UV", info.unit_type, sizeof info.unit_type);
                if (info.unit_type[0] == '1')
                    info.unit_type[0] = '\0';
                else
                    info.type = type_from_unit(info, gf_answer);
            }
            if (info.type == type_unknown) info.type = type_from_identity(info.output_identity);
        }
    }
    read_model_name(info);
    return 1;
}
