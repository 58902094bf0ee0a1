/*
 * Describes, for each supported controller type, which parameters can be edited and where their
 * bits lie in working_block. A row gives the label, screen row, column and width, the field
 * address with mask and shift, the edit routine, the entry range and the options.
 * get_parmset_pointer picks the table for a block; the editor then walks it up to the row with the
 * null label and calls the edit routines through it.
 */
#include "params/tables.h"

#include "link/identify.h"
#include "link/messages.h"
#include "params/edit.h"

// In the order of the rate codes, so a rate's index is its code minus 1: 9600 at index 1 has code
// 2. The -1 marks the end.
const int16_t baud_list[baud_list_size] = {19200, 9600, 4800, 2400, 1200, -1};

namespace {

// Typed-entry ranges; the ON/OFF rows carry 0-1 although their routine
// offers a list instead.
const int16_t range_0_255[2] = {0, 255};
// Thresholds of the QS and PX7 tables stop at 100, although their mask would hold a whole byte.
const int16_t range_0_100[2] = {0, 100};
const int16_t range_on_off[2] = {0, 1};

// The tables are constant data: the field addresses are fixed at compile time.
constexpr uint8_t* byte_of(int position) {
    // The rows point into working_block itself, so a block read later shows through the same
    // tables, and an edit through a row changes it in place.
    return &working_block.data[position];
}

} // namespace

// clang-format off
constinit const ParamDescriptor qs3v_params[] = {
    {"Format",                    8,  3, 7, byte_of(19), 0x1C, 2, edit_format,      nullptr,      0},
    {"Mode",                      9,  3, 7, byte_of(19), 0x03, 0, edit_mode_code,   nullptr,      0},
    {"Mode Status (FD,FH only)", 10,  3, 4, byte_of(19), 0x20, 5, edit_on_off,      range_on_off, 0},
    {"Touchdown Threshold",      12,  3, 4, byte_of(16), 0xFF, 0, edit_numeric,     range_0_255,  0},
    {"Liftoff   Threshold",      13,  3, 4, byte_of(17), 0xFF, 0, edit_numeric,     range_0_255,  0},
    {"AutoBaud",                  8, 43, 4, byte_of(19), 0x40, 6, edit_on_off,      range_on_off, 0},
    {"Baud Rate",                 9, 43, 5, byte_of(10), 0x0F, 0, edit_baud_rate,   baud_list,    0},
    {"Communications Parameters",10, 43, 4, byte_of(10), 0xF0, 4, edit_data_format, nullptr,      0},
    {nullptr,                     0,  0, 0, nullptr,     0,    0, nullptr,          nullptr,      0},
};

// The fields lie where the QS3V has them. The upper nibble of byte 10 has no row here, and the
// mask 0x0F keeps it unchanged when the rate is stored.
constinit const ParamDescriptor qs3_params[] = {
    {"Touchdown Threshold",       9,  3, 4, byte_of(16), 0xFF, 0, edit_numeric,     range_0_255,  0},
    {"Liftoff   Threshold",      10,  3, 4, byte_of(17), 0xFF, 0, edit_numeric,     range_0_255,  0},
    {"Baud Rate",                 9, 43, 5, byte_of(10), 0x0F, 0, edit_baud_rate,   baud_list,    0},
    {nullptr,                     0,  0, 0, nullptr,     0,    0, nullptr,          nullptr,      0},
};

