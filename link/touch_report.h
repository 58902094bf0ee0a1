// Touch report decoding: while the controller streams, every sample of a
// touch comes as a packet that starts with a sync byte. The decoder
// assembles one packet from channel 0 by the sync rule of the report format
// in force (the low nibble of output_format) and decodes it to coordinates
// on the common 0 to 2047 scale (signed, -1024 to 1023, in calibrated-raw
// reports).
//
//   Format        Length  Sync byte             x (y the same from the later bytes)
//   0 Tablet      5       bit 7 set             b2 x 16 + (b1 >> 3)
//   8 raw calib.  5       bit 7 set             as Tablet, 11-bit two's complement
//   1 Decimal     9       below 0x20, not CR    b1-b3 in decimal x 1023 / 999, doubled
//   2 Hex         9       below 0x20, not CR    b1-b3 in hexadecimal, doubled
//   4 Binary      5       below 0x20, not CR    ((b1 & 31) x 32 + (b2 & 31)), doubled
//
// Tablet and raw packets say "touching" in bit 6 of b0; the others with a
// b0 of 0x19 or 0x1C, and a b0 of 0x17 carries no report at all.
#pragma once

#include <cstdint>

// The format value of calibrated-raw reports, as the four-point calibration
// sets it in output_format for its duration.
inline constexpr uint8_t report_raw_calibration = 8;

// What a report packet says. x and y are unsigned 16-bit as the decoder
// stores them; a calibrated-raw coordinate below 0 comes out as its 16-bit
// two's complement.
struct TouchReport {
    uint16_t x;
    uint16_t y;
    uint16_t touching; // 1 while touched, 0 for the report that ends a touch
};

// Reads one packet: 1 with x, y and touching stored; 0 when none was (a
// format without packets, no byte for 55 ticks, a channel error, a key
// waiting while no byte was, or a no-report packet, whose coordinates are
// stored all the same). A sync byte in the middle of a packet starts the
// packet again with it.
int read_touch_report(uint16_t* x, uint16_t* y, uint16_t* touching);

// read_touch_report until it gives a report (1) or a key is waiting (0; the
// key stays in the keyboard buffer).
int wait_touch_report(uint16_t* x, uint16_t* y, uint16_t* touching);
