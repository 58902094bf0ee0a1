// Pictures of a graphics mode as PNG files, through libpng: written as an
// 8-bit palette image (the frame's indices and its palette, each 6-bit level
// widened to 8 bits), and read back, for tests and tools that look at a
// screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/display.h"

namespace host {

// A 6-bit DAC level as an 8-bit one (0 -> 0, 63 -> 255).
constexpr uint8_t level_8bit(uint8_t level6) {
    return static_cast<uint8_t>((level6 & 63) << 2 | (level6 & 63) >> 4);
}

// Writes `frame` to `path`; false with `error` set when it cannot.
bool write_png(const std::string& path, const GraphicsFrame& frame, std::string& error);

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices; // width * height, row by row
    std::vector<uint8_t> palette; // entries x (red, green, blue), 8 bits each
};

// Reads an 8-bit palette PNG; false with `error` set for anything else.
bool read_png(const std::string& path, PngImage& image, std::string& error);

} // namespace host
