// What the calibrations show the user, behind a few calls: the screen, a
// target, a line of text. The calibration routines do their sums and their
// controller dialogue and show everything through these, on the graphics
// screen the runner (graphics/screen_runner) opened: background dark blue,
// the target of draw_target, texts in the screen font in the drawing colour.
#pragma once

#include <cstdint>

// The picture the calibration works on, as calibration_screen_open found
// it.
struct CalibrationScreen {
    int16_t width;       // pixels
    int16_t height;      // pixels
    int16_t font_loaded; // texts can be written in the screen font
};
extern CalibrationScreen calibration_screen;

// The target drawn now, in pixels (visible 0: none); `drawn` counts the
// targets drawn, so that the same target drawn again can be told from one
// that stayed. A record of what is on the screen, for whoever helps the
// user touch it (the tests' stand-in for a finger reads it).
struct ShownTarget {
    int16_t visible;
    int16_t x;
    int16_t y;
    uint16_t drawn;
};
extern ShownTarget shown_target;

// Takes the screen for a calibration: reads its size, sets the background
// dark blue and clears it.
void calibration_screen_open();
// Gives the screen back.
void calibration_screen_close();
// Clears the screen (the target and every text go).
void calibration_clear();
// The target centred on pixel (x, y).
void calibration_target(int x, int y);
// A text with its top left at pixel (x, y); one centred on pixel column
// `centre_x`, and one centred across the screen. Nothing is written
// without the screen font.
void calibration_text(int x, int y, const char* text);
void calibration_text_centred_on(int centre_x, int y, const char* text);
void calibration_text_centred(int y, const char* text);
// An error the user must see: in the screen font centred on pixel row y,
// or without the font in the built-in character font on the text row
// nearest to y.
void calibration_error(int y, const char* text);
