// The operating parameters of each controller model as tables of rows: the
// label and where it stands on the parameter screen, the bits of block 1
// that hold the value, and the routine that shows and edits it. The editor
// only walks these rows; every rule of a parameter lives in its edit routine.
#pragma once

#include <cstdint>

#include "params/transport.h"

struct ParamDescriptor;

// Shows the row's value (flag 0) or lets the user change it (flag 1).
// Always returns 0.
using EditRoutine = int (*)(const ParamDescriptor* row, int flag);

// Bits of ParamDescriptor::options.
inline constexpr uint8_t option_word = 0x01;         // the field is a 16-bit word
inline constexpr uint8_t option_display_mask = 0x03; // bits 0-1 choose the display
// Displays of a numeric value, by options bits 0-1.
inline constexpr uint8_t display_byte_decimal = 0; // "  % 3u"
inline constexpr uint8_t display_word_decimal = 1; // "% 5u"
inline constexpr uint8_t display_byte_hex = 2;     // "  %02XH"
inline constexpr uint8_t display_word_hex = 3;     // "%04XH"

struct ParamDescriptor {
    const char* label; // null ends a table
    int16_t row;       // screen position of the label, 1-based
    int16_t column;
    // Choice and ON/OFF values are written from column + 35 - width, the baud
    // rate from column + 36 - width; the highlight of the current row covers
    // column + 36 - width to column + 35.
    int16_t width;
    uint8_t* field; // the byte (or low byte of the word) of working_block
    uint16_t mask;  // the parameter's bits within the field
    uint16_t shift; // number of its lowest bit
    EditRoutine edit;
    // (lowest, highest) accepted by typed entry; baud_list on the baud-rate
    // rows; null where nothing is typed.
    const int16_t* range;
    uint8_t options;
};

// The data rates a baud-rate code n (1 to 5) of block 1 stands for: entry
// n - 1 of the list, which ends with -1.
inline constexpr int baud_list_size = 6;
extern const int16_t baud_list[baud_list_size];

// One table per model. The QS blocks of revisions "E" and "B" place these
// parameters alike and share one table; revision "A" has none.
extern const ParamDescriptor qs3v_params[];
extern const ParamDescriptor qs3_params[];
extern const ParamDescriptor qs_params[];
extern const ParamDescriptor px7_params[];
extern const ParamDescriptor ov620_params[];
extern const ParamDescriptor zrb_params[];
extern const ParamDescriptor zrb_px8_params[];

// The first row of the table for the block's model and block revision.
// Without one: a status-line message (the reason for a QS, cleared for the
// others), the "not supported" error box, and null.
const ParamDescriptor* get_parmset_pointer(const ParamBlock& block);
