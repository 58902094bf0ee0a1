// The two-point calibration: the controller calibrates itself ("CX") from
// a touch on a target near the lower left corner of the picture and one
// near the upper right; the program shows the targets and relays what the
// controller answers.
#pragma once

#include <cstdint>

// The targets lie an eighth of the picture in from its corners.
inline constexpr float calibration_inset = 0.125f;
// Ticks a target waits for the controller (about 10 s), counted from the
// target's start or the controller's last "busy".
inline constexpr uint16_t CALIBRATION_TIMEOUT_TICKS = 182;

struct TargetPixel {
    int16_t x;
    int16_t y;
};
// Pixel position of target 0 (lower left) or 1 (upper right) on a picture
// of width x height pixels.
TargetPixel two_point_target(int target, int width, int height);

// The whole calibration on the screen the runner opened: 1 when both
// touches were taken, else 0 (refused, cancelled, timed out, or a touch
// refused).
int16_t two_point_calibration();
