// The runner every graphics screen of the Tools menu goes through: it keeps
// the text screen, asks before a calibration, enters and leaves graphics
// mode and puts the text screen back. Also the calibration target.
#pragma once

#include <cstdint>

#include "graphics/video.h"

enum GraphicsScreenKind {
    graphics_kind_colour_bars = 0,
    graphics_kind_colour_purity = 1,
    graphics_kind_draw = 2,
    graphics_kind_calibrate_2 = 3,
    graphics_kind_calibrate_4 = 4,
};
inline constexpr int graphics_kind_count = 5;

// What a kind runs once the screen is in graphics mode.
using GraphicsScreenRoutine = void (*)(const VideoConfig& config, const FontInfo& font);

struct GraphicsScreen {
    const char* name;
    int16_t caution;               // asks before it replaces the calibration
    int16_t wait_for_escape;       // after the routine, keys are read until ESC
    GraphicsScreenRoutine routine; // null: the screen is not there yet
};
// Indexed by kind. The calibrations, which sit above the graphics screens,
// put their routines here before they run (calibration/actions).
extern GraphicsScreen graphics_screens[graphics_kind_count];

void run_graphics_screen(int kind);

// The target centred on pixel (x, y): a green ring, a white cross three
// pixels thick and two diagonals, a red centre; 45 x 45 pixels. The drawing
// colour is left as it was.
void draw_target(int x, int y);