// Format and Mode Status share byte 25: the masks 0x4F and 0x10 do not overlap, so each can be
// stored without disturbing the other. Byte 26 is split likewise between rate and line format.
// Bytes 25 and 26 are also named by constants in params/edit.cpp, which must agree.
constinit const ParamDescriptor qs_params[] = {
    {"Format",                    8,  3, 7, byte_of(25), 0x4F, 0, edit_format,      nullptr,      0},
    {"Mode",                      9,  3, 7, byte_of(24), 0x1F, 0, edit_mode_bit,    nullptr,      0},
    {"Mode Status (FD,FH only)", 10,  3, 4, byte_of(25), 0x10, 4, edit_on_off,      range_on_off, 0},
    {"Touchdown Threshold",      12,  3, 4, byte_of(18), 0xFF, 0, edit_numeric,     range_0_100,  0},
    {"Liftoff   Threshold",      13,  3, 4, byte_of(19), 0xFF, 0, edit_numeric,     range_0_100,  0},
    {"AutoBaud",                  8, 43, 4, byte_of(21), 0x80, 7, edit_on_off,      range_on_off, 0},
    {"Baud Rate",                 9, 43, 5, byte_of(26), 0x0F, 0, edit_baud_rate,   baud_list,    0},
    {"Communications Parameters",10, 43, 4, byte_of(26), 0xF0, 4, edit_data_format, nullptr,      0},
    {nullptr,                     0,  0, 0, nullptr,     0,    0, nullptr,          nullptr,      0},
};

// The rate is in the upper nibble of byte 12, so code 2 for 9600 is stored as 0x20.
constinit const ParamDescriptor px7_params[] = {
    {"Touchdown Threshold",       8,  3, 4, byte_of(24), 0xFF, 0, edit_numeric,     range_0_100,  0},
    {"Liftoff   Threshold",       9,  3, 4, byte_of(25), 0xFF, 0, edit_numeric,     range_0_100,  0},
    {"Baud Rate",                 8, 43, 5, byte_of(12), 0xF0, 4, edit_baud_rate,   baud_list,    0},
    {nullptr,                     0,  0, 0, nullptr,     0,    0, nullptr,          nullptr,      0},
};

// With a single row, Up and Down in the editor come back to the same row.
constinit const ParamDescriptor ov620_params[] = {
    {"Baud Rate",                 9, 43, 5, byte_of(10), 0x0F, 0, edit_baud_rate,   baud_list,    0},
    {nullptr,                     0,  0, 0, nullptr,     0,    0, nullptr,          nullptr,      0},
};

constinit const ParamDescriptor zrb_params[] = {
    {"Baud Rate",                 9, 43, 5, byte_of(10), 0x0F, 0, edit_baud_rate,   baud_list,    0},
    {nullptr,                     0,  0, 0, nullptr,     0,    0, nullptr,          nullptr,      0},
};

// Unlike the plain ZRB table, this one has the rate in the upper nibble of byte 12: 1200, code 5,
// is stored as 0x50.
constinit const ParamDescriptor zrb_px8_params[] = {
    {"Baud Rate",                 9, 43, 5, byte_of(12), 0xF0, 4, edit_baud_rate,   baud_list,    0},
    {nullptr,                     0,  0, 0, nullptr,     0,    0, nullptr,          nullptr,      0},
};
// clang-format on

const ParamDescriptor* get_parmset_pointer(const ParamBlock& block) {
    // A block without a controller takes the default branch and ends in the error box.
    const uint8_t type = block.controller != nullptr ? block.controller->type : type_unknown;
    switch (type) {
    case type_qs3:
        return qs3_params;
    case type_qs3v:
        return qs3v_params;
    case type_px7:
        return px7_params;
    case type_ov620:
        return ov620_params;
    case type_zrb:
        return zrb_params;
    case type_zrb_px8:
        return zrb_px8_params;
    case type_qs:
        // The QS table fits only block revisions E and B; another revision gets a status message
        // and then the same error box as an unknown type.
        if (block.block_revision == 'E' || block.block_revision == 'B') return qs_params;
        show_status_message("BAD Block1Level in get_parmset_pointer()");
        break;
    default:
        show_status_message(nullptr);
        break;
    }
    // Reached only when no table was found. Callers must be ready for the null result, as
    // parameter_editor is.
    static const char* const not_supported[] = {"ZIDOVI Error", "Sorry!  This touch screen   ",
                                                "controller is not supported.", nullptr};
    show_error_lines(not_supported);
    return nullptr;
}
