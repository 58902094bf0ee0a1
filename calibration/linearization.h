// The controller's linearization: 25 pairs of signed coefficients on a 5 x 5
// grid of controller positions, each half the position error the sensor
// makes there (reported minus true, one unit = 2 controller units), x
// first. The controller keeps one set in block 2; the sensor's cable keeps
// the sensor's own set in block 4, followed by the sensor's identification.
#pragma once

#include <cstdint>

// Grid positions in controller units on both axes (0-2047, y upward).
// Point k = 5 x row + column; row 0 at the bottom, column 0 at the left.
inline constexpr int16_t LINEARIZATION_GRID[5] = {102, 511, 1023, 1535, 1945};
inline constexpr int linearization_points = 25;
// The corners: bottom left, bottom right, top left, top right.
inline constexpr int point_bottom_left = 0;
inline constexpr int point_bottom_right = 4;
inline constexpr int point_top_left = 20;
inline constexpr int point_top_right = 24;

struct CoefficientPair {
    int8_t x;
    int8_t y;
};

// In point order; its 50 bytes are the content of block 2, of the first 50
// bytes of block 4 and of a data file's third line.
struct LinearizationSet {
    CoefficientPair pair[linearization_points];
};
static_assert(sizeof(LinearizationSet) == 50);

inline constexpr int block2_bytes = 50;
inline constexpr int block4_bytes = 60;
// Room read_block needs for either block.
inline constexpr int coefficient_buffer_bytes = 64;

// Block 4 after the cable's set: the sensor's identification.
inline constexpr int trailer_first_letter = 50;  // ASCII code as two BCD digits
inline constexpr int trailer_second_letter = 51; // the same
inline constexpr int trailer_serial = 52;        // six BCD digits in bytes 52-54
inline constexpr int trailer_filler = 55;        // 0x99 in bytes 55-59

// The set in the first 50 bytes of `bytes`, and back.
void set_from_bytes(const uint8_t* bytes, LinearizationSet& set);
void set_to_bytes(const LinearizationSet& set, uint8_t* bytes);

// 1 when all 50 bytes are equal: such a set carries no linearization.
int set_is_blank(const uint8_t* set_bytes);
int set_is_blank(const LinearizationSet& set);

// 0 when byte 51 of the block 4 bytes is 0x00 or 0xFF (the cable carries no
// identification), else 1.
int cable_has_identification(const uint8_t* block4);
