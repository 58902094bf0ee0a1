/*
 * Draws lines, shapes, images and text into the video adapter's pixel buffer, one byte a pixel,
 * and keeps the colour, position, fonts and status in the machine's graphics state. Shapes, put
 * images and text first check for a graphics mode, then draw through a Plot, which clips them and
 * sets the status when it is destroyed. Mode and palette changes go through the video interrupt.
 * Fonts must be registered and then selected before out_gtext can use one, while out_text loads
 * its console font on first use. The status describes the latest call, as the next one overwrites
 * it.
 */
#include "pc/graphics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/cp437.h"
#include "pc/dos_files.h"
#include "pc/machine.h"

namespace pc::graphics {

namespace {

constexpr uint8_t video_interrupt = 0x10;
// The cell out_text steps by. get_video_config divides the screen by it, so 640 by 480 pixels give
// 80 columns and 30 rows.
constexpr int builtin_cell_width = 8;
constexpr int builtin_cell_height = 16;
constexpr int default_font_height = 16;
// Width and height, two bytes each.
constexpr int image_header_bytes = 4;

Machine& machine() {
    return *current_machine();
}
GraphicsLibraryState& state() {
    return machine().graphics_state();
}
VideoAdapter& adapter() {
    return machine().video_adapter();
}

int16_t set_status(int16_t s) {
    state().status = s;
    return s;
}

// Sets the failure status itself, so a caller only has to return.
bool in_graphics() {
    if (adapter().in_graphics()) return true;
    set_status(status_not_in_graphics_mode);
    return false;
}

// With 16 colours this is 15, the four low bits. It works as a mask only while the number of
// colours is a power of two.
int colour_mask() {
    return adapter().mode().colours - 1;
}

// Counts what a primitive drew and what fell off the screen, and sets the
// status from that when it goes.
class Plot {
  public:
    // The screen size is read once, so a graphics mode must be on already and must not change
    // while the Plot lives.
    Plot() : a_(adapter()), w_(a_.mode().width), h_(a_.mode().height) {}
    // Overwrites a status set while the Plot was alive. Drawing nothing outranks clipping: a shape
    // wholly off the screen gives status_no_action, not status_clipped.
    ~Plot() {
        if (drawn_) a_.changed();
        set_status(drawn_ == 0 ? status_no_action : clipped_ ? status_clipped : status_ok);
    }
    // A copy would set the status a second time from its own counts.
    Plot(const Plot&) = delete;
    Plot& operator=(const Plot&) = delete;

    void pixel(int x, int y, uint8_t colour) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) {
            ++clipped_;
            return;
        }
        a_.pixels()[size_t(y) * size_t(w_) + size_t(x)] = colour;
        ++drawn_;
    }
    // Pixels x1..x2 of row y.
    void span(int x1, int x2, int y, uint8_t colour) {
        if (x1 > x2) std::swap(x1, x2);
        // Past this test at least one pixel is on the screen, so the length given to memset is
        // never zero or negative.
        if (y < 0 || y >= h_ || x2 < 0 || x1 >= w_) {
            ++clipped_;
            return;
        }
        // A span cut at both ends still counts once, as the status only asks whether there was
        // clipping. On a screen 640 wide, -5 to 700 becomes 0 to 639.
        if (x1 < 0 || x2 >= w_) ++clipped_;
        x1 = std::max(x1, 0);
        x2 = std::min(x2, w_ - 1);
        std::memset(a_.pixels() + size_t(y) * size_t(w_) + size_t(x1), colour, size_t(x2 - x1 + 1));
        drawn_ += uint64_t(x2 - x1 + 1);
    }
    bool any() const { return drawn_ != 0; }

  private:
    VideoAdapter& a_;
    int w_, h_;
    uint64_t drawn_ = 0;
    uint64_t clipped_ = 0;
};

// Brings the index into the current mode's range: with 16 colours, 200 becomes 8.
uint8_t drawing_colour() {
    return uint8_t(state().colour & colour_mask());
}

// Walks from one end to the other in whole pixels, with err tracking the distance from the true
// line and dy kept negative. A pass may step in x, in y or in both. From (0,0) to (4,2), err
// starts at 2 and the pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
void draw_line(Plot& plot, int x0, int y0, int x1, int y1, uint8_t colour) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot.pixel(x0, y0, colour);
        // Tested after drawing, so a line of a single point still gets its pixel.
        if (x0 == x1 && y0 == y1) break;
        // Both tests need the error as it was before either step, hence the copy.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The columns an ellipse inscribed in (left, top)-(right, bottom) covers on
