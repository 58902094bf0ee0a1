/*
 * Keeps an SDL window showing either the text screen or a graphics frame, and passes the window's
 * events to an InputSink. refresh compares the given screen and the current blink phases with what
 * it last presented, and draws again when something visible differs or the window asks for it.
 * graphics_ picks the mode: while it is set text refreshes are ignored, and leave_graphics clears
 * it and marks the text picture stale. Drawing, events and enter_graphics need a successful open
 * first.
 */
#include "host/sdl_display.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/terminal.h"

namespace host {

namespace {

// A VGA in text mode shows 70 frames a second; characters blink over 32
// of them, the cursor over 16.
constexpr uint64_t blink_half_us = 16 * 1'000'000 / 70;
constexpr uint64_t cursor_half_us = 8 * 1'000'000 / 70;
constexpr uint8_t blink_bit = 0x80;
constexpr int text_mouse_width = text_cols * 8;  // 8 x 8 mouse pixels a cell
constexpr int text_mouse_height = text_rows * 8; //

uint64_t steady_us() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

bool any_blinking(const uint8_t* cells) {
    for (int i = 0; i < text_rows * text_cols; ++i)
        if (cells[i * 2 + 1] & blink_bit) return true;
    return false;
}

} // namespace

bool cursor_lines(uint8_t start, uint8_t end, int& first, int& last) {
    if (start & 0x20) return false; // the BIOS's way to hide it
    int s = start & 0x1F, e = end & 0x1F;
    if (s > e) return false;
    constexpr int h = ConsoleFont::height;
    // With h = 16 the underline 6-7 becomes 14-15, the block 0-7 becomes 0-15, and 4-7 becomes
    // 9-15. s is worked out before e because the underline case needs the unscaled e. An end line
    // of 8 or more is taken as already meant for 16 lines.
    if (e < 8) {
        // Lines of an 8-line cell, as programs written for any adapter
        // give them: an underline stays an underline, a block a block.
        if (e == s + 1)
            s = (e + 1) * h / 8 - 2;
        else if (s > 0)
            s = (s + 1) * h / 8 - 1;
        e = (e + 1) * h / 8 - 1;
    }
    first = std::clamp(s, 0, h - 1);
    last = std::clamp(e, 0, h - 1);
    return first <= last;
}

void render_text_screen(const TextScreen& screen, const ConsoleFont& font, bool blink_shown,
                        bool cursor_shown, uint32_t* argb) {
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = 0xFF000000u | TerminalRenderer::vga_rgb(i);
    int cursor_first = 0, cursor_last = -1;
    bool cursor = cursor_shown && screen.cursor_visible && screen.cursor_row >= 0 &&
                  screen.cursor_row < text_rows && screen.cursor_col >= 0 &&
                  screen.cursor_col < text_cols &&
                  cursor_lines(screen.cursor_start, screen.cursor_end, cursor_first, cursor_last);
    for (int row = 0; row < text_rows; ++row) {
        for (int col = 0; col < text_cols; ++col) {
            const uint8_t* cell = screen.cells + (row * text_cols + col) * 2;
            uint8_t ch = cell[0], attr = cell[1];
            uint32_t fg = colours[attr & 0x0F];
            // Three bits only, since bit 7 is the blink flag: attribute 0x9F is colour 15 on
            // colour 1, blinking.
            uint32_t bg = colours[(attr >> 4) & 0x07];
            bool hidden = (attr & blink_bit) && !blink_shown;
            bool here = cursor && row == screen.cursor_row && col == screen.cursor_col;
            for (int y = 0; y < ConsoleFont::height; ++y) {
                uint32_t* out = argb + (row * ConsoleFont::height + y) * text_picture_width +
                                col * ConsoleFont::width;
                uint8_t bits = hidden ? 0 : font.glyphs[ch][y];
                // Comes after the blink test, so the cursor shows on a hidden character too, as
                // solid lines in the cell's foreground colour.
                if (here && y >= cursor_first && y <= cursor_last) bits = 0xFF;
                for (int x = 0; x < ConsoleFont::width; ++x)
                    out[x] = (bits >> (7 - x)) & 1 ? fg : bg;
            }
        }
    }
}

SdlDisplay::SdlDisplay() : SdlDisplay(Options{}) {}

SdlDisplay::SdlDisplay(Options options) : options_(std::move(options)) {}

SdlDisplay::~SdlDisplay() {
    close();
}

bool SdlDisplay::open(std::string& error) {
    if (open_) return true;
    if (!load_console_font(options_.font_path, font_, error)) return false;
    SdlWindow::Options w;
    w.fullscreen = options_.fullscreen;
    w.picture_width = text_picture_width;
    w.picture_height = text_picture_height;
    if (!window_.open(w, error)) return false;
    // Missing sound does not fail the open: the reason stays in sound_error_ and the display runs
    // silent.
    if (options_.sound && !speaker_.open(sound_error_)) speaker_.close();
    pixels_.assign(static_cast<size_t>(text_picture_width) * text_picture_height, 0);
    text_valid_ = false;
    graphics_ = false;
    closed_ = false;
    open_ = true;
    return true;
}

void SdlDisplay::refresh(const TextScreen& screen) {
    if (!open_ || graphics_ || !screen.cells) return;
    uint64_t t = steady_us();
    bool blink = (t / blink_half_us) % 2 == 0;
    bool cursor_phase = (t / cursor_half_us) % 2 == 0;
    // text_valid_ is tested first because the shown_ members do not match the window before the
    // first drawing or after a graphics mode. A phase change counts only where it alters the
    // picture: blink when some cell has the blink bit, the cursor when it is visible. A still
    // screen with neither is not drawn again.
    bool changed = !text_valid_ || window_.wants_redraw() ||
                   std::memcmp(shown_cells_.data(), screen.cells, shown_cells_.size()) != 0 ||
                   screen.cursor_visible != shown_screen_.cursor_visible ||
                   screen.cursor_row != shown_screen_.cursor_row ||
                   screen.cursor_col != shown_screen_.cursor_col ||
                   screen.cursor_start != shown_screen_.cursor_start ||
                   screen.cursor_end != shown_screen_.cursor_end ||
                   (blink != shown_blink_ && any_blinking(screen.cells)) ||
                   (screen.cursor_visible && cursor_phase != shown_cursor_phase_);
    if (!changed) return;
    render_text_screen(screen, font_, blink, cursor_phase, pixels_.data());
    window_.present(pixels_.data(), text_picture_width, text_picture_height);
    std::memcpy(shown_cells_.data(), screen.cells, shown_cells_.size());
    shown_screen_ = screen;
    // The copied struct still points at the caller's cells, which may change or go away, so it is
    // turned to the copy made above.
    shown_screen_.cells = shown_cells_.data();
    shown_blink_ = blink;
    shown_cursor_phase_ = cursor_phase;
    text_valid_ = true;
}

// closed_ is left alone, so closed_by_user still answers after the window is gone; the next open
// clears it.
void SdlDisplay::close() {
    window_.close();
    speaker_.close();
    open_ = false;
    graphics_ = false;
}

void SdlDisplay::read_input(uint64_t now_us, InputSink& sink) {
    // Recorded even while the window is closed: next_input_deadline_us adds 10 ms to it, and an
    // old value would leave that deadline in the past.
    last_read_us_ = now_us;
    if (!open_) return;
    if (graphics_)
        window_.take_events(sink, graphics_width_, graphics_height_, sink.touch_screen());
    else
        window_.take_events(sink, text_mouse_width, text_mouse_height);
    if (window_.take_close_request()) closed_ = true;
}

bool SdlDisplay::enter_graphics(int width, int height, std::string& error) {
    if (!open_) {
        error = "the window is not open";
        return false;
    }
    // Checked before any member changes, so a refused size leaves the current mode as it was.
    if (width <= 0 || height <= 0) {
        error = "no picture of " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    graphics_ = true;
    graphics_width_ = width;
    graphics_height_ = height;
    window_.forget_frame();
    return true;
}

void SdlDisplay::refresh_graphics(const GraphicsFrame& frame) {
    if (!open_ || !graphics_) return;
    window_.present_frame(frame);
}

void SdlDisplay::leave_graphics() {
    graphics_ = false;
    text_valid_ = false; // the next refresh draws the text screen in full
}

void SdlDisplay::speaker(uint32_t hz) {
    speaker_.tone(hz);
}

bool SdlDisplay::closed_by_user() const {
    return closed_;
}

} // namespace host
