// Text-mode display on the controlling terminal.
//
// The PC's 80 x 25 text screen is drawn at the top left of the terminal's
// alternate screen: characters through code page 437 as UTF-8, attributes as
// the 16 VGA colours in 24-bit SGR (at times with reverse video swapping
// them, where that is shorter). The blink bit (attribute bit 7) is not
// shown; the background takes bits 4-6, as on an adapter in blink mode.
// Keys and the mouse (SGR reports) are decoded by host::TermInput.
//
// Terminal modes are switched on in pairs and off in reverse order:
//   raw input (termios)     on construction ... close() or destruction
//   ESC [?1049h / ?1049l    alternate screen
//   ESC [?7l    / ?7h       auto-wrap off (a cell in the last column of the
//                           last row must not scroll)
//   ESC [?25l   / ?25h      cursor hidden (shown while the PC shows it)
//   ESC [?1000h / ?1000l    mouse button reports
//   ESC [?1002h / ?1002l    ... and motion while a button is held
//   ESC [?1006h / ?1006l    ... in SGR form
// Both are registered with host/restore_on_exit, whose signal handlers the
// display holds: a fatal signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT and the
// crash signals) restores the terminal, and every other setting the process
// changed, before the signal takes its course; SIGTSTP restores the terminal
// before the stop and SIGCONT sets it up again; SIGWINCH redraws the whole
// screen.
//
// Graphics modes go to a full-screen SDL window beside the terminal
// (host/sdl_window) where a display for one is reachable: an X or Wayland
// display named by DISPLAY or WAYLAND_DISPLAY, or the Linux console itself
// when the terminal is one (SDL's kmsdrm), or whatever SDL_VIDEODRIVER
// names. Whether one is reachable is found out once, when first asked. The
// window opens on enter_graphics and closes on leave_graphics; while it is
// open, its keys and mouse go into the same InputSink as the terminal's, and
// closing it is an Escape.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/display.h"
#include "host/restore_on_exit.h"
#include "host/sdl_window.h"
#include "host/term_input.h"

namespace host {

// What the renderer knows the terminal has set: the colours as sent, whether
// reverse video swaps them, and the cursor position; -1 where unknown.
struct TerminalPen {
    int fg = -1;
    int bg = -1;
    int reverse = -1;
    int row = -1;
    int col = -1;
};

// Turns the changes between two text screens into terminal output.
class TerminalRenderer {
  public:
    // The bytes that bring the terminal from what it shows to `screen`:
    // the changed cells grouped by colours, each colour sent once and only
    // the part (foreground, background, reverse video) that changes, with
    // the shortest cursor moves between them; then the cursor. Empty when
    // nothing changed.
    std::string render(const TextScreen& screen);
    // The terminal's content is unknown (cleared, resized): the next render
    // draws every cell and sets colours and cursor afresh.
    void invalidate();

    // The 24-bit colour of VGA palette entry 0-15.
    static uint32_t vga_rgb(int colour);

  private:
    static constexpr size_t cell_bytes = text_rows * text_cols * 2;
    std::array<uint8_t, cell_bytes> shadow_{};
    bool valid_ = false;
    TerminalPen pen_;
    int cursor_shown_ = -1; // -1 unknown, 0 hidden, 1 shown
};

class TerminalDisplay final : public Display {
  public:
    // Puts the terminal (in_fd and out_fd must be one) into raw input mode
    // at once, so that keys typed before open() wait unechoed, one by one.
    explicit TerminalDisplay(int in_fd = 0, int out_fd = 1);
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    bool open(std::string& error) override;
    void refresh(const TextScreen& screen) override;
    uint64_t refresh_interval_us() const override { return 15'000; }
    void close() override;
    bool shares_stdout() const override { return open_; }
    std::vector<int> input_fds() const override { return {in_fd_}; }
    void read_input(uint64_t now_us, InputSink& sink) override;
    uint64_t next_input_deadline_us() const override;
    bool has_mouse() const override { return true; }
    bool can_show_graphics() const override;
    bool enter_graphics(int width, int height, std::string& error) override;
    void refresh_graphics(const GraphicsFrame& frame) override;
    void leave_graphics() override;

    // The graphics window (for tests).
    const SdlWindow& graphics_window() const { return graphics_window_; }

  private:
    bool enter_raw();
    void write_all(const std::string& bytes) const;

    int in_fd_;
    int out_fd_;
    std::string setup_error_; // why the terminal cannot be used, if so
    bool owner_ = false;      // holds the process's terminal
    bool raw_ = false;
    bool open_ = false;
    RestoreSlot modes_slot_ = 0;  // raw input, while raw_
    RestoreSlot screen_slot_ = 0; // the modes of setup_sequence, while open_
    std::optional<SignalRestore> signals_;
    TerminalRenderer renderer_;
    TermInput input_;

    // -1 not yet known, 0 no, 1 yes.
    mutable int graphics_possible_ = -1;
    SdlWindow graphics_window_;
    int graphics_width_ = 0;
    int graphics_height_ = 0;
    uint64_t last_read_us_ = 0;
};

} // namespace host
