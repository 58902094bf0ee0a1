/*
 * Reads text cells back from a picture of the 80 x 25 screen at any scale. Both checks go through
 * sample(), which maps a pixel of the unscaled screen to one in the picture: cell_difference
 * compares with a known glyph and colours, picture_row_text searches for the glyph.
 */
#include "tests/support/picture_cells.h"

#include <cstdio>

namespace test {

namespace {

constexpr int cell_w = host::ConsoleFont::width;
constexpr int cell_h = host::ConsoleFont::height;
constexpr int screen_w = 80 * cell_w;
constexpr int screen_h = 25 * cell_h;

} // namespace

uint32_t Picture::sample(int x, int y, int source_w, int source_h) const {
    // The middle of source pixel x is (2x + 1) / 2. With a source 640 wide and a picture 1280
    // wide, x = 5 gives 11, within its pixels 10 and 11. The 2LL keeps the products from
    // overflowing an int.
    int px = static_cast<int>((2LL * x + 1) * width / (2LL * source_w));
    int py = static_cast<int>((2LL * y + 1) * height / (2LL * source_h));
    return rgb(px, py);
}

std::string cell_difference(const Picture& picture, const host::ConsoleFont& font, int row, int col,
                            uint8_t ch, uint32_t fg, uint32_t bg) {
    for (int y = 0; y < cell_h; ++y) {
        for (int x = 0; x < cell_w; ++x) {
            uint32_t want = font.pixel(ch, x, y) ? fg : bg;
            uint32_t got = picture.sample(col * cell_w + x, row * cell_h + y, screen_w, screen_h);
            // Stops at the first wrong pixel, so the message names just that one.
            if (got != want) {
                char buf[160];
                std::snprintf(buf, sizeof buf,
                              "row %d col %d (glyph 0x%02X): pixel %d,%d is %06X, not %06X", row,
                              col, ch, x, y, unsigned(got), unsigned(want));
                return buf;
            }
        }
    }
    return "";
}

std::string picture_row_text(const Picture& picture, const host::ConsoleFont& font, int row) {
    std::string text;
    for (int col = 0; col < 80; ++col) {
        // The cell's background is its top-left pixel's colour (no glyph
        // of the letters reaches it); every other colour is the foreground.
        uint32_t bg = picture.sample(col * cell_w, row * cell_h, screen_w, screen_h);
        char found = '?';
        // The lowest matching code wins. Space is tried first, so a cell of one plain colour reads
        // as a space.
        for (int c = ' '; c < 0x7F && found == '?'; ++c) {
            bool same = true;
            for (int y = 0; y < cell_h && same; ++y)
                for (int x = 0; x < cell_w && same; ++x) {
                    uint32_t got =
                        picture.sample(col * cell_w + x, row * cell_h + y, screen_w, screen_h);
                    same = (got != bg) == font.pixel(static_cast<uint8_t>(c), x, y);
                }
            if (same) found = static_cast<char>(c);
        }
        text += found;
    }
    return text;
}

} // namespace test
