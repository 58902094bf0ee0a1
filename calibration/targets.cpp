/*
 * Draws the calibrations' screens and keeps two records: calibration_screen, filled on opening,
 * and shown_target, updated whenever a target is drawn or cleared. calibration_screen_open has to
 * come first, since the text calls rely on the size and font flag it reads.
 */
#include "calibration/targets.h"

#include <cstring>

#include "graphics/screen_runner.h"
#include "graphics/video.h"
#include "pc/graphics.h"

namespace gfx = pc::graphics;

CalibrationScreen calibration_screen{640, 480, 0};
ShownTarget shown_target{0, 0, 0, 0};

void calibration_screen_open() {
    VideoConfig config;
    gfx::get_video_config(config);
    calibration_screen.width = config.x_pixels;
    calibration_screen.height = config.y_pixels;
    calibration_screen.font_loaded = int16_t(font_loaded);
    gfx::set_background_colour(gfx::rgb(0, 0, 42));
    calibration_clear();
}

void calibration_screen_close() {
    shown_target.visible = 0;
}

void calibration_clear() {
    gfx::clear_screen();
    shown_target.visible = 0;
}

void calibration_target(int x, int y) {
    draw_target(x, y);
    shown_target.visible = 1;
    shown_target.x = static_cast<int16_t>(x);
    shown_target.y = static_cast<int16_t>(y);
    // Counts up even for an unchanged position; clearing leaves the count alone.
    ++shown_target.drawn;
}

void calibration_text(int x, int y, const char* text) {
    if (!calibration_screen.font_loaded) return;
    gfx::move_to(int16_t(x), int16_t(y));
    gfx::out_gtext(text);
}

void calibration_text_centred_on(int centre_x, int y, const char* text) {
    if (!calibration_screen.font_loaded) return;
    // A text wider than twice centre_x gets a negative start column.
    calibration_text(centre_x - gfx::gtext_width(text) / 2, y, text);
}

void calibration_text_centred(int y, const char* text) {
    calibration_text_centred_on(calibration_screen.width / 2, y, text);
}

void calibration_error(int y, const char* text) {
    if (calibration_screen.font_loaded) {
        calibration_text_centred(y, text);
        return;
    }
    // 8 x 16 character cells.
    const int cols = calibration_screen.width / 8;
    // Text rows and columns count from 1. On a 640-pixel screen there are 80 columns, so a text of
    // 21 characters starts in column (80 - 21) / 2 + 1 = 30; one that fills the row or more starts
    // in column 1.
    const int length = int(std::strlen(text));
    const int col = length < cols ? (cols - length) / 2 + 1 : 1;
    gfx::set_text_position(int16_t(y / 16 + 1), int16_t(col));
    gfx::out_text(text);
}
