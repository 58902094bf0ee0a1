// The graphics library the program links against: video modes and the video
// configuration, the colour table, drawing in palette colours, screen images,
// text in scalable fonts registered from files, and text in the adapter's
// built-in character font.
//
// Coordinates are pixels from the top-left corner (0, 0); rectangles and
// ellipse boxes take two opposite corners, both included, in any order.
// Drawing is clipped to the screen. Every operation sets the status that
// status() returns: 0, a negative error, or a positive warning.
#pragma once

#include <cstdint>

namespace pc::graphics {

// Adapter codes of the video configuration.
inline constexpr int16_t adapter_none = 0;
inline constexpr int16_t adapter_vga = 0x08;
inline constexpr int16_t adapter_svga = 0x88;

// Mode numbers: the 80 x 25 colour text mode, VGA mode 12h and the VESA
// modes.
inline constexpr int16_t mode_text_colour = 0x03;
inline constexpr int16_t mode_640x480x16 = 0x12;
inline constexpr int16_t mode_640x480x256 = 0x101;
inline constexpr int16_t mode_800x600x16 = 0x102;
inline constexpr int16_t mode_800x600x256 = 0x103;
inline constexpr int16_t mode_1024x768x16 = 0x104;
inline constexpr int16_t mode_1024x768x256 = 0x105;
inline constexpr int16_t mode_1280x1024x256 = 0x107;

struct VideoConfig {
    int16_t x_pixels = 0; // of the current mode (text modes: 0)
    int16_t y_pixels = 0;
    int16_t text_cols = 80; // of the built-in font in graphics modes
    int16_t text_rows = 25;
    int16_t colours = 16;
    int16_t mode = 3;
    int16_t adapter = adapter_none;
};

// Status of the last operation.
inline constexpr int16_t status_ok = 0;
inline constexpr int16_t status_error = -1;
inline constexpr int16_t status_mode_not_supported = -2;
inline constexpr int16_t status_not_in_graphics_mode = -3;
inline constexpr int16_t status_invalid_parameter = -4;
inline constexpr int16_t status_font_file_not_found = -5;
inline constexpr int16_t status_invalid_font_file = -6;
inline constexpr int16_t status_no_font_selected = -7;
inline constexpr int16_t status_no_matching_font = -8;
inline constexpr int16_t status_no_action = 1; // nothing of it lay on the screen
inline constexpr int16_t status_clipped = 2;   // part of it lay off the screen
int16_t status();

// Sets a mode: 1 when the screen is in it afterwards, else 0 (the mode
// stays as it was). Entering a mode clears the screen, loads the default
// colour table and resets colours and positions.
int16_t set_video_mode(int16_t mode);
void get_video_config(VideoConfig& config);

// A colour as red, green and blue levels of 0 to 63 in one value.
using Rgb = int32_t;
constexpr Rgb rgb(int red, int green, int blue) {
    return Rgb((blue & 63) << 16 | (green & 63) << 8 | (red & 63));
}
constexpr int rgb_red(Rgb c) {
    return c & 63;
}
constexpr int rgb_green(Rgb c) {
    return (c >> 8) & 63;
}
constexpr int rgb_blue(Rgb c) {
    return (c >> 16) & 63;
}

// Sets colour table entry `index` (0-255) to `colour`; returns the colour it
// had, or -1 for an index out of range.
Rgb remap_palette(int16_t index, Rgb colour);
// The drawing colour, a colour table index below the mode's colour count;
// returns the previous one, or -1 for an index out of range.
int16_t set_colour(int16_t index);
int16_t get_colour();
// The background colour is the colour of entry 0, which clear_screen fills
// with; returns the previous one.
Rgb set_background_colour(Rgb colour);
Rgb get_background_colour();
void clear_screen();

struct Point {
    int16_t x = 0;
    int16_t y = 0;
};
// The current point; move_to returns the one before.
Point move_to(int16_t x, int16_t y);
Point get_position();
// A line from the current point to (x, y), both ends drawn; (x, y) becomes
// the current point. Non-zero when anything was drawn.
int16_t line_to(int16_t x, int16_t y);

inline constexpr int16_t draw_outline = 2;
inline constexpr int16_t draw_filled = 3;
// Non-zero when anything was drawn.
int16_t rectangle(int16_t control, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The ellipse inscribed in the box.
int16_t ellipse(int16_t control, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Screen images: a header of width and height (16 bits each, low byte
// first), then one byte a pixel, row by row.
int32_t image_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Copies the rectangle into `buffer` (image_size bytes).
void get_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2, void* buffer);
inline constexpr int16_t put_replace = 3;
inline constexpr int16_t put_inverse = 2;
inline constexpr int16_t put_and = 1;
inline constexpr int16_t put_or = 0;
inline constexpr int16_t put_xor = 4;
// Puts an image back with its top-left corner at (x, y).
void put_image(int16_t x, int16_t y, const void* buffer, int16_t action);

// Fonts. Registering reads the faces of a font file: a name without a drive
// is looked for in the current directory of drive C and, when it is not
// there, among the fonts installed with the program. Returns the number of
// fonts registered, or a negative number when none was.
struct FontInfo {
    int16_t type = 0;      // 1: scalable
    int16_t ascent = 0;    // pixels from the top of the character cell to the baseline
    int16_t pixwidth = 0;  // character width of a fixed-pitch font, 0 for proportional
    int16_t pixheight = 0; // height of the character cell
    int16_t avgwidth = 0;  // average character width
    char filename[81] = {};
    char facename[32] = {};
};
inline constexpr int16_t font_type_scalable = 1;
int16_t register_fonts(const char* path);
void unregister_fonts();
// Selects a registered font by options, in any order and case:
//   t'name'  typeface     hN  cell height in pixels     nN  the Nth font registered
//   f / p    fixed-pitch or proportional                v   scalable
//   b        best fit: the closest font when none matches every option
// Returns the font's number (0 for the first registered), or -1.
int16_t set_font(const char* options);
// 0 with `info` filled, or -1 when no font is selected.
int16_t get_font_info(FontInfo& info);
// Writes text (code page 437) in the drawing colour with the selected font,
// the current point at the top-left of the first character cell; the
// current point moves on by the text's width.
void out_gtext(const char* text);
// Width of `text` in pixels with the selected font.
int16_t gtext_width(const char* text);
// The direction text is written in: (1, 0) left to right, (0, 1) upwards,
// (-1, 0) upside down, (0, -1) downwards. Returns the previous one.
Point set_gtext_vector(int16_t x, int16_t y);

// Text in the built-in 8 x 16 character font, by character row and column
// (1-based), in the text colour on background colour 0.
void set_text_position(int16_t row, int16_t col);
int16_t set_text_colour(int16_t index);
void out_text(const char* text);

} // namespace pc::graphics
