// What the calibrations show the user, behind a few calls: the screen, a
// target, a line of text. The calibration routines do their sums and their
// controller dialogue and show everything through these.
//
// This implementation shows them on the text screen, which stands for a
// picture of calibration_screen's size: the screen in white on blue, a
// target as a '+' in the cell over its centre pixel, a text on the row over
// its pixel row. It draws nothing in graphics; the graphics screens take
// its place.
#pragma once

#include <cstdint>

// The picture the calibration works on.
struct CalibrationScreen {
    int16_t width;       // pixels
    int16_t height;      // pixels
    int16_t font_loaded; // texts can be written
};
// 640 x 480 with texts until someone says otherwise.
extern CalibrationScreen calibration_screen;

// The target on the screen now, in pixels (visible 0: none), for whoever
// helps the user touch it; `drawn` counts the targets drawn, so that the
// same target drawn again can be told from one that stayed.
struct ShownTarget {
    int16_t visible;
    int16_t x;
    int16_t y;
    uint16_t drawn;
};
extern ShownTarget shown_target;

// Takes the screen for a calibration: background dark blue, cleared.
void calibration_screen_open();
// Gives the screen back.
void calibration_screen_close();
// Clears the screen (the target and every text go).
void calibration_clear();
// The target centred on pixel (x, y).
void calibration_target(int x, int y);
// A text at pixel (x, y), and one centred across the screen on pixel row y.
// Nothing is written without a font.
void calibration_text(int x, int y, const char* text);
void calibration_text_centred(int y, const char* text);
