// Moving the controller's parameter blocks: block 1 (the operating
// parameters) into and out of a ParamBlock image with the model's layout
// and word order, blocks 2 and 4 (coefficients) as plain byte strings.
// Every block travels as one line of upper-case hexadecimal text.
#pragma once

#include <cstdint>

#include "link/identify.h"

inline constexpr int block1_bytes = 40;

// Bits of ParamBlock::state.
inline constexpr uint8_t block_valid = 0x01;   // last read or write succeeded
inline constexpr uint8_t block_changed = 0x02; // edited since

// Image of parameter block 1. A 16-bit item at position p keeps its low
// half in data[p] and its high half in data[p + 1].
struct ParamBlock {
    ControllerInfo* controller; // its type selects the layout
    uint8_t block_revision;     // reply to the last "GP1": 'A', 'B', 'E', ...; '1' refused
    uint8_t state;
    uint8_t data[block1_bytes];
};

extern ParamBlock working_block;
extern ParamBlock original_block;
extern ParamBlock original_pen_block;

// Points the three images at controller_info and clears their state.
void bind_param_blocks();

// One run of a layout: positions from the end of the run before (0 for the
// first) up to `end` are items of `width` bytes. {-1, -1} ends a layout.
struct BlockRun {
    int16_t end;
    int16_t width;
};

// The layout of block 1 for a controller type and block revision, or null
// when there is none.
const BlockRun* block1_layout(uint8_t type, uint8_t block_revision);
// Bytes covered by a layout.
int block1_layout_size(const BlockRun* layout);
// True when the type sends 16-bit items high byte first.
bool words_high_first(uint8_t type);

// "GP1": 1 read; 0 refused ("1"); -1 no reply, or the data line or the
// closing reply missing or malformed (the image is then left as it was);
// -2 no layout for this model and revision.
int read_block1(ParamBlock& block);
// "SP1" with the layout of the image's block_revision: 1 written and
// acknowledged, 0 otherwise (also when the last read left no layout).
int write_block1(ParamBlock& block);

// "GP2" / "GP4" into `bytes` (at least 64): 1 read; -1 the data line or the
// closing reply missing or malformed; -2 the controller did not answer "A";
// 0 for another block number. Only a read that succeeds changes `bytes`.
int read_block(int number, uint8_t* bytes);
// "SP2" (50 bytes) / "SP4" (60 bytes): 1 acknowledged, else 0.
int write_block(int number, const uint8_t* bytes);

// Skips the rest of a reply that is not wanted: characters up to a CR, then
// one reply code.
void drain_reply();
