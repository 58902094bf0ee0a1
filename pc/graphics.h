// The graphics library the program links against. So far it answers the
// video configuration; the graphics modes and drawing come with a display
// that can show them.
#pragma once

#include <cstdint>

namespace pc::graphics {

// Adapter codes of the video configuration.
inline constexpr int16_t adapter_none = 0;
inline constexpr int16_t adapter_vga = 0x08;
inline constexpr int16_t adapter_svga = 0x88;

struct VideoConfig {
    int16_t x_pixels = 0; // of the current mode (text modes: 0)
    int16_t y_pixels = 0;
    int16_t text_cols = 80;
    int16_t text_rows = 25;
    int16_t colours = 16;
    int16_t mode = 3;
    int16_t adapter = adapter_none;
};

void get_video_config(VideoConfig& config);

} // namespace pc::graphics
