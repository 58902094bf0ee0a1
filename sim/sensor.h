// The touch sensor in front of the display, and what the controller makes of
// its readings.
//
// A finger at a point of the display lands on the sensor where the sensor's
// mounting puts it: the sensor may sit turned half a turn or mirrored, a
// little off centre and a little smaller or larger than the picture. The
// sensor's own reading of that place bends towards its corners (a
// pincushion; a barrel with a negative bow) and jitters by a unit or two from
// sample to sample. A sensor pressed unevenly in its frame also reads the
// picture as a trapezoid (keystone), which its own measurement before
// mounting knows nothing of. All of this is in sensor units, 0 to 2047 across the
// sensor on both axes with y growing upward.
//
// The controller turns a reading into a report with its extents (block 1:
// the readings at the edges of its 0 to 2047 range, stored where and as the
// model keeps them) and its linearization (block 2: 25 pairs of signed
// coefficients on a 5 x 5 grid at 102, 511, 1023, 1535 and 1945, each half
// the error of the report there; the controller takes twice the
// coefficient, interpolated between the grid points and held at the edge
// values beyond them, off the report). The calibrated-raw output ("CR") is
// the reading itself.
//
// The sensor's cable carries the coefficients the sensor was measured with
// on its own, before it was mounted: half the bow at each grid point, to
// within a unit.
//
// Display points are pixels of a screen of the size the host said it shows
// (640 x 480 until it says otherwise), y growing downward; pixel (px, py)
// covers the display from px to px + 1 of width units across.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/models.h"

namespace sim {

// How the sensor sits in front of the picture.
enum class Mounting : uint8_t {
    upright,
    turned,   // half a turn: both axes run backwards
    mirror_x, // left and right swapped
    mirror_y, // top and bottom swapped
};

// What the sensor's cable memory (block 4) holds.
enum class CableMemory : uint8_t {
    identified, // the sensor's coefficients and its identification
    foreign,    // coefficients, but no identification (a cable of another make)
    blank,      // nothing: every byte 0xFF
};

struct SensorConfig {
    Mounting mounting = Mounting::upright;
    // Centre of the picture on the sensor, from the sensor's centre.
    int16_t offset_x = 40, offset_y = -56;
    // Size of the picture on the sensor, in percent of the sensor.
    uint16_t scale_x = 90, scale_y = 86;
    // Pincushion at the sensor's corners, in sensor units (negative:
    // barrel).
    int16_t bow = 24;
    // How much wider the sensor reads its top edge than its bottom edge, in
    // sensor units (negative: narrower).
    int16_t keystone = 0;
    // Each sample lies up to this far either way of the reading.
    uint16_t jitter = 2;
    CableMemory cable = CableMemory::identified;

    bool operator==(const SensorConfig&) const = default;
};

inline constexpr int16_t sensor_offset_max = 400;
inline constexpr uint16_t sensor_scale_min = 50, sensor_scale_max = 150;
inline constexpr int16_t sensor_bow_max = 200;
inline constexpr int16_t sensor_keystone_max = 200;
inline constexpr uint16_t sensor_jitter_max = 100;

// ORVICAL_SIM keys of the sensor:
//   orient   upright (default), turned (half a turn), mirror-x, mirror-y
//   offset   X/Y, the picture's centre on the sensor from the sensor's
//            centre, -400 to 400 sensor units each (default 40/-56)
//   scale    X/Y, the picture's size in percent of the sensor, 50 to 150
//            (default 90/86)
//   bow      pincushion at the corners, -200 to 200 sensor units (default
//            24; negative: barrel)
//   keystone how much wider the sensor reads its top edge than its bottom
//            edge, -200 to 200 sensor units (default 0)
//   jitter   0 to 100 sensor units either way from sample to sample
//            (default 2)
//   cable    id (default: coefficients and identification), foreign
//            (coefficients without identification), blank (all 0xFF)
bool is_sensor_key(std::string_view key);
// Applies one of them; false with `why` set on a bad value.
bool apply_sensor_key(std::string_view key, std::string_view value, SensorConfig& sensor,
                      std::string& why);

// A reading or a report position, in sensor or controller units.
struct SensorPoint {
    double x = 0, y = 0;
};

// Screen size the sensor's display shows, in pixels.
struct DisplaySize {
    uint16_t width = 640, height = 480;
};

// The display point of pixel (px, py), in controller units (0 to 2048
// across the picture, y upward), at the pixel's centre.
SensorPoint display_point(const DisplaySize& display, double px, double py);
// The pixel a display point in controller units lies on (the inverse).
SensorPoint display_pixel(const DisplaySize& display, const SensorPoint& point);

// The sensor's reading of a display point, before jitter.
SensorPoint sensor_reading(const SensorConfig& sensor, const SensorPoint& display);

// A value in [-amplitude, amplitude] from `state`.
double jitter_sample(uint64_t& state, uint16_t amplitude);

// Block 4 of the sensor's cable: its coefficients (from `state` to within
// a unit) and, unless foreign or blank, the identification after them.
void cable_memory(const SensorConfig& sensor, uint64_t& state, std::array<uint8_t, 60>& block4);

// Where a model keeps its extents in block 1: four 16-bit words (x low, x
// high, y low, y high), stored as readings or as readings minus 1024.
struct ExtentPlace {
    uint8_t position[4];
    bool minus_1024;
};
// Null for a model without extents. `pen`: the pen set of a pen-and-finger
// model.
const ExtentPlace* extent_place(Model model, bool pen);

// What the controller applies to a reading.
struct Calibration {
    double x_low = 0, x_high = 2048, y_low = 0, y_high = 2048;
    bool linearize = false;
    std::array<int8_t, 50> coefficients{};
};
Calibration calibration_from_blocks(Model model, bool pen,
                                    const std::array<uint8_t, block1_max>& block1,
                                    const std::array<uint8_t, 50>& block2, bool has_block2);
// The report position (unclamped) of a reading.
SensorPoint report_position(const Calibration& calibration, const SensorPoint& reading);

// The two-point calibration ("CX"): targets at an eighth of the picture in
// from its lower left and upper right corners, 256 and 1792 in controller
// units.
inline constexpr double two_point_low = 256, two_point_high = 1792;
// A touch that can be on a corner target: within a third of the sensor of
// an edge on both axes, whichever way the sensor is mounted.
bool near_a_corner(const SensorPoint& reading);
// The second touch lies across the picture from the first on both axes.
bool across_from(const SensorPoint& first, const SensorPoint& second);
// Stores the extents that put the lower-left and upper-right readings on
// the targets, through the linearization of `in_force`, into `block1` (a
// mirrored axis gets its extents the other way round).
void store_two_point_extents(const ExtentPlace& place, const SensorPoint& lower_left,
                             const SensorPoint& upper_right, const Calibration& in_force,
                             std::array<uint8_t, block1_max>& block1);

} // namespace sim
