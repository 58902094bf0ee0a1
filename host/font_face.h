// Scalable font files through FreeType: how many faces a file holds, a
// face's names and metrics at a cell height in pixels, and its glyphs as
// one-bit masks, for a palette-indexed picture that has no blending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// One rendered glyph: `ink` holds width x rows bytes, 1 where the glyph
// covers the pixel. left and top place the mask against the pen position on
// the baseline (top counts up from the baseline); advance moves the pen.
struct Glyph {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<uint8_t> ink;
};

class FontFace {
  public:
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Number of faces in the font file at `path`; 0 with `error` set when it
    // cannot be read or is no font FreeType knows.
    static int face_count(const std::string& path, std::string& error);
    // Face `index` of the file; null with `error` set when it cannot be had.
    static std::unique_ptr<FontFace> open(const std::string& path, int index, std::string& error);

    const std::string& family() const { return family_; }
    const std::string& style() const { return style_; }
    bool fixed_pitch() const;
    bool scalable() const;

    // Scales the face so that ascent plus descent make `pixels` rows; false
    // when the face cannot be drawn at that size (outside 1 to 1024).
    bool set_cell_height(int pixels);
    int cell_height() const { return cell_height_; }
    // At the cell height set: rows above and below the baseline (their sum
    // is the cell height) and the average character width.
    int ascent() const { return ascent_; }
    int descent() const { return cell_height_ - ascent_; }
    int average_width() const { return average_width_; }
    // Width of the widest glyph's advance (fixed-pitch faces: every glyph's).
    int max_advance() const { return max_advance_; }

    // The glyph of Unicode code point `cp` (the face's missing-glyph shape
    // when it has none); false when FreeType cannot render it.
    bool glyph(char32_t cp, Glyph& out);

  private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::string family_;
    std::string style_;
    int cell_height_ = 0;
    int ascent_ = 0;
    int average_width_ = 0;
    int max_advance_ = 0;
};

} // namespace host
