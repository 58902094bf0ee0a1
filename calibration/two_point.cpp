/*
 * Runs a calibration that the controller works out itself: after "CX" the program only shows two
 * targets and follows the status replies. two_point_calibration returns 1 when both touches were
 * accepted, and 0 on refusal, cancelling, timeout or an invalid touch. Each target has its own
 * time limit, counted in calibration_ticks.
 */
#include "calibration/two_point.h"

#include <cstdio>

#include "calibration/targets.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "pc/pc.h"
#include "ui/screen.h"

namespace {

const char* const target_names[2] = {"lower left", "upper right"};

void read_every_key() {
    while (key_available())
        get_key();
}

void invalid_touches_warning() {
    beep(175, 100);
    calibration_clear();
    if (!calibration_screen.font_loaded) return;
    const int y0 = calibration_screen.height / 2 - 60;
    calibration_text_centred(y0, "WARNING");
    calibration_text_centred(y0 + 30, "One or more of the calibration touches were invalid.");
    calibration_text_centred(y0 + 45, "Will use a factory default calibration instead.");
    calibration_text_centred(y0 + 75, "Hit any key to continue...");
    {
        pc::AnswerWait answer("a key after the calibration warning");
        while (!key_available()) {
        }
    }
    read_every_key();
}

} // namespace

// Pixel y grows downward, so the lower left target is the one with the larger y.
TargetPixel two_point_target(int target, int width, int height) {
    const int xmax = width - 1, ymax = height - 1;
    // In single precision and truncated; the lower target measures its
    // height from ymax, the upper one from the full height.
    if (target == 0)
        return {static_cast<int16_t>(xmax * calibration_inset),
                static_cast<int16_t>(ymax - ymax * calibration_inset)};
    return {static_cast<int16_t>(xmax - xmax * calibration_inset),
            static_cast<int16_t>((ymax + 1) * calibration_inset)};
}

int16_t two_point_calibration() {
    calibration_screen_open();
    const int w = calibration_screen.width, h = calibration_screen.height;
    send_command("CX", 1);
    if (receive_status() != '0') return 0;

    int valid = 1;
    for (int t = 0; t < 2; ++t) {
        const TargetPixel at = two_point_target(t, w, h);
        calibration_target(at.x, at.y);
        char prompt[64];
        std::snprintf(prompt, sizeof prompt, "Please touch the %s target on the video display",
                      target_names[t]);
        calibration_text_centred(h / 2, prompt);

        int last = 0;
        bool key = false;
        calibration_ticks = 0;
        {
            pc::AnswerWait answer("a touch on the calibration target");
            // Polls until '1' accepts the touch. '0' rejects it and ends the wait, '2' restarts
            // the time limit, and other replies just lead to the next poll.
            while (calibration_ticks < CALIBRATION_TIMEOUT_TICKS && last != '1') {
                last = receive_status();
                if (last == '0') {
                    beep(175, 100);
                    break;
                }
                if (last == '2') {
                    beep(330, 100);
                    calibration_ticks = 0;
                }
                // Looked at after the status, so a key pressed in the same pass as a '1' still
                // cancels.
                if (key_available()) {
                    key = true;
                    break;
                }
            }
        }
        if (key) {
            read_every_key();
            beep(175, 100);
            calibration_clear();
            calibration_text_centred(h / 2, "***** Calibration canceled by user *****");
            reset_controller();
            return 0;
        }
        calibration_clear();
        // The clock decides even if a '1' came in just as the time ran out.
        if (calibration_ticks >= CALIBRATION_TIMEOUT_TICKS) {
            beep(175, 100);
            return 0;
        }
        // A rejected touch does not end the calibration: the second target is still shown, and the
        // warning comes after both.
        if (last != '1') valid = 0;
        if (t == 0) beep(600, 100);
    }
    if (valid) {
        beep(600, 100);
        return 1;
    }
    invalid_touches_warning();
    return 0;
}
