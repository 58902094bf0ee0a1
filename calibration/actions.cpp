/*
 * Runs the two calibrations as graphics screens: each action gives up unless require_controller
 * agrees, puts its adapter into the shared graphics_screens table, then has the runner start that
 * entry by kind.
 */
#include "calibration/actions.h"

#include "calibration/four_point.h"
#include "calibration/two_point.h"
#include "graphics/screen_runner.h"
#include "link/messages.h"

namespace {

void two_point_screen(const VideoConfig&, const FontInfo&) {
    two_point_calibration();
}

void four_point_screen(const VideoConfig&, const FontInfo&) {
    four_point_calibration();
}

} // namespace

void install_calibration_screens() {
    graphics_screens[graphics_kind_calibrate_2].routine = two_point_screen;
    graphics_screens[graphics_kind_calibrate_4].routine = four_point_screen;
}

void two_point_action() {
    if (!require_controller()) return;
    install_calibration_screens();
    run_graphics_screen(graphics_kind_calibrate_2);
}

void four_point_action() {
    if (!require_controller()) return;
    // A refusal returns here, so end_pen_or_finger runs only after an accepted question.
    if (!choose_pen_or_finger()) return;
    install_calibration_screens();
    run_graphics_screen(graphics_kind_calibrate_4);
    end_pen_or_finger();
}
