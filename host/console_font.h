// The 8 x 16 glyphs of the PC's character set, read from a Linux console
// font (PSF version 1 or 2, plain or gzip-compressed) when the program runs.
// Debian's console-data package ships the VGA font as
// /usr/share/consolefonts/default8x16.psf.gz; it is not copied into this
// tree.
//
// A font with a Unicode table is mapped through it, so every code page 437
// code gets the glyph of its own character whatever order the font keeps
// them in; a code the table does not list, and every code of a font without
// a table, takes the glyph at its own index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

inline constexpr char default_console_font_path[] = "/usr/share/consolefonts/default8x16.psf.gz";

struct ConsoleFont {
    static constexpr int width = 8;
    static constexpr int height = 16;
    // Per code, 16 rows from the top; bit 7 is the leftmost pixel.
    std::array<std::array<uint8_t, height>, 256> glyphs{};

    bool pixel(uint8_t code, int x, int y) const { return (glyphs[code][y] >> (7 - x)) & 1; }
};

// Reads a font from PSF bytes. Returns false with `error` saying why when
// the bytes are no PSF font, are cut short, or hold glyphs other than 8 x 16
// or fewer than 256 of them.
bool parse_console_font(const uint8_t* data, size_t size, ConsoleFont& font, std::string& error);

// Reads the font file at `path` (gzip-compressed or not; at most 1 MiB
// uncompressed). The error names the file and, for a missing file, the
// package that ships the default one.
bool load_console_font(const std::string& path, ConsoleFont& font, std::string& error);

} // namespace host
