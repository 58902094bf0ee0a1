#include "pc/video_adapter.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr GraphicsModeInfo graphics_modes[] = {
    {0x12, 640, 480, 16},     {0x101, 640, 480, 256}, {0x102, 800, 600, 16},
    {0x103, 800, 600, 256},   {0x104, 1024, 768, 16}, {0x105, 1024, 768, 256},
    {0x107, 1280, 1024, 256},
};

// The 16 colours of the EGA: black, blue, green, cyan, red, magenta, brown,
// light grey, then their bright forms.
constexpr uint8_t ega_colours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint8_t grey_ramp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Each ring runs through 24 hues from blue over red and green back to blue
// with the five levels of one intensity and saturation.
constexpr uint8_t ring_levels[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};
// Per hue step: which level (0-4) red, green and blue take.
constexpr uint8_t ring_steps[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

} // namespace

const GraphicsModeInfo* graphics_mode_info(uint16_t mode) {
    for (const GraphicsModeInfo& m : graphics_modes)
        if (m.mode == mode) return &m;
    return nullptr;
}

void default_colour_table(uint8_t table[256 * 3]) {
    std::memset(table, 0, 256 * 3);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            table[i * 3 + c] = ega_colours[i][c];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            table[(16 + i) * 3 + c] = grey_ramp[i];
    int entry = 32;
    for (const auto& levels : ring_levels)
        for (const auto& step : ring_steps) {
            for (int c = 0; c < 3; ++c)
                table[entry * 3 + c] = levels[step[c]];
            ++entry;
        }
    // Entries 248-255 stay black.
}

VideoAdapter::VideoAdapter(uint16_t code) : code_(code) {
    default_colour_table(table_);
}

bool VideoAdapter::has_mode(uint16_t mode) const {
    if (!graphics_mode_info(mode)) return false;
    if (code_ == adapter_code_svga) return true;
    return code_ == adapter_code_vga && mode == 0x12;
}

void VideoAdapter::start_graphics(const GraphicsModeInfo& mode) {
    mode_ = mode;
    // Memory is had on the first graphics mode, so that a machine that never
    // leaves text mode does not carry it.
    memory_.assign(video_memory_bytes, 0);
    default_colour_table(table_);
    changed();
}

void VideoAdapter::start_text() {
    mode_ = GraphicsModeInfo{0, 0, 0, 0};
    default_colour_table(table_);
    changed();
}

void VideoAdapter::set_colour(int index, uint8_t red, uint8_t green, uint8_t blue) {
    index &= 0xFF;
    table_[index * 3] = red & 63;
    table_[index * 3 + 1] = green & 63;
    table_[index * 3 + 2] = blue & 63;
    changed();
}

host::GraphicsFrame VideoAdapter::frame() const {
    host::GraphicsFrame f;
    if (!in_graphics()) return f;
    f.width = mode_.width;
    f.height = mode_.height;
    f.pixels = memory_.data();
    f.palette = table_;
    f.generation = generation_;
    return f;
}

} // namespace pc
