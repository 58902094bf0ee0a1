// The draw test: the controller's touch reports drawn as strokes over a
// reference grid, with an options panel for the drawing mode, the report
// format, pen and finger operation on the pen models, and the raw
// coordinates.
#pragma once

#include <cstdint>

#include "graphics/video.h"

struct DrawTestState {
    int16_t pen_up;       // the next point starts a new stroke
    int16_t dots;         // 0 lines (points joined), 1 dots (each point one pixel)
    int16_t show_xy;      // the raw coordinates are shown
    int16_t fixed_format; // QS3, PX7, OV620, ZR-B PX8: no Decimal, Hex or Binary
    int16_t pen_finger;   // PX7, ZR-B PX8: pen, finger and auto commands
    int16_t panel_visible;
    int16_t panel_saved;  // the strip under the panel is held in panel_image
    uint8_t* panel_image; // that strip, or null
    int16_t panel_left, panel_right, panel_top, panel_bottom;
    int16_t width, height, max_x, max_y;
    int16_t xy_x, xy_y; // where the coordinates are written
    uint16_t last_x, last_y;
    int16_t quit;
    char text[96];    // the panel lines and the coordinates
    int16_t xy_width; // width of the coordinates last written
};
extern DrawTestState draw_state;

// Runs until ESC or Q with the controller's coordinate range (2048) and the
// screen font's description; returns 0.
int draw_test(int range, const FontInfo& font);
// Clears the screen to the test's background and draws the grid (grid 1)
// or a border (grid 0).
void draw_background(int grid);
// Reads one key and acts on it; shows and hides the options panel.
void draw_key_handler();

// Tools, Draw.
void draw_action();
