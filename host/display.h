// Display and input backends: what presents the PC's text screen and where
// its keys and mouse come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

inline constexpr int text_rows = 25;
inline constexpr int text_cols = 80;

// A snapshot of what a display shows: 80 x 25 cells of (character, attribute)
// exactly as they lie in text video memory, and the hardware cursor.
struct TextScreen {
    const uint8_t* cells = nullptr; // 4000 bytes, row by row, two bytes a cell
    int cursor_row = 0;             // 0-based
    int cursor_col = 0;             // 0-based
    bool cursor_visible = false;
    // The cursor's shape as the BIOS keeps it: start and end scan line of
    // an 8-line cell (a display with taller cells scales them).
    uint8_t cursor_start = 6;
    uint8_t cursor_end = 7;
};

struct GraphicsFrame;

// Where decoded input goes. Keys are BIOS key words: scan code in the high
// byte, character code in the low byte (0 for extended keys). Mouse
// positions are in the mouse driver's text-mode pixels (8 x 8 per cell).
class InputSink {
  public:
    virtual ~InputSink() = default;
    virtual void key(uint16_t bios_key) = 0;
    virtual void mouse(int x_px, int y_px, bool left_down) = 0;
    // What the screen shows now (scripts wait for text on it).
    virtual TextScreen screen() const = 0;
    // The picture of the graphics mode the screen is in now (width 0 in a
    // text mode); the default is a screen that is never in one.
    virtual GraphicsFrame graphics_frame() const;
    // A touch screen lies in front of the display (a simulated sensor), so
    // that the pointer pressed on a graphics screen can be a finger on it.
    virtual bool touch_screen() const { return false; }
    // The finger on pixel (x, y) of the graphics picture (down), moved
    // there while down, or lifted (down false) there.
    virtual void touch(int /*x_px*/, int /*y_px*/, bool /*down*/) {}
    // How often the program has read the mouse so far, so that a scripted
    // press is held until the program has seen it.
    virtual uint64_t mouse_reads() const = 0;
    // Keys that are in the keyboard buffer, not yet taken by the program.
    virtual size_t keys_waiting() const = 0;
    // Ends the run with `message` on standard error and exit status 1 (a
    // script that cannot go on).
    [[noreturn]] virtual void fail(const std::string& message) = 0;
};

// The picture of a graphics mode: one palette index a pixel, row by row from
// the top, and the 256-entry palette the indices select from.
struct GraphicsFrame {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;  // width * height bytes
    const uint8_t* palette = nullptr; // 256 x (red, green, blue), 6 bits each
    // Moves on whenever a pixel or a palette entry changes, so a display can
    // skip presenting a frame it has already shown.
    uint64_t generation = 0;
};

class Display {
  public:
    virtual ~Display() = default;
    // Called the first time the program uses the video BIOS or video memory.
    // Returns false with `error` set when the display cannot be shown.
    virtual bool open(std::string& error) = 0;
    // Shows the screen; called often, so implementations draw only changes.
    virtual void refresh(const TextScreen& screen) = 0;
    // refresh() is called at most this often (and always before the PC
    // blocks to wait).
    virtual uint64_t refresh_interval_us() const { return 0; }
    // Puts the host's own screen back. Safe to call more than once.
    virtual void close() = 0;
    // True while the display occupies the terminal that standard output
    // writes to; the run-time then holds standard output back until close().
    virtual bool shares_stdout() const { return false; }
    // Descriptors to wait on for input (empty: none).
    virtual std::vector<int> input_fds() const { return {}; }
    // Reads what input is ready, without blocking, and hands it to `sink`.
    virtual void read_input(uint64_t now_us, InputSink& sink) = 0;
    // The earliest time at which read_input wants to be called again even
    // without new input (the lone-ESC time-out), or UINT64_MAX.
    virtual uint64_t next_input_deadline_us() const { return UINT64_MAX; }
    // A mouse is there to be reported (the mouse driver answers its reset).
    virtual bool has_mouse() const { return true; }
    // Graphics modes can be shown (a window, or a terminal with one beside it).
    virtual bool can_show_graphics() const { return false; }
    // A graphics mode of width x height pixels begins: from now on the
    // picture comes through refresh_graphics() instead of refresh(). Returns
    // false with `error` set when it cannot be shown after all. One mode may
    // follow another with no leave_graphics() between them.
    virtual bool enter_graphics(int /*width*/, int /*height*/, std::string& error) {
        error = "this display shows no graphics";
        return false;
    }
    // Shows the graphics picture; called as often as refresh() would be.
    virtual void refresh_graphics(const GraphicsFrame& /*frame*/) {}
    // Back to the text screen (the next refresh() shows it in full).
    virtual void leave_graphics() {}
    // The PC speaker: a square wave of `hz` from now on, or silence for 0.
    virtual void speaker(uint32_t /*hz*/) {}
    // True once every scripted or piped key has been handed over: nobody is
    // left to answer. Interactive displays always have a user.
    virtual bool input_exhausted() const { return false; }
    // The user closed the display's window: the run is to end at the
    // program's next wait, through the program's exit path.
    virtual bool closed_by_user() const { return false; }
};

} // namespace host
