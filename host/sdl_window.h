// One SDL window that shows a picture stretched over all of it, and the
// keys and mouse it gets; and the PC speaker through SDL audio. The SDL
// display (host/sdl_display) and the terminal display's graphics window
// (host/terminal) both use it. SDL itself stays inside this unit and
// sdl_display.cpp.
//
// The picture is stretched over the whole window, in both directions on
// their own: nothing is letterboxed, so a point of the picture lands on the
// same fraction of the window (and of the screen, full screen) whatever the
// window's shape. A calibration target drawn in a corner is in that corner.
//
// SDL is set up without signal handlers of its own (host/restore_on_exit
// has them) and, unless SDL_VIDEODRIVER says otherwise, with only the video
// drivers whose display is there: x11 with DISPLAY, wayland with
// WAYLAND_DISPLAY, kmsdrm (the Linux console, no X) where allowed. SDL's
// stand-ins that show nothing (offscreen, dummy) are never chosen unless
// SDL_VIDEODRIVER names them, as the tests do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/settings.h"

namespace host {

// The SDL video drivers to try, as SDL_VIDEODRIVER takes them ("x11,kmsdrm");
// empty when there is none to try. `allow_kms`: the Linux console's own
// display may be taken.
std::string sdl_video_drivers(const Getenv& getenv, bool allow_kms);

// Whether the terminal on `fd` is a Linux virtual console.
bool is_linux_console(int fd);

// Whether SDL can show a window here (see above): its video is set up and
// shut down again. `driver` is set to the driver it found.
bool sdl_video_available(bool allow_kms, std::string& driver, std::string& error);

// The BIOS key word of an SDL key press (SDL_Keycode, SDL_Keymod) that does
// not type a character of its own: Esc, Enter, Tab, Backspace, the cursor
// and function keys, the keypad without Num Lock, Alt with a letter, digit,
// - or =, Ctrl with a letter. 0 for the rest, whose characters come as text.
uint16_t bios_key_for_sdl(int32_t keycode, uint16_t modifiers);

// The keys that typed text (UTF-8) gives, one per character: ASCII through
// the key table, other characters as their code page 437 code without a
// scan code; characters the PC lacks are left out.
std::vector<uint16_t> bios_keys_for_text(const char* utf8);

// The 24-bit colour of a 6-bit palette entry (red, green, blue 0-63): each
// value scaled to 0-255 with 63 as 255.
uint32_t palette_rgb(const uint8_t* rgb6);

// A graphics frame as 0xAARRGGBB pixels through its palette.
void frame_to_argb(const GraphicsFrame& frame, uint32_t* argb);

class SdlWindow {
  public:
    struct Options {
        std::string title = "ORVICAL";
        bool fullscreen = false;
        // The window's size when not full screen; 0: the picture size times
        // the largest whole factor that leaves a tenth of the screen free.
        int width = 0;
        int height = 0;
        int picture_width = 640;
        int picture_height = 400;
        bool allow_kms = true;
    };

    SdlWindow();
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Sets SDL's video up and opens the window. False with `error` saying
    // why when it cannot.
    bool open(const Options& options, std::string& error);
    void close();
    bool is_open() const;

    // Shows `argb` (width x height pixels) stretched over the window.
    void present(const uint32_t* argb, int width, int height);
    // Shows a graphics frame, unless it is the one shown already.
    void present_frame(const GraphicsFrame& frame);
    // The window was uncovered or resized since the last picture: it wants
    // the picture again.
    bool wants_redraw() const;
    void forget_frame(); // the next present_frame draws in any case

    // Takes the window's events: keys into `sink`; the mouse as pixels of a
    // mouse_width x mouse_height grid over the whole window, and the left
    // button. With `finger`, the pointer pressed with the left button is a
    // finger on the sink's touch screen at those pixels (pressed, dragged,
    // lifted) and no mouse.
    void take_events(InputSink& sink, int mouse_width, int mouse_height, bool finger = false);
    // Whether the user asked to close the window (its close button, the
    // window manager's close key) since the last call.
    bool take_close_request();

    // What the window shows, read back from its renderer as 0xAARRGGBB, at
    // the renderer's output size.
    bool read_back(std::vector<uint32_t>& argb, int& width, int& height) const;
    // The window's size.
    void size(int& width, int& height) const;
    // SDL's number of the window (0 while closed), which its events carry.
    uint32_t id() const;
    // The name of the video driver SDL runs on.
    std::string video_driver() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A square wave of 16-bit mono samples: half a period high, half low, with
// the phase kept across buffers so that a tone has no clicks between them.
// Silence at 0 Hz, and above half the sample rate (the PIT's highest notes
// cannot be sampled).
class SquareWave {
  public:
    static constexpr int16_t amplitude = 6000;
    explicit SquareWave(int sample_rate) : rate_(sample_rate) {}
    void set_hz(uint32_t hz) { hz_ = hz; }
    uint32_t hz() const { return hz_; }
    void fill(int16_t* out, size_t samples);

  private:
    int rate_;
    uint32_t hz_ = 0;
    uint64_t phase_ = 0; // 0 .. rate: a period is `rate` steps of `hz`
};

// The PC speaker through SDL audio: tone(hz) sounds a square wave until the
// next tone(0).
class SdlSpeaker {
  public:
    SdlSpeaker();
    ~SdlSpeaker();
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    // Opens the audio device (paused). False with `error` when there is none.
    bool open(std::string& error);
    void close();
    bool is_open() const;
    void tone(uint32_t hz);
    // The tone now sounding (0: silence), as the audio device plays it.
    uint32_t hz() const;
    int sample_rate() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace host
