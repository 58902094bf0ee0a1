/*
 * Opens one face of a font file, scales it to a cell height and copies its glyphs out as one byte
 * a pixel. open() builds the Impl that owns the FreeType library and face, and hands out a
 * FontFace only for a scalable face. set_cell_height() must succeed before glyph() gives anything,
 * and it also sets the metrics the accessors return.
 */
#include "host/font_face.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace host {

namespace {

std::string freetype_error(FT_Error e) {
    const char* text = FT_Error_String(e);
    return text ? text : "FreeType error " + std::to_string(e);
}

} // namespace

// The face belongs to the library, so it is released first. The null checks let open() drop a
// half-built Impl on failure.
struct FontFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    FT_Face f = impl_->face;
    family_ = f->family_name ? f->family_name : "";
    style_ = f->style_name ? f->style_name : "";
}

FontFace::~FontFace() = default;

int FontFace::face_count(const std::string& path, std::string& error) {
    std::string why;
    // Goes through open(), so a file whose first face is not scalable also counts as 0.
    std::unique_ptr<FontFace> first = open(path, 0, why);
    if (!first) {
        error = why;
        return 0;
    }
    return int(first->impl_->face->num_faces);
}

std::unique_ptr<FontFace> FontFace::open(const std::string& path, int index, std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (FT_Error e = FT_Init_FreeType(&impl->library)) {
        impl->library = nullptr;
        error = freetype_error(e);
        return nullptr;
    }
    if (FT_Error e = FT_New_Face(impl->library, path.c_str(), index, &impl->face)) {
        impl->face = nullptr;
        error = path + ": " + freetype_error(e);
        return nullptr;
    }
    if (!FT_IS_SCALABLE(impl->face)) {
        error = path + ": not a scalable font";
        return nullptr;
    }
    return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

bool FontFace::fixed_pitch() const {
    return FT_IS_FIXED_WIDTH(impl_->face);
}

bool FontFace::scalable() const {
    return FT_IS_SCALABLE(impl_->face);
}

bool FontFace::set_cell_height(int pixels) {
    if (pixels < 1 || pixels > 1024) return false;
    FT_Face f = impl_->face;
    // The cell is the face's ascender plus descender; the em is scaled so
    // that the cell takes `pixels` rows.
    const long units = long(f->ascender) - long(f->descender);
    // The descender is normally negative, so the subtraction adds: 1500 and -500 make 2000 units.
    if (units <= 0) return false;
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    // FreeType takes sizes in 64ths of a pixel, so 16 pixels become 1024.
    request.height = FT_Long(pixels) * 64;
    request.width = 0;
    if (FT_Request_Size(f, &request) != 0) return false;
    cell_height_ = pixels;
    // An ascender of 1500 in 2000 units at 16 pixels gives 12 rows, leaving 4 for descent(). Only
    // this part is rounded, so the two always add up to the cell height.
    ascent_ = int(std::lround(double(f->ascender) * pixels / double(units)));
    ascent_ = std::clamp(ascent_, 0, pixels);
    const FT_Fixed x_scale = f->size->metrics.x_scale;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 && os2->xAvgCharWidth > 0)
        average_width_ = int((FT_MulFix(os2->xAvgCharWidth, x_scale) + 32) >> 6);
    else
        average_width_ = int((FT_MulFix(f->max_advance_width, x_scale) / 2 + 32) >> 6);
    // Adding 32 before the shift rounds 64ths to the nearest pixel: 500 becomes 8.
    max_advance_ = int((FT_MulFix(f->max_advance_width, x_scale) + 32) >> 6);
    return true;
}

bool FontFace::glyph(char32_t cp, Glyph& out) {
    FT_Face f = impl_->face;
    if (cell_height_ == 0) return false;
    FT_UInt index = FT_Get_Char_Index(f, FT_ULong(cp));
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    const FT_GlyphSlot slot = f->glyph;
    // A blank glyph such as a space has no rows, and then its pixel mode does not matter.
    if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO && slot->bitmap.rows != 0) return false;
    out.width = int(slot->bitmap.width);
    out.rows = int(slot->bitmap.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.advance = int((slot->advance.x + 32) >> 6);
    out.ink.assign(size_t(out.width) * size_t(out.rows), 0);
    for (int y = 0; y < out.rows; ++y) {
        // Rows lie pitch bytes apart, which can be more than the width needs. The leftmost pixel
        // is the high bit: x = 10 is bit 5 of row[1].
        const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
        for (int x = 0; x < out.width; ++x)
            out.ink[size_t(y * out.width + x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return true;
}

} // namespace host