// row y: false when it covers none.
bool ellipse_span(int left, int top, int right, int bottom, int y, int& x1, int& x2) {
    if (y < top || y > bottom) return false;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
    double half = a;
    // A box one row high has no half height to divide by and keeps its full width.
    if (b > 0) {
        const double t = (y - cy) / b;
        // The max keeps rounding from handing sqrt a negative number at the top and bottom rows.
        half = a * std::sqrt(std::max(0.0, 1.0 - t * t));
    }
    // In a box from (0,0) to (10,10), row 2 has t = -0.6 and half = 4, which gives columns 1 to 9.
    x1 = int(std::lround(cx - half));
    x2 = int(std::lround(cx + half));
    return true;
}

// --- fonts -----------------------------------------------------------------

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is not defined for negative char values, hence the cast.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Where a font file of the name the program gave is: drive C first, then
// the installed copies.
bool find_font_file(const char* path, std::string& host_path) {
    if (dos::find_host_file(path, host_path)) return true;
    std::string name = path;
    // The installed copies are looked up by bare file name: C:\FONTS\ROMAN.FON becomes ROMAN.FON.
    // Directories are tried in order and the first match wins.
    size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    if (name.empty()) return false;
    for (const std::string& dir : state().font_dirs) {
        std::string found = machine().dos().files().find_name(dir, name);
        if (!found.empty()) {
            host_path = dir + "/" + found;
            return true;
        }
    }
    return false;
}

// What the option text of set_font asks for. The defaults ask for nothing, so the first registered
// font then fits.
struct FontOptions {
    bool has_name = false;
    std::string name;
    int height = default_font_height;
    int number = -1; // 0-based
    bool fixed = false;
    bool proportional = false;
    bool raster = false;
    bool best_fit = false;
};

// Reads option letters in either case, some followed directly by a value: t'Roman'h24b asks for
// the name roman, height 24 and the best fit. Null counts as empty text and leaves the defaults.
// On false, o may be partly filled in.
bool parse_font_options(const char* text, FontOptions& o) {
    std::string_view s = text ? text : "";
    size_t i = 0;
    auto number = [&](int& out) {
        size_t start = i;
        long v = 0;
        // Stopping once v reaches 100000 rules out overflow. Digits left over are then read as
        // option letters and fail the parse.
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < 100000)
            v = v * 10 + (s[i++] - '0');
        if (i == start) return false;
        out = int(v);
        return true;
    };
    while (i < s.size()) {
        const char c = char(std::tolower(static_cast<unsigned char>(s[i++])));
        switch (c) {
        case ' ':
        case ',':
            break;
        case 't': {
            if (i >= s.size() || s[i] != '\'') return false;
            size_t end = s.find('\'', i + 1);
            if (end == std::string_view::npos) return false;
            o.has_name = true;
            // font_score lowers the family name too, so names match without regard to case.
            o.name = lower(s.substr(i + 1, end - i - 1));
            i = end + 1;
            break;
        }
        case 'h':
            if (!number(o.height)) return false;
            break;
        case 'n':
            // The text counts fonts from 1 and the list from 0, so n1 becomes 0. n0 is refused, as
            // it would turn into the -1 that means no number was given.
            if (!number(o.number) || o.number < 1) return false;
            --o.number;
            break;
        case 'f':
            o.fixed = true;
            break;
        case 'p':
            o.proportional = true;
            break;
        case 'r':
            o.raster = true;
            break;
        case 'v':
            o.raster = false;
            break;
        case 'b':
            o.best_fit = true;
            break;
        default:
            return false;
        }
    }
    // No font can meet both, so asking for both is an error even with best fit.
    return !(o.fixed && o.proportional);
}

