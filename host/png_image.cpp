/*
 * Writes a frame's indices and palette to a palette PNG and reads such a file back. The two public
 * functions open and close the file and build the error text, while write_rows and read_rows run
 * the libpng calls in the order the library needs: structures, header, palette, rows, end. A
 * libpng error lands in on_error, which stores the message in the caller's ErrorText and jumps
 * back to the setjmp of the running helper. That helper frees the libpng structures and returns
 * false, and the public function puts the path in front of the message.
 */
#include "host/png_image.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace host {

namespace {

// libpng reports errors by longjmp; the message is kept here first.
struct ErrorText {
    // Stays empty when creating a structure fails without a message; the callers then use a
    // general text.
    char text[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
    auto* e = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::snprintf(e->text, sizeof e->text, "%s", message);
    // libpng does not allow an error handler to return, so this has to jump.
    png_longjmp(png, 1);
}

// Without a handler of our own libpng would print warnings to standard error.
void on_warning(png_structp, png_const_charp) {}

// The parts that longjmp stay free of objects with destructors.
bool write_rows(std::FILE* file, const GraphicsFrame& frame, const png_color* colours,
                ErrorText& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Errors in any later libpng call come back here. png and info were set before setjmp and are
    // unchanged until the destroy call, so both are still valid after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // All 256 entries are written, so every possible index byte has a colour.
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, frame.pixels + size_t(y) * size_t(frame.width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool read_rows(std::FILE* file, PngImage& image, ErrorText& error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // No conversions are requested from libpng, so these checks make each row exactly width bytes,
    // one index per pixel, as the row reads below rely on.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(png, info) != 8 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        std::snprintf(error.text, sizeof error.text, "not an 8-bit palette image");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Bounds the index buffer before it is allocated, at most 8192 x 8192 = 64 MiB, and keeps both
    // sizes within int.
    if (width == 0 || height == 0 || width > 8192 || height > 8192) {
        std::snprintf(error.text, sizeof error.text, "image size out of range");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    image.width = int(width);
    image.height = int(height);
    // A file may hold fewer than 256 colours; the palette then has count * 3 bytes, not 768.
    image.palette.resize(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        image.palette[size_t(i) * 3] = colours[i].red;
        image.palette[size_t(i) * 3 + 1] = colours[i].green;
        image.palette[size_t(i) * 3 + 2] = colours[i].blue;
    }
    image.indices.resize(size_t(width) * height);
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, image.indices.data() + size_t(y) * width, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool write_png(const std::string& path, const GraphicsFrame& frame, std::string& error) {
    if (!frame.pixels || !frame.palette || frame.width <= 0 || frame.height <= 0) {
        error = "there is no graphics picture to write";
        return false;
    }
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        // Level 32 becomes 32 << 2 | 32 >> 4 = 128 | 2 = 130.
        colours[i].red = level_8bit(frame.palette[i * 3]);
        colours[i].green = level_8bit(frame.palette[i * 3 + 1]);
        colours[i].blue = level_8bit(frame.palette[i * 3 + 2]);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ErrorText why;
    bool ok = write_rows(file, frame, colours, why);
    // Buffered data may reach the disk only at fclose, so a full disk can show up here first. The
    // file is closed in either case, but an earlier libpng error keeps its own message.
    if (std::fclose(file) != 0 && ok) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!ok) error = path + ": " + (why.text[0] ? why.text : "cannot be written as PNG");
    return ok;
}

bool read_png(const std::string& path, PngImage& image, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ErrorText why;
    // Nothing from an earlier picture survives; after a failed read the image may be partly
    // filled.
    image = PngImage{};
    bool ok = read_rows(file, image, why);
    std::fclose(file);
    if (!ok) error = path + ": " + (why.text[0] ? why.text : "cannot be read as PNG");
    return ok;
}

} // namespace host
