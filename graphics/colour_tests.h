// Two display checks for the monitor behind the touch screen: fifteen named
// colour bars, and the whole screen in one colour chosen by its red, green,
// blue and intensity bits.
#pragma once

#include <cstdint>

#include "graphics/video.h"

struct ColourBar {
    int16_t index; // palette entry
    const char* name;
    int16_t text_colour;
};
inline constexpr int colour_bar_count = 15;
extern const ColourBar colour_bar_table[colour_bar_count];

struct PurityColour {
    uint8_t red, green, blue; // 0-63
    int16_t text_colour;
    const char* name;
};
// Indexed by the selector: bit 0 red, bit 1 green, bit 2 blue, bit 3 intensity.
extern const PurityColour purity_table[16];

// Draws the bars and returns 0 at once.
int colour_bars(const VideoConfig& config, const FontInfo& font);
// Runs until ESC or Q; returns 0.
int colour_purity(const VideoConfig& config, const FontInfo& font);

// Tools, Color Bars and Color Purity.
void colour_bars_action();
void colour_purity_action();