// How well a registered font meets the options: the number of options it
// meets, or -1 when it misses one and no best fit is asked for.
int font_score(const RegisteredFont& f, const FontOptions& o) {
    // Asked for a name and fixed pitch, a font with the name but varying pitch scores 1 with best
    // fit and -1 without. Height is not scored: set_font applies it to the opened face.
    int score = 0, misses = 0;
    auto count = [&](bool wanted, bool met) {
        if (!wanted) return;
        if (met)
            ++score;
        else
            ++misses;
    };
    count(o.has_name, lower(f.family) == o.name);
    count(o.fixed, f.fixed_pitch);
    count(o.proportional, !f.fixed_pitch);
    count(o.raster, false); // every registered font is scalable
    if (misses && !o.best_fit) return -1;
    return score;
}

bool load_console_font() {
    GraphicsLibraryState& s = state();
    // The flag is set before the attempt, so a failure is remembered too and the file is not tried
    // again for each text.
    if (!s.console_font_tried) {
        s.console_font_tried = true;
        std::string error;
        s.console_font_ok = host::load_console_font(s.console_font_path, s.console_font, error);
    }
    return s.console_font_ok;
}

// The direction of text as a unit step (one of four), y counting upwards as
// the direction vector does: the screen's y runs the other way.
Point text_direction() {
    const Point v = state().text_vector;
    // The longer component decides and a tie goes to the horizontal: (3,3) gives (1,0), and
    // (-1,-4) gives (0,-1).
    if (std::abs(v.x) >= std::abs(v.y)) return Point{int16_t(v.x < 0 ? -1 : 1), 0};
    return Point{0, int16_t(v.y < 0 ? -1 : 1)};
}

} // namespace

int16_t status() {
    return state().status;
}

// --- modes -----------------------------------------------------------------

int16_t set_video_mode(int16_t mode) {
    Machine& m = machine();
    const uint16_t number = uint16_t(mode);
    Regs r;
    // Each branch sets the mode and then checks that it is really in force; ok stays false for a
    // number no branch takes.
    bool ok = false;
    if (number <= 7) {
        r.ax = number;
        m.int86(video_interrupt, r);
        Regs q;
        q.set_ah(0x0F);
        m.int86(video_interrupt, q);
        // The BIOS may report its "do not clear" flag in bit 7 of the mode, so that bit is left
        // out of the comparison.
        ok = !adapter().in_graphics() && (q.al() & 0x7F) == number;
    } else if (number == 0x12) {
        r.ax = number;
        m.int86(video_interrupt, r);
        ok = adapter().in_graphics() && adapter().mode().mode == number;
    } else if (graphics_mode_info(number) && adapter().vesa()) {
        r.ax = 0x4F02;
        r.bx = number;
        m.int86(video_interrupt, r);
        // A VESA call reports success as 004Fh in AX.
        ok = r.ax == 0x004F && adapter().in_graphics() && adapter().mode().mode == number;
    }
    // Returns before the drawing state is reset, so colour, position and text cell keep their old
    // values.
    if (!ok) {
        set_status(status_mode_not_supported);
        return 0;
    }
    GraphicsLibraryState& s = state();
    // Starts with the highest index, 15 with 16 colours or 255 with 256. Registered fonts, the
    // selected font and the text direction carry over from the mode before.
    s.colour = int16_t(adapter().in_graphics() ? adapter().mode().colours - 1 : 15);
    s.text_colour = 15;
    s.position = Point{};
    s.text_row = 1;
    s.text_col = 1;
    set_status(status_ok);
    return 1;
}

void get_video_config(VideoConfig& config) {
    Machine& m = machine();
    m.service();
    // Cleared first, because the text mode branch fills in neither the pixel size nor the colours.
    config = VideoConfig{};
    config.adapter = int16_t(m.graphics_adapter());
    const VideoAdapter& a = adapter();
    if (a.in_graphics()) {
        config.x_pixels = int16_t(a.mode().width);
        config.y_pixels = int16_t(a.mode().height);
        config.text_cols = int16_t(a.mode().width / builtin_cell_width);
        config.text_rows = int16_t(a.mode().height / builtin_cell_height);
        config.colours = int16_t(a.mode().colours);
        config.mode = int16_t(a.mode().mode);
    } else {
        // These come from the BIOS data area. The byte at 484h holds the rows less one, so 24
        // means 25 rows.
        config.mode = int16_t(m.peekb(0x449));
        config.text_cols = int16_t(m.peekw(0x44A));
        config.text_rows = int16_t(m.peekb(0x484) + 1);
    }
    set_status(status_ok);
}

// --- colours ---------------------------------------------------------------

