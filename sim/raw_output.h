// Raw sensor output: the frames a controller streams after "FR", and the
// noise its readings carry at each operating frequency.
//
// QS family (QS3, QS3V, QS, PX7), 7 bytes b0-b6:
//   b0  0x80 | 0x40 for a long frame | aux bits 5-4 | status bits 3-0
//   b1  bits 6-4 bits 9-7 of channel 0, bits 2-0 bits 9-7 of channel 1
//   b2  the same of channels 2 and 3
//   b3-b6 bits 6-0 of channels 0 to 3
//   A long frame goes on with filler to 32 bytes, or to 12 on the unit
//   variant whose unit type carries an 'R'.
// ZR-B family, 41 bytes: b0 as above, then eight signed 32-bit values, five
// bytes each, high bits first: bits 31-25, 24-18, 17-11, 10-4 and 3-0.
// Each pair of values is one channel's reading as a vector; its length is
// the reading (the pairs in order belong to channels 1, 2, 0 and 3).
// Every byte after b0 is below 0x80, so only b0 starts a frame.
#pragma once

#include <cstdint>
#include <string>

#include "sim/config.h"
#include "sim/models.h"

namespace sim {

inline constexpr size_t qs_frame_bytes = 7;
inline constexpr size_t qs_long_frame_bytes = 32;
inline constexpr size_t qs_long12_frame_bytes = 12;
inline constexpr size_t zrb_frame_bytes = 41;

// Models that answer "FR".
bool streams_raw(Model model);
bool zrb_family(Model model);
// Models with the "QW" register dialogue.
bool has_registers(Model model);

// One frequency: its code, and the second code where the model has one
// (-1 otherwise).
struct FrequencyKey {
    uint8_t code = 0;
    int16_t code2 = -1;
};

// Codes whose default noise is quiet (0.5): one frequency per list of the
// model; a code2 of -1 matches any.
struct QuietCode {
    uint8_t code;
    int16_t code2;
};
inline constexpr float quiet_noise_level = 0.5f;

// The noise level of a frequency: the configured one, else the model's
// quiet one (when nothing is configured), else a level of 2 to 6 made from
// the seed and the codes.
float noise_level(const ControllerConfig& config, FrequencyKey key);

// The readings of one frame, each the channel's resting value plus a
// random offset whose mean size is about `level`.
class NoiseSource {
  public:
    explicit NoiseSource(uint64_t seed) : state_(seed ^ 0x6E6F697365ull) {}
    // A whole offset, uniform over -spread..spread with spread = 2 x level
    // rounded, so that its mean size is close to `level`.
    int32_t offset(float level);

  private:
    uint64_t state_;
};

// Resting values of the four channels.
inline constexpr int32_t qs_rest[4] = {312, 498, 705, 611};
inline constexpr int32_t zrb_rest[4] = {150000, 120000, 180000, 90000};

// A QS-family frame; `length` 7, 12 or 32.
std::string qs_frame(uint8_t status, size_t length, const int32_t channels[4]);
// A ZR-B frame from the four channel readings.
std::string zrb_frame(uint8_t status, const int32_t channels[4]);

} // namespace sim
