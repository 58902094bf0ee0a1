// The four-point calibration: the controller sends calibrated-raw reports;
// the user touches four targets near the corners of the picture; each touch
// is averaged from its steady part; the sensor's orientation follows from
// the first touch; the four corners give the raw extents of the picture
// (stored in block 1) and the linearization's error at the corners, spread
// bilinearly over the 25 coefficient pairs of a base set kept on disk per
// connection and written to block 2.
#pragma once

#include <cstdint>

#include "calibration/linearization.h"

// Grid points of the four targets in the order they are shown: top left,
// top right, bottom left, bottom right.
inline constexpr int CORNER_ORDER[4] = {20, 24, 0, 4};
// Grid point each shown corner is assigned to, by orientation: the sensor
// quarter in which the first touch (on the top-left target) lies, 0 top
// left (upright), 1 bottom left, 2 bottom right (upside down), 3 top right.
inline constexpr int ORIENTATION_ORDERS[4][4] = {
    {20, 24, 0, 4},
    {0, 20, 4, 24},
    {4, 0, 24, 20},
    {24, 4, 20, 0},
};
// Positions of the grid lines from the first one; 1844 is the full span.
inline constexpr int32_t GRID_OFFSETS[5] = {0, 410, 922, 1434, 1844};
inline constexpr int32_t grid_span = 1844;
// The extents lie this far beyond the corner grid lines (102 of 1844).
inline constexpr int32_t extrapolation_units = 102;

inline constexpr int sample_ring_size = 100;
// Of the last 100 samples of a touch the 40 oldest are skipped and the next
// 40 used.
inline constexpr int samples_skipped = 40;
inline constexpr int samples_used = 40;
// A touch whose used samples spread further than this on an axis is not
// steady.
inline constexpr int steady_spread = 50;
// Corners closer together than this on an axis make no calibration.
inline constexpr int least_span = 100;

struct PointPair {
    int32_t x;
    int32_t y;
};

struct FourPointState {
    uint16_t skip_count;
    uint16_t use_count;
    uint16_t ring_size;
    uint16_t orientation; // 3 at the start, 0-3 after the fourth corner
    uint16_t touching;
    uint16_t y; // the latest report
    uint16_t x;
    uint16_t ring_head;
    uint16_t sample_count;
    uint16_t corner; // targets done, 0-4
    int32_t xmax;    // horizontal pixels - 1
    int32_t ymax;    // vertical pixels - 1
    // By grid point; only the corners are filled. While the touches are
    // collected raw[0..3] hold them in the order shown.
    PointPair raw[linearization_points];
    PointPair normalised[linearization_points];
    PointPair error[linearization_points];
    PointPair half_error[linearization_points];
    int16_t offset_x, offset_y, span_x, span_y;
    int16_t x_low, x_high, y_low, y_high;
};
extern FourPointState four_point;

// The last samples of the touch in progress, and the spread of the last
// evaluation.
struct SampleRing {
    int16_t x[sample_ring_size];
    int16_t y[sample_ring_size];
    uint16_t full;
    int16_t min_x, max_x, min_y, max_y;
};
extern SampleRing sample_ring;

// 1 while a PX7 or ZR-B PX8 is calibrated for finger operation, 0 for pen.
extern uint16_t finger_mode;

// Results of four_point_calibration.
inline constexpr int four_point_done = 0;    // also when the touches were invalid
inline constexpr int four_point_ended = 1;   // by the user
inline constexpr int four_point_refused = 3; // "CR" not accepted
// Results of stable_touch_average.
inline constexpr int touch_collecting = 0;
inline constexpr int touch_not_steady = 1;
inline constexpr int touch_average_ready = 2;
inline constexpr int touch_too_short = 3;
// Results of write_calibration_extents.
inline constexpr int extents_written = 0;
inline constexpr int extents_block1_failed = 5;
inline constexpr int extents_not_kept = 6; // a model without extent positions

// The whole calibration on the screen the runner opened.
int four_point_calibration();
// Collects one touch on the target of four_point.corner: 0 go on (the next
// corner, this one again, the previous one, or all four done and worked
// out), 1 the user ended the calibration.
int collect_corner();
// Takes the latest report (four_point.x, y, touching): see the result
// constants; with touch_average_ready the trimmed mean of the used samples
// is in ax and ay.
int stable_touch_average(int16_t* ax, int16_t* ay);
// After the fourth corner: orientation, extents, errors, then the
// coefficients and the extents written.
void four_point_results();
// Spreads the corner errors over a base set and writes it to block 2; shows
// its failures on the calibration screen.
void adjust_linearization();
// Stores the extents in block 1 as the model keeps them.
int write_calibration_extents(int16_t x_low, int16_t x_high, int16_t y_low, int16_t y_high);

// The new coefficient set for `base` with the corner half errors of
// four_point (adjust_linearization's sum, without the controller).
void spread_corner_errors(const LinearizationSet& base, LinearizationSet& adjusted);

// The Tools action's steps around the calibration screen. Before it, on a
// PX7 or ZR-B PX8: asks whether to calibrate for pen or finger and sends
// "PO" or "FO" (finger_mode set to match): 1 go on, 0 cancelled. Other
// models: 1 at once.
int choose_pen_or_finger();
// After it: "PF" for every model, its reply read.
void end_pen_or_finger();
