#include "calibration/targets.h"

#include "ui/screen.h"

CalibrationScreen calibration_screen{640, 480, 1};
ShownTarget shown_target{0, 0, 0, 0};

namespace {

// White on blue, and the target in light green.
constexpr uint8_t screen_colour = 0x1F;
constexpr uint8_t target_colour = 0x1A;
constexpr int text_rows = 25;
constexpr int text_cols = 80;

int row_of(int y) {
    int h = calibration_screen.height > 0 ? calibration_screen.height : 1;
    int row = y * text_rows / h + 1;
    return row < 1 ? 1 : row > text_rows ? text_rows : row;
}

int col_of(int x) {
    int w = calibration_screen.width > 0 ? calibration_screen.width : 1;
    int col = x * text_cols / w + 1;
    return col < 1 ? 1 : col > text_cols ? text_cols : col;
}

} // namespace

void calibration_screen_open() {
    cursor_hide();
    calibration_clear();
}

void calibration_screen_close() {
    shown_target.visible = 0;
}

void calibration_clear() {
    fill_rect(1, 1, text_rows, text_cols, ' ', screen_colour);
    shown_target.visible = 0;
}

void calibration_target(int x, int y) {
    put_cell(row_of(y), col_of(x), '+', target_colour);
    shown_target.visible = 1;
    shown_target.x = static_cast<int16_t>(x);
    shown_target.y = static_cast<int16_t>(y);
    ++shown_target.drawn;
}

void calibration_text(int x, int y, const char* text) {
    if (!calibration_screen.font_loaded) return;
    put_string(row_of(y), col_of(x), text);
}

void calibration_text_centred(int y, const char* text) {
    if (!calibration_screen.font_loaded) return;
    put_centred(row_of(y), text_cols / 2, text);
}