Rgb remap_palette(int16_t index, Rgb colour) {
    // The range is that of the palette registers, not of the current mode's colours.
    if (index < 0 || index > 255) {
        set_status(status_invalid_parameter);
        return -1;
    }
    const VideoAdapter& a = adapter();
    // Read before the interrupt, which replaces the entry.
    const Rgb before = rgb(a.colour(index, 0), a.colour(index, 1), a.colour(index, 2));
    // Through the BIOS, as a program's own palette call would go.
    Regs r;
    r.ax = 0x1010;
    r.bx = uint16_t(index);
    r.set_dh(uint8_t(rgb_red(colour)));
    r.set_ch(uint8_t(rgb_green(colour)));
    r.set_cl(uint8_t(rgb_blue(colour)));
    machine().int86(video_interrupt, r);
    set_status(status_ok);
    return before;
}

int16_t set_colour(int16_t index) {
    // Outside a graphics mode the range is the 16 text colours, 0 to 15.
    const int limit = adapter().in_graphics() ? adapter().mode().colours : 16;
    if (index < 0 || index >= limit) {
        set_status(status_invalid_parameter);
        return -1;
    }
    const int16_t before = state().colour;
    state().colour = index;
    set_status(status_ok);
    return before;
}

int16_t get_colour() {
    set_status(status_ok);
    return state().colour;
}

Rgb set_background_colour(Rgb colour) {
    // Changes no pixel: the background is palette entry 0, the value clear_screen fills with and
    // out_text puts behind its characters.
    return remap_palette(0, colour);
}

Rgb get_background_colour() {
    const VideoAdapter& a = adapter();
    set_status(status_ok);
    return rgb(a.colour(0, 0), a.colour(0, 1), a.colour(0, 2));
}

void clear_screen() {
    if (!in_graphics()) return;
    VideoAdapter& a = adapter();
    std::memset(a.pixels(), 0, size_t(a.mode().width) * size_t(a.mode().height));
    a.changed();
    set_status(status_ok);
}

// --- lines and shapes ------------------------------------------------------

Point move_to(int16_t x, int16_t y) {
    const Point before = state().position;
    // Taken as given, in any mode and even off the screen; line_to clips what it draws from there.
    state().position = Point{x, y};
    set_status(status_ok);
    return before;
}

Point get_position() {
    set_status(status_ok);
    return state().position;
}

int16_t line_to(int16_t x, int16_t y) {
    if (!in_graphics()) return 0;
    const Point from = state().position;
    // Moved before drawing, so the next line starts from here even if this one falls wholly off
    // the screen.
    state().position = Point{x, y};
    Plot plot;
    draw_line(plot, from.x, from.y, x, y, drawing_colour());
    return plot.any() ? 1 : 0;
}

int16_t rectangle(int16_t control, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (!in_graphics()) return 0;
    if (control != draw_filled && control != draw_outline) {
        set_status(status_invalid_parameter);
        return 0;
    }
    // The corners may come in any order.
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    const uint8_t c = drawing_colour();
    Plot plot;
    if (control == draw_filled) {
        for (int y = top; y <= bottom; ++y)
            plot.span(left, right, y, c);
    } else {
        plot.span(left, right, top, c);
        if (bottom != top) plot.span(left, right, bottom, c);
        // The corners were drawn with the top and bottom rows, so the sides run strictly between
        // them.
        for (int y = top + 1; y < bottom; ++y) {
            plot.pixel(left, y, c);
            if (right != left) plot.pixel(right, y, c);
        }
    }
    return plot.any() ? 1 : 0;
}

