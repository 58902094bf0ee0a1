// The graphics side of the display adapter: its video memory as one byte a
// pixel, the 256-entry colour table of 6-bit red, green and blue levels, and
// the graphics modes it can be put in. A VGA knows mode 12h; a Super VGA
// also the VESA modes up to 1280 x 1024 in 256 colours.
//
// In a 16-colour mode a pixel value selects colour table entry 0-15
// directly (the attribute controller's mapping is left out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/display.h"

namespace pc {

// Adapter codes.
inline constexpr uint16_t adapter_code_none = 0x00;
inline constexpr uint16_t adapter_code_vga = 0x08;
inline constexpr uint16_t adapter_code_svga = 0x88;

struct GraphicsModeInfo {
    uint16_t mode;
    int width;
    int height;
    int colours;
};

// The graphics modes of the adapter family, or null for any other number.
const GraphicsModeInfo* graphics_mode_info(uint16_t mode);

// The colour table a mode set loads: the 16 EGA colours, a grey ramp, and
// rings of hues in three intensities and saturations.
void default_colour_table(uint8_t table[256 * 3]);

class VideoAdapter {
  public:
    static constexpr size_t video_memory_bytes = size_t{1280} * 1024;

    explicit VideoAdapter(uint16_t code);
    VideoAdapter(const VideoAdapter&) = delete;
    VideoAdapter& operator=(const VideoAdapter&) = delete;

    uint16_t code() const { return code_; }
    bool vesa() const { return code_ == adapter_code_svga; }
    // Whether the adapter has graphics mode `mode`.
    bool has_mode(uint16_t mode) const;

    // Starts a graphics mode: memory cleared to 0, default colour table.
    void start_graphics(const GraphicsModeInfo& mode);
    // Back to a text mode (the colour table is reloaded as a mode set does).
    void start_text();
    bool in_graphics() const { return mode_.mode != 0; }
    // The current graphics mode (mode 0 in text modes).
    const GraphicsModeInfo& mode() const { return mode_; }

    uint8_t* pixels() { return memory_.data(); }
    const uint8_t* pixels() const { return memory_.data(); }
    uint8_t colour(int index, int component) const { return table_[index * 3 + component]; }
    void set_colour(int index, uint8_t red, uint8_t green, uint8_t blue);

    // Called after every change of the pictured pixels.
    void changed() { ++generation_; }
    uint64_t generation() const { return generation_; }
    // The picture as a display presents it (width 0 in text modes).
    host::GraphicsFrame frame() const;

  private:
    uint16_t code_;
    GraphicsModeInfo mode_{0, 0, 0, 0};
    std::vector<uint8_t> memory_;
    uint8_t table_[256 * 3] = {};
    uint64_t generation_ = 1;
};

} // namespace pc
