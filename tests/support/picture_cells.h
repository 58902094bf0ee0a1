// Reading the text screen back from a picture of it (a window read back, a
// screenshot): the cells of 8 x 16 console-font glyphs, stretched over the
// picture as the SDL display stretches them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/console_font.h"

namespace test {

struct Picture {
    std::vector<uint32_t> argb; // 0xAARRGGBB (alpha ignored)
    int width = 0;
    int height = 0;

    uint32_t rgb(int x, int y) const {
        return argb[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
    }
    // The pixel of the picture that shows pixel (x, y) of a source of
    // source_w x source_h stretched over the whole picture: the middle of
    // the part it covers.
    uint32_t sample(int x, int y, int source_w, int source_h) const;
};

// Where the cell (row, col) of the 80 x 25 screen in `picture` differs from
// glyph `ch` of `font` in foreground `fg` on background `bg` (24-bit
// colours); empty when it shows just that.
std::string cell_difference(const Picture& picture, const host::ConsoleFont& font, int row, int col,
                            uint8_t ch, uint32_t fg, uint32_t bg);

// The text of a row of the screen in `picture`: each cell as the printable
// ASCII character whose glyph it shows in any two colours, '?' when none.
std::string picture_row_text(const Picture& picture, const host::ConsoleFont& font, int row);

} // namespace test
