// The headless display: shows nothing, and takes its input from a script
// (host/script.h) or from a byte stream such as a pipe on standard input.
//
// Input is handed over the way a user types: a key only when the program has
// taken the previous one, so the keyboard buffer never overflows and every
// key reaches the screen that is up when it is typed. Everything is driven by
// the time and the sink passed to read_input, so a run on the virtual clock
// goes the same way every time.
//
// It touches no terminal, but holds the fatal-signal handlers of
// host/restore_on_exit, so that a headless run killed by a signal still puts
// its serial ports back.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/restore_on_exit.h"
#include "host/script.h"

namespace host {

// The screen as 25 lines of text, '\n' after each, trailing blanks dropped;
// characters are shown as their code page 437 glyphs in UTF-8.
std::string dump_screen(const TextScreen& screen);

class HeadlessDisplay final : public Display {
  public:
    // No input at all: exhausted from the start.
    HeadlessDisplay();
    // Runs `script`; its dump steps write to `log`.
    explicit HeadlessDisplay(Script script, std::ostream& log);
    explicit HeadlessDisplay(Script script);
    // Keys from the bytes read from `fd` until end of file. With
    // `block_for_input` an empty stream is waited for in read_input, so that
    // a virtual-clock run sees piped keys as if they had all been there from
    // the start.
    HeadlessDisplay(int fd, bool block_for_input);

    bool open(std::string& error) override;
    void refresh(const TextScreen& screen) override;
    void close() override {}
    std::vector<int> input_fds() const override;
    void read_input(uint64_t now_us, InputSink& sink) override;
    uint64_t next_input_deadline_us() const override;
    bool has_mouse() const override { return true; }
    bool input_exhausted() const override;
    bool can_show_graphics() const override { return true; }
    bool enter_graphics(int width, int height, std::string& error) override;
    void refresh_graphics(const GraphicsFrame& frame) override;
    void leave_graphics() override { in_graphics_ = false; }

    // The screen as last refreshed (all blank before the first refresh).
    std::string dump() const;
    const uint8_t* cells() const { return cells_.data(); }

    // Graphics: whether a graphics mode is shown now, how many were entered
    // so far, and the latest picture refreshed (kept after leaving).
    bool in_graphics() const { return in_graphics_; }
    int graphics_entries() const { return graphics_entries_; }
    int frame_width() const { return frame_width_; }
    int frame_height() const { return frame_height_; }
    const std::vector<uint8_t>& frame_pixels() const { return frame_pixels_; }
    const std::vector<uint8_t>& frame_palette() const { return frame_palette_; }
    // Writes the latest picture as a PNG; false with `error` set when there
    // is none or the file cannot be written.
    bool write_png(const std::string& path, std::string& error) const;

  private:
    // Where the current step stands; reset when the next step begins.
    enum class Phase { start, running, pressed, released };

    void run_script(uint64_t now_us, InputSink& sink);
    // Takes the current step as far as it can go; true when it is done.
    bool step(const ScriptStep& s, uint64_t now_us, InputSink& sink);
    void read_stream(InputSink& sink);
    void fill_from_fd(bool block);

    Script script_;
    size_t next_step_ = 0;
    Phase phase_ = Phase::start;
    size_t next_key_ = 0;        // keys: the next key of the step
    uint64_t until_us_ = 0;      // wait: time-out; sleep: end
    uint64_t mouse_mark_ = 0;    // click: the program's mouse reads at press/release
    uint64_t start_us_ = 0;      // touch: the finger went down
    uint64_t last_touch_us_ = 0; // touch: the finger was last placed
    static constexpr uint64_t touch_step_us = 10'000;
    std::ostream* log_ = nullptr;

    int fd_ = -1;
    bool block_for_input_ = false;
    bool eof_ = true;
    bool after_cr_ = false; // a LF right after a CR is one Enter, not two
    std::deque<uint16_t> pending_keys_;

    std::vector<uint8_t> cells_;
    bool in_graphics_ = false;
    int graphics_entries_ = 0;
    int frame_width_ = 0;
    int frame_height_ = 0;
    uint64_t frame_generation_ = 0;
    std::vector<uint8_t> frame_pixels_;
    std::vector<uint8_t> frame_palette_;
    SignalRestore signals_;
};

} // namespace host
