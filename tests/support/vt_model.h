// A small model of the terminal the text display draws on, for the renderer
// tests and the terminal bytes bench: it applies a byte stream and keeps the
// resulting cells (glyph, 24-bit foreground and background) and the cursor.
//
// It knows what a terminal needs to know for our output and nothing more:
//   CUP (ESC [ r ; c H), CUF/CUB/CUU/CUD (ESC [ n C/D/A/B), CHA (ESC [ c G),
//   IND and RI (ESC D, ESC M; on the last or first row they would scroll),
//   VPA (ESC [ r d), ED (ESC [ 2 J), DECSTBM reset (ESC [ r), SGR 0, 38;2;r;g;b, 48;2;r;g;b, 39,
//   49, 7 and 27 (reverse video: a cell takes the colours swapped), the private modes ?25 (cursor),
//   ?7 (auto-wrap) and the few others the display switches (alternate screen, mouse reports), CR,
//   LF, BS and UTF-8 characters, one cell each.
// Anything else is recorded as an error, so that a stream the model does not
// understand fails the check instead of being read some other way. Erasing
// (ED, entering the alternate screen) leaves cells unknown (no glyph, no
// colours), so a renderer that does not draw them again is caught.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace test {

class VtModel {
  public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;
    static constexpr int32_t no_colour = -1; // default or unknown colour

    struct Cell {
        std::string glyph; // the UTF-8 character, empty when erased
        int32_t fg = no_colour;
        int32_t bg = no_colour;
        bool operator==(const Cell&) const = default;
    };
    using Cells = std::array<Cell, rows * cols>;

    // Bytes may come in any pieces: an incomplete sequence waits for the rest.
    void feed(std::string_view bytes);

    const Cell& cell(int row, int col) const { return cells_[row * cols + col]; }
    const Cells& cells() const { return cells_; }
    // The glyphs of a row (erased cells as spaces), 0-based row.
    std::string row_text(int row) const;
    // Whether `text` appears on some row.
    bool shows(std::string_view text) const;

    int cursor_row() const { return row_; }
    int cursor_col() const { return col_; }
    bool cursor_visible() const { return cursor_visible_; }
    // The first thing in the stream the model did not understand, with its
    // byte offset; empty while all was understood.
    const std::string& error() const { return error_; }

    // Cells that differ between two screens.
    static int changed_cells(const Cells& before, const Cells& after);

  private:
    size_t parse_escape(size_t at);    // bytes used, 0 when incomplete
    size_t parse_csi(size_t at);       // bytes used, 0 when incomplete
    size_t parse_character(size_t at); // bytes used, 0 when incomplete
    void put(std::string glyph, size_t at);
    void erase_all();
    void fail(const std::string& what, size_t at);

    Cells cells_{};
    std::string pending_;
    uint64_t consumed_ = 0; // bytes before pending_, for error offsets
    int row_ = 0;
    int col_ = 0;
    bool wrap_pending_ = false; // a character went into the last column
    bool auto_wrap_ = true;
    bool cursor_visible_ = true;
    int32_t fg_ = no_colour;
    int32_t bg_ = no_colour;
    bool reverse_ = false;
    std::string error_;
};

} // namespace test
