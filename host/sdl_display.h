// The display in an SDL window (or full screen): the text screen drawn with
// the 8 x 16 glyphs of the console font (host/console_font) in the 16 VGA
// colours, with blinking characters and the hardware cursor as the BIOS
// sets them; graphics modes from the frame and its palette; keys, mouse and
// the speaker through SDL.
//
// The text screen is a picture of 640 x 400 pixels (80 x 25 cells of
// 8 x 16), a graphics mode one of its own size; either is stretched over
// the whole window (host/sdl_window). The mouse driver gets 8 x 8 pixels a
// cell of the 80 x 25 grid over the window in text mode, and the frame's
// pixels in a graphics mode.
//
// Blinking follows a VGA at 70 frames a second: characters with attribute
// bit 7 are shown for 16 frames and hidden for 16, the cursor for 8 and 8.
//
// SDL has no descriptor the machine could wait on, so the display asks to
// be read every 10 ms (next_input_deadline_us): a key is never later than
// that, and an idle program wakes 100 times a second for a look at SDL's
// queue and a compare of the screen.
//
// Closing the window ends the run at the program's next wait, through its
// exit path (closed_by_user), with the host put back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/console_font.h"
#include "host/display.h"
#include "host/restore_on_exit.h"
#include "host/sdl_window.h"

namespace host {

inline constexpr int text_picture_width = text_cols * ConsoleFont::width;   // 640
inline constexpr int text_picture_height = text_rows * ConsoleFont::height; // 400

// The scan lines (0-15) of an 8 x 16 cell that the cursor covers, from the
// start and end lines the BIOS keeps (given, as programs give them, for an
// 8-line cell): scaled to the 16-line cell as a VGA BIOS emulates them.
// False when the shape shows no cursor.
bool cursor_lines(uint8_t start, uint8_t end, int& first, int& last);

// Draws `screen` as 640 x 400 pixels of 0xAARRGGBB into `argb`.
// `blink_shown`: characters with the blink bit show now; `cursor_shown`: the
// cursor (where the screen shows one) is in its visible half-period.
void render_text_screen(const TextScreen& screen, const ConsoleFont& font, bool blink_shown,
                        bool cursor_shown, uint32_t* argb);

class SdlDisplay final : public Display {
  public:
    struct Options {
        bool fullscreen = false;
        std::string font_path = default_console_font_path;
        bool sound = true;
    };
    SdlDisplay();
    explicit SdlDisplay(Options options);
    ~SdlDisplay() override;

    bool open(std::string& error) override;
    void refresh(const TextScreen& screen) override;
    uint64_t refresh_interval_us() const override { return 15'000; }
    void close() override;
    void read_input(uint64_t now_us, InputSink& sink) override;
    uint64_t next_input_deadline_us() const override { return last_read_us_ + poll_interval_us; }
    bool has_mouse() const override { return true; }
    bool can_show_graphics() const override { return true; }
    bool enter_graphics(int width, int height, std::string& error) override;
    void refresh_graphics(const GraphicsFrame& frame) override;
    void leave_graphics() override;
    void speaker(uint32_t hz) override;
    bool closed_by_user() const override;

    static constexpr uint64_t poll_interval_us = 10'000;

    // For tests and screenshots: what the window shows.
    const SdlWindow& window() const { return window_; }
    const SdlSpeaker& sound() const { return speaker_; }
    const ConsoleFont& font() const { return font_; }
    bool in_graphics() const { return graphics_; }
    // Why there is no sound, when there is none.
    const std::string& sound_error() const { return sound_error_; }

  private:
    Options options_;
    ConsoleFont font_;
    SdlWindow window_;
    SdlSpeaker speaker_;
    std::string sound_error_;
    SignalRestore signals_;
    bool open_ = false;
    bool graphics_ = false;
    bool closed_ = false;
    int graphics_width_ = 0;
    int graphics_height_ = 0;
    uint64_t last_read_us_ = 0;

    // What the window shows of the text screen.
    std::array<uint8_t, text_rows * text_cols * 2> shown_cells_{};
    TextScreen shown_screen_{};
    bool shown_blink_ = false;
    bool shown_cursor_phase_ = false;
    bool text_valid_ = false;
    std::vector<uint32_t> pixels_;
};

} // namespace host