int16_t ellipse(int16_t control, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (!in_graphics()) return 0;
    if (control != draw_filled && control != draw_outline) {
        set_status(status_invalid_parameter);
        return 0;
    }
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    const uint8_t c = drawing_colour();
    Plot plot;
    for (int y = top; y <= bottom; ++y) {
        int a1, a2;
        // The result needs no test, as y stays between top and bottom.
        ellipse_span(left, top, right, bottom, y, a1, a2);
        if (control == draw_filled) {
            plot.span(a1, a2, y, c);
            continue;
        }
        // The outline: the row's two ends and whatever the rows above and
        // below do not both cover; a row without one of them is all edge.
        int lo = a1 + 1, hi = a2 - 1;
        bool edge = false;
        for (int ny : {y - 1, y + 1}) {
            int b1, b2;
            if (!ellipse_span(left, top, right, bottom, ny, b1, b2)) {
                edge = true;
                break;
            }
            lo = std::max(lo, b1);
            hi = std::min(hi, b2);
        }
        // In a box from (0,0) to (10,10), row 1 covers 2 to 8 and its neighbours cover 5 to 5 and
        // 1 to 9. That makes lo and hi both 5, and the row draws 2 to 4 and 6 to 8. Once lo passes
        // hi there is no inside to leave out.
        if (edge || lo > hi) {
            plot.span(a1, a2, y, c);
        } else {
            plot.span(a1, lo - 1, y, c);
            plot.span(hi + 1, a2, y, c);
        }
    }
    return plot.any() ? 1 : 0;
}

// --- images ----------------------------------------------------------------

int32_t image_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Both corners belong to the image: (0,0) to (15,9) is 16 by 10 pixels and needs 164 bytes
    // with the header.
    const int32_t w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
    set_status(status_ok);
    return image_header_bytes + w * h;
}

// The buffer must have room for what image_size gives for the same corners. Rows follow the header
// from the top without padding, and pixels off the screen are stored as 0 so the layout stays
// whole.
void get_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2, void* buffer) {
    if (!in_graphics()) return;
    if (!buffer) {
        set_status(status_invalid_parameter);
        return;
    }
    const int left = std::min(x1, x2), top = std::min(y1, y2);
    const int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
    const VideoAdapter& a = adapter();
    const int sw = a.mode().width, sh = a.mode().height;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Low byte first: a width of 320 is stored as 64, then 1.
    out[0] = uint8_t(w);
    out[1] = uint8_t(w >> 8);
    out[2] = uint8_t(h);
    out[3] = uint8_t(h >> 8);
    bool clipped = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int px = left + x, py = top + y;
            const bool on = px >= 0 && py >= 0 && px < sw && py < sh;
            clipped |= !on;
            out[image_header_bytes + size_t(y) * size_t(w) + size_t(x)] =
                on ? a.pixels()[size_t(py) * size_t(sw) + size_t(px)] : 0;
        }
    set_status(clipped ? status_clipped : status_ok);
}

// Places the image's top left corner at (x, y). The size is read from the header, so the buffer
// must hold a complete image as get_image writes it.
void put_image(int16_t x, int16_t y, const void* buffer, int16_t action) {
    if (!in_graphics()) return;
    // The check relies on the actions being one run of values from put_or to put_xor.
    if (!buffer || action < put_or || action > put_xor) {
        set_status(status_invalid_parameter);
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    const int w = in[0] | in[1] << 8, h = in[2] | in[3] << 8;
    const uint8_t mask = uint8_t(colour_mask());
    Plot plot;
    uint8_t* screen = adapter().pixels();
    const int sw = adapter().mode().width;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const uint8_t v = in[image_header_bytes + size_t(row) * size_t(w) + size_t(col)];
            const int px = x + col, py = y + row;
            // Stays 0 off the screen, where nothing may be read; plot.pixel then counts the pixel
            // as clipped.
            uint8_t now = 0;
            if (px >= 0 && py >= 0 && px < sw && py < adapter().mode().height)
                now = screen[size_t(py) * size_t(sw) + size_t(px)];
            uint8_t result = v;
            switch (action) {
            case put_inverse:
                // The inversion sets the high bits too, and the mask below drops them: with 16
                // colours, 5 becomes 250 and then 10.
                result = uint8_t(~v);
                break;
            case put_and:
                result = now & v;
                break;
            case put_or:
                result = now | v;
                break;
            // Putting the same image in the same place twice brings back the old pixels.
            case put_xor:
                result = now ^ v;
                break;
            // An action in range but not handled above writes v as it is.
            default:
                break;
            }
            plot.pixel(px, py, uint8_t(result & mask));
        }
}

// --- fonts -----------------------------------------------------------------

