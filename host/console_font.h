// Bitmap fonts of the Linux console (PSF 1 and 2, plain or gzip-compressed),
// read at run time: the character generator that a graphics adapter's BIOS
// draws text with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The Debian console font whose first 256 glyphs are code page 437 in order.
inline constexpr const char* default_console_font = "/usr/share/consolefonts/default8x16.psf.gz";

struct ConsoleFont {
    int width = 0;  // pixels, at most 32
    int height = 0; // rows
    int glyph_count = 0;
    int bytes_per_row = 0;
    std::vector<uint8_t> glyphs; // glyph_count x height x bytes_per_row, MSB leftmost

    // Pixel (x, y) of glyph `code` is set.
    bool ink(int code, int x, int y) const {
        const size_t row = (size_t(code) * size_t(height) + size_t(y)) * size_t(bytes_per_row);
        return (glyphs[row + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

// Reads the font at `path`; false with `error` set when it cannot be read or
// is not a PSF font with at least 256 glyphs.
bool load_console_font(const std::string& path, ConsoleFont& font, std::string& error);
// The same from the bytes of a (decompressed) PSF file.
bool parse_console_font(const std::vector<uint8_t>& bytes, ConsoleFont& font, std::string& error);

} // namespace host