int16_t register_fonts(const char* path) {
    std::string host_path;
    if (!path || !find_font_file(path, host_path)) {
        set_status(status_font_file_not_found);
        return -1;
    }
    std::string error;
    const int faces = host::FontFace::face_count(host_path, error);
    int registered = 0;
    for (int i = 0; i < faces; ++i) {
        // Opened only to read the family and pitch, then closed at the end of the pass. set_font
        // opens the chosen face again.
        std::unique_ptr<host::FontFace> face = host::FontFace::open(host_path, i, error);
        if (!face) continue;
        // Added at the end, so the numbers of earlier fonts do not shift. A file registered twice
        // is listed twice.
        state().fonts.push_back(
            RegisteredFont{host_path, path, i, face->family(), face->fixed_pitch()});
        ++registered;
    }
    if (registered == 0) {
        set_status(status_invalid_font_file);
        return -2;
    }
    set_status(status_ok);
    return int16_t(registered);
}

void unregister_fonts() {
    GraphicsLibraryState& s = state();
    s.fonts.clear();
    // The selected face goes with the list, so text calls that need it fail until set_font
    // succeeds again.
    s.selected.reset();
    s.selected_info = FontInfo{};
    set_status(status_ok);
}

int16_t set_font(const char* options) {
    GraphicsLibraryState& s = state();
    FontOptions o;
    if (!parse_font_options(options, o) || o.height < 1 || o.height > 1024) {
        set_status(status_invalid_parameter);
        return -1;
    }
    int chosen = -1;
    if (o.number >= 0) {
        // A font asked for by number must still meet the other options, unless best fit is on.
        if (o.number < int(s.fonts.size()) && font_score(s.fonts[size_t(o.number)], o) >= 0)
            chosen = o.number;
    } else {
        int best = -1;
        for (size_t i = 0; i < s.fonts.size(); ++i) {
            const int score = font_score(s.fonts[i], o);
            // Only a higher score replaces the choice, so the earliest registered font wins a tie.
            // Starting from -1 accepts a score of 0 but not a refused font.
            if (score > best) {
                best = score;
                chosen = int(i);
            }
        }
    }
    if (chosen < 0) {
        set_status(s.fonts.empty() ? status_no_font_selected : status_no_matching_font);
        return -1;
    }
    const RegisteredFont& f = s.fonts[size_t(chosen)];
    std::string error;
    std::unique_ptr<host::FontFace> face = host::FontFace::open(f.host_path, f.face_index, error);
    // The state is untouched up to here, so after a failure the font selected before stays in use.
    if (!face || !face->set_cell_height(o.height)) {
        set_status(status_invalid_font_file);
        return -1;
    }
    FontInfo info;
    info.type = font_type_scalable;
    info.ascent = int16_t(face->ascent());
    // A width of 0 marks a font whose characters vary in width.
    info.pixwidth = int16_t(f.fixed_pitch ? face->max_advance() : 0);
    info.pixheight = int16_t(face->cell_height());
    info.avgwidth = int16_t(face->average_width());
    // snprintf cuts a name that is too long for its array and still ends it with a zero.
    std::snprintf(info.filename, sizeof info.filename, "%s", f.name.c_str());
    std::snprintf(info.facename, sizeof info.facename, "%s", f.family.c_str());
    s.selected = std::move(face);
    s.selected_info = info;
    set_status(status_ok);
    // Counts from 0, so the font asked for as n1 returns 0.
    return int16_t(chosen);
}

int16_t get_font_info(FontInfo& info) {
    // On failure the caller's info is left as it was.
    if (!state().selected) {
        set_status(status_no_font_selected);
        return -1;
    }
    info = state().selected_info;
    set_status(status_ok);
    return 0;
}

// Adds up the same advances out_gtext moves its pen by, so the two agree on the length. No
// graphics mode is needed, and null text has width 0.
int16_t gtext_width(const char* text) {
    GraphicsLibraryState& s = state();
    if (!s.selected) {
        set_status(status_no_font_selected);
        return 0;
    }
    int width = 0;
    host::Glyph g;
    for (const char* p = text; p && *p; ++p)
        if (s.selected->glyph(host::cp437_to_unicode(uint8_t(*p)), g)) width += g.advance;
    set_status(status_ok);
    return int16_t(std::min(width, 32767));
}

void out_gtext(const char* text) {
    if (!in_graphics()) return;
    GraphicsLibraryState& s = state();
    if (!s.selected) {
        set_status(status_no_font_selected);
        return;
    }
    const Point dir = text_direction();
    const int ox = s.position.x, oy = s.position.y;
    // A glyph whose top equals the ascent starts at v = 0, so the current position marks the top
    // of the character cell, not the baseline.
    const int ascent = s.selected->ascent();
    const uint8_t c = drawing_colour();
    int pen = 0;
    {
        // Kept in its own block so that its destructor has set the status before the test at the
        // end reads it.
        Plot plot;
        host::Glyph g;
        for (const char* p = text; p && *p; ++p) {
            // A character without a glyph is passed over and does not move the pen.
            if (!s.selected->glyph(host::cp437_to_unicode(uint8_t(*p)), g)) continue;
            for (int gy = 0; gy < g.rows; ++gy)
                for (int gx = 0; gx < g.width; ++gx) {
                    if (!g.ink[size_t(gy * g.width + gx)]) continue;
                    // u along the text, v down the character cell, turned
                    // to the direction.
                    const int u = pen + g.left + gx, v = ascent - g.top + gy;
                    // Direction (1,0) gives (ox + u, oy + v). Direction (0,1), text running up the
                    // screen, gives (ox + v, oy - u), with the tops of the letters to the left.
                    plot.pixel(ox + u * dir.x + v * dir.y, oy - u * dir.y + v * dir.x, c);
                }
            pen += g.advance;
        }
    }
    // Left at the end of the text, so the next out_gtext carries on from there.
    s.position = Point{int16_t(ox + pen * dir.x), int16_t(oy - pen * dir.y)};
    // An empty text or one of blanks draws nothing and is no fault.
    if (s.status == status_no_action) set_status(status_ok);
}

Point set_gtext_vector(int16_t x, int16_t y) {
    const Point before = state().text_vector;
    // A zero vector has no direction. The old one is returned here as well, so only the status
    // tells a refusal from a change.
    if (x == 0 && y == 0) {
        set_status(status_invalid_parameter);
        return before;
    }
    state().text_vector = Point{x, y};
    set_status(status_ok);
    return before;
}

// --- built-in font -------------------------------------------------------------

void set_text_position(int16_t row, int16_t col) {
    // Rows and columns count from 1. Smaller values are raised to 1 and still reported as invalid;
    // large ones are kept, and out_text clips what falls outside.
    state().text_row = std::max<int16_t>(row, 1);
    state().text_col = std::max<int16_t>(col, 1);
    set_status(row < 1 || col < 1 ? status_invalid_parameter : status_ok);
}

// This colour is for out_text; out_gtext draws in the one from set_colour.
int16_t set_text_colour(int16_t index) {
    const int limit = adapter().in_graphics() ? adapter().mode().colours : 16;
    if (index < 0 || index >= limit) {
        set_status(status_invalid_parameter);
        return -1;
    }
    const int16_t before = state().text_colour;
    state().text_colour = index;
    set_status(status_ok);
    return before;
}

void out_text(const char* text) {
    if (!in_graphics()) return;
    if (!load_console_font()) {
        set_status(status_font_file_not_found);
        return;
    }
    GraphicsLibraryState& s = state();
    const host::ConsoleFont& font = s.console_font;
    const int cols = adapter().mode().width / builtin_cell_width;
    const uint8_t fg = uint8_t(s.text_colour & colour_mask());
    Plot plot;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '\n') {
            ++s.text_row;
            s.text_col = 1;
            continue;
        }
        // Row 2, column 3 starts at pixel (16, 16).
        const int x0 = (s.text_col - 1) * builtin_cell_width;
        const int y0 = (s.text_row - 1) * builtin_cell_height;
        const uint8_t code = uint8_t(*p);
        for (int y = 0; y < builtin_cell_height; ++y)
            for (int x = 0; x < builtin_cell_width; ++x) {
                // A font smaller than the cell leaves the rest of it blank, and a larger one is
                // cut off.
                const bool ink = x < font.width && y < font.height && font.pixel(code, x, y);
                // Pixels without ink are painted 0, so the cell covers what was there, whereas
                // out_gtext draws the ink alone.
                plot.pixel(x0 + x, y0 + y, ink ? fg : 0);
            }
        // Wraps after the last column that fits. Nothing scrolls: rows below the screen are
        // clipped while the text position keeps advancing.
        if (++s.text_col > cols) {
            s.text_col = 1;
            ++s.text_row;
        }
    }
}

} // namespace pc::graphics
