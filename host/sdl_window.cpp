/*
 * Opens a window through SDL, stretches pictures over it, turns SDL's events into BIOS key words
 * and pointer reports, and plays a square wave on the audio device. A graphics frame goes through
 * its palette into ARGB pixels, then into a streaming texture that the renderer draws. Taking
 * events also notes exposure and close requests as flags, which the caller reads afterwards and
 * answers by presenting again or closing. Window and speaker each hold their own count on an SDL
 * subsystem and give it back on closing, so either can go first. The tone is shared with SDL's
 * audio thread and is touched under the device lock while the device is open.
 */
#include "host/sdl_window.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <linux/kd.h>
#include <sys/ioctl.h>

#include "host/bios_keys.h"
#include "host/cp437.h"

namespace host {

namespace {

// Once no part of SDL is in use any more, SDL lets go of everything else it
// set up on the way (its D-Bus connection, loaded libraries).
void quit_subsystem(Uint32 which) {
    // SDL counts the users of each subsystem, so this takes one count away. SDL_Quit ignores those
    // counts and would pull the video from under an open window, hence the test that nothing is
    // left.
    SDL_QuitSubSystem(which);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// Sets up SDL's video for one user (a window); SDL counts them.
bool start_video(bool allow_kms, std::string& error) {
    // Signals are host/restore_on_exit's: SDL must not turn SIGINT and
    // SIGTERM into a quit event the program would never read.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A window's close request comes once, as its own window event, not
    // again as a quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    Getenv getenv = [](const char* name) { return std::getenv(name); };
    std::string drivers = sdl_video_drivers(getenv, allow_kms);
    if (drivers.empty()) {
        error = "there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY "
                "is set, and this is not the Linux console)";
        return false;
    }
    // SDL reads SDL_VIDEODRIVER by itself, so the hint is needed just when the user made no
    // choice.
    if (!setting_value(getenv, "SDL_VIDEODRIVER"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL cannot show a window (video drivers ") + drivers +
                "): " + SDL_GetError();
        if (drivers == "kmsdrm")
            error += "; DISPLAY and WAYLAND_DISPLAY name no X or Wayland display either";
        return false;
    }
    return true;
}

// Pairs an SDL keycode with the BIOS key word it gives, for the two lookup tables below.
struct NamedKey {
    SDL_Keycode sym;
    uint16_t key;
};

// Searched without regard to modifiers: Ctrl with Left gives the same word as Left alone.
constexpr NamedKey named_keys[] = {
    {SDLK_ESCAPE, bios_key::escape},  {SDLK_RETURN, bios_key::enter},
    {SDLK_KP_ENTER, bios_key::enter}, {SDLK_BACKSPACE, bios_key::backspace},
    {SDLK_UP, bios_key::up},          {SDLK_DOWN, bios_key::down},
    {SDLK_LEFT, bios_key::left},      {SDLK_RIGHT, bios_key::right},
    {SDLK_HOME, bios_key::home},      {SDLK_END, bios_key::end},
    {SDLK_PAGEUP, bios_key::page_up}, {SDLK_PAGEDOWN, bios_key::page_down},
    {SDLK_INSERT, bios_key::insert},  {SDLK_DELETE, bios_key::del},
    {SDLK_F1, bios_key::f1},          {SDLK_F2, bios_key::f2},
    {SDLK_F3, bios_key::f3},          {SDLK_F4, bios_key::f4},
    {SDLK_F5, bios_key::f5},          {SDLK_F6, bios_key::f6},
    {SDLK_F7, bios_key::f7},          {SDLK_F8, bios_key::f8},
    {SDLK_F9, bios_key::f9},          {SDLK_F10, bios_key::f10},
    {SDLK_F11, bios_key::f11},        {SDLK_F12, bios_key::f12},
};

// The keypad's second meaning, with Num Lock off.
constexpr NamedKey keypad_keys[] = {
    {SDLK_KP_8, bios_key::up},      {SDLK_KP_2, bios_key::down},
    {SDLK_KP_4, bios_key::left},    {SDLK_KP_6, bios_key::right},
    {SDLK_KP_7, bios_key::home},    {SDLK_KP_1, bios_key::end},
    {SDLK_KP_9, bios_key::page_up}, {SDLK_KP_3, bios_key::page_down},
    {SDLK_KP_0, bios_key::insert},  {SDLK_KP_PERIOD, bios_key::del},
};

// Decodes one character from `s` into `cp` and returns the bytes used, at least 1, so a loop over
// the text always moves on. Bytes E2 82 AC: the lead gives length 3 and the bits 2, then 2 << 6 |
// 2 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC, the euro sign.
size_t utf8_next(const char* s, char32_t& cp) {
    auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    uint8_t lead = b(0);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    // A continuation byte without a lead, or a lead of F8 and above: one byte is skipped and
    // stands as U+FFFD.
    if (length == 0) {
        cp = 0xFFFD;
        return 1;
    }
    // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        // The byte that breaks the sequence is not consumed, so it is decoded next as a start of
        // its own. The closing NUL fails this test too, which keeps a cut-off sequence from
        // reading past the end of the string.
        if ((b(i) & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return i;
        }
        cp = cp << 6 | (b(i) & 0x3F);
    }
    return length;
}

// The pixel of a grid of `to` over `from` window pixels that holds the
// middle of window pixel `value`.
int scaled(int value, int from, int to) {
    // `to` must be at least 1, or the bounds of the clamp below would be reversed.
    if (from <= 0) return 0;
    // Doubling both sides keeps the half pixel in whole numbers. Window pixel 3 of 1280 on a grid
    // of 640: 7 * 640 / 2560 = 1. The 64-bit product cannot overflow, and the clamp puts a pointer
    // dragged outside the window on the nearest edge.
    long long v = (2LL * value + 1) * to / (2LL * from);
    return static_cast<int>(std::clamp<long long>(v, 0, to - 1));
}

} // namespace

std::string sdl_video_drivers(const Getenv& getenv, bool allow_kms) {
    if (const char* chosen = setting_value(getenv, "SDL_VIDEODRIVER")) return chosen;
    std::string drivers;
    auto add = [&](const char* d) {
        if (!drivers.empty()) drivers += ',';
        drivers += d;
    };
    // SDL tries the names from left to right, so X comes before Wayland and the bare console comes
    // last.
    if (setting_value(getenv, "DISPLAY")) add("x11");
    if (setting_value(getenv, "WAYLAND_DISPLAY")) add("wayland");
    if (allow_kms) add("kmsdrm");
    return drivers;
}

bool is_linux_console(int fd) {
    int mode = 0;
    // KDGETMODE is a request of the virtual console driver; a pseudo-terminal, a serial line or a
    // pipe fails it. The mode itself is of no interest.
    return ioctl(fd, KDGETMODE, &mode) == 0;
}

bool sdl_video_available(bool allow_kms, std::string& driver, std::string& error) {
    if (!start_video(allow_kms, error)) return false;
    const char* d = SDL_GetCurrentVideoDriver();
    // The name is copied while video is still up, since the driver it belongs to may be gone after
    // the next line.
    driver = d ? d : "";
    quit_subsystem(SDL_INIT_VIDEO);
    return true;
}

// The order of the tests decides: Tab and the named keys first, then the keypad, then Alt before
// Ctrl, so Ctrl+Alt with a letter counts as Alt. A 0 tells take_events to wait for the text event
// instead.
uint16_t bios_key_for_sdl(int32_t keycode, uint16_t modifiers) {
    const bool alt = modifiers & KMOD_ALT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;
    if (keycode == SDLK_TAB) return shift ? bios_key::shift_tab : bios_key::tab;
    for (const NamedKey& k : named_keys)
        if (k.sym == keycode) return k.key;
    // With Num Lock on, the keypad's keycodes match nothing here or below, and its digits arrive
    // as text.
    if (!(modifiers & KMOD_NUM))
        for (const NamedKey& k : keypad_keys)
            if (k.sym == keycode) return k.key;
    // SDL names the keys that type characters by their unshifted ASCII.
    if (keycode > 0 && keycode < 0x80) {
        char c = static_cast<char>(keycode);
        if (alt) return bios_alt_key(c);
        // Ctrl with a letter is the control character of that letter: Ctrl+C is 'c' - 'a' + 1 = 3.
        if (ctrl && c >= 'a' && c <= 'z')
            return bios_key_for_char(static_cast<uint8_t>(c - 'a' + 1));
    }
    return 0;
}

std::vector<uint16_t> bios_keys_for_text(const char* utf8) {
    std::vector<uint16_t> keys;
    for (const char* p = utf8; *p;) {
        char32_t cp = 0;
        p += utf8_next(p, cp);
        if (cp < 0x80) {
            // A character for which the key table has no key gives 0 and is left out, since 0
            // means no key.
            if (uint16_t k = bios_key_for_char(static_cast<uint8_t>(cp))) keys.push_back(k);
        } else if (int code = unicode_to_cp437(cp); code > 0) {
            keys.push_back(static_cast<uint16_t>(code));
        }
    }
    return keys;
}

uint32_t palette_rgb(const uint8_t* rgb6) {
    // The top two bits are repeated at the bottom, so the range is filled at both ends: 63 gives
    // 252 | 3 = 255, 32 gives 128 | 2 = 130, and 0 stays 0. Bits above the sixth are ignored.
    auto c = [](uint8_t v) { return uint32_t((v & 0x3F) << 2 | (v & 0x3F) >> 4); };
    return c(rgb6[0]) << 16 | c(rgb6[1]) << 8 | c(rgb6[2]);
}

// The palette is converted once into a table, which leaves one lookup per pixel. `frame.palette`
// must hold 256 entries of three bytes, and `argb` must have room for width x height pixels.
void frame_to_argb(const GraphicsFrame& frame, uint32_t* argb) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | palette_rgb(frame.palette + 3 * i);
    size_t n = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    for (size_t i = 0; i < n; ++i)
        argb[i] = colours[frame.pixels[i]];
}

// --- SdlWindow -------------------------------------------------------------

struct SdlWindow::Impl {
    // True while this window holds a count on SDL's video. It is kept apart from `window` so that
    // close() gives the count back even when creating the window failed.
    bool video = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The size of `texture`, 0 x 0 without one. present() compares it to see whether the texture
    // can be used again.
    int texture_w = 0, texture_h = 0;
    // Set by open() and by window events, cleared once present() has shown a picture.
    bool redraw = false;
    bool close_requested = false;
    bool left = false;
    int mouse_x = 0, mouse_y = 0; // window coordinates of the last report
    // A key taken from its key press (Alt or Ctrl with a letter) types no
    // text as well; the text event that follows it is dropped.
    bool drop_text = false;
    // The last graphics frame as ARGB, kept so that an exposed window can be redrawn without
    // converting it again.
    std::vector<uint32_t> frame_pixels;
    uint64_t frame_generation = 0;
    // False means that `frame_generation` says nothing about what the window shows, and the next
    // frame is converted and drawn.
    bool frame_shown = false;

    // Fills the back buffer without showing it. The null rectangles stretch the whole texture over
    // the whole output; without a texture the result is black.
    void draw() const {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (texture) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    }
};

SdlWindow::SdlWindow() : impl_(std::make_unique<Impl>()) {}

SdlWindow::~SdlWindow() {
    close();
}

bool SdlWindow::open(const Options& options, std::string& error) {
    // A second open() keeps the window as it is and ignores the new options.
    if (is_open()) return true;
    Impl& w = *impl_;
    if (!start_video(options.allow_kms, error)) return false;
    // From here on, close() undoes whatever part of the opening has succeeded.
    w.video = true;
    int width = options.width, height = options.height;
    if (width <= 0 || height <= 0) {
        SDL_Rect bounds{0, 0, options.picture_width, options.picture_height};
        // Usable bounds leave out panels and docks. If neither call can tell, the bounds stay at
        // the picture's size and the factor below becomes 1.
        if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) SDL_GetDisplayBounds(0, &bounds);
        // On a 1920 x 1080 screen with a 640 x 400 picture: 1728 / 640 = 2 and 972 / 400 = 2, so
        // the window is 1280 x 800. The lower limit of 1 lets a picture too big for the screen
        // open at its own size. The picture's sides must not be 0.
        int factor = std::max(1, std::min(bounds.w * 9 / 10 / options.picture_width,
                                          bounds.h * 9 / 10 / options.picture_height));
        width = options.picture_width * factor;
        height = options.picture_height * factor;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    // This kind of full screen keeps the desktop's video mode, so width and height matter only for
    // a window.
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.window || !w.renderer) {
        // The message is fetched before close(), whose own SDL calls could replace it.
        error = std::string("SDL cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    // Typed characters reach take_events as SDL_TEXTINPUT, which SDL sends only while text input
    // is on.
    SDL_StartTextInput();
    w.close_requested = false;
    w.redraw = true;
    w.frame_shown = false;
    return true;
}

// Goes from the inside out: destroying a renderer also frees its textures, so the texture must go
// first. Each part is tested, which lets a half-finished open() and the destructor use this, also
// twice. A close request survives here; open() clears it.
void SdlWindow::close() {
    Impl& w = *impl_;
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    w.texture = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
    w.texture_w = w.texture_h = 0;
    // A button held down while the window closes must not count as pressed in the next one.
    w.left = false;
    w.drop_text = false;
    if (w.video) {
        quit_subsystem(SDL_INIT_VIDEO);
        w.video = false;
    }
}

bool SdlWindow::is_open() const {
    return impl_->window != nullptr;
}

void SdlWindow::present(const uint32_t* argb, int width, int height) {
    Impl& w = *impl_;
    if (!w.renderer || width <= 0 || height <= 0) return;
    // A streaming texture is reused as long as the picture keeps its size; a change of mode makes
    // a new one.
    if (!w.texture || w.texture_w != width || w.texture_h != height) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, width, height);
        // After a failure the size goes to 0 and `redraw` stays as it was, so the next call tries
        // again.
        w.texture_w = w.texture ? width : 0;
        w.texture_h = w.texture ? height : 0;
        if (!w.texture) return;
    }
    // The pitch is in bytes: four a pixel, with no gap between rows.
    SDL_UpdateTexture(w.texture, nullptr, argb, width * 4);
    w.draw();
    SDL_RenderPresent(w.renderer);
    w.redraw = false;
}

void SdlWindow::present_frame(const GraphicsFrame& frame) {
    Impl& w = *impl_;
    if (!frame.pixels || !frame.palette || frame.width <= 0 || frame.height <= 0) return;
    // The texture's size is part of the test because present() may have failed to make one or have
    // been given a picture of another size. Then the frame is drawn again although its generation
    // is unchanged.
    bool same = w.frame_shown && w.frame_generation == frame.generation &&
                w.texture_w == frame.width && w.texture_h == frame.height;
    if (same && !w.redraw) return;
    if (!same) {
        w.frame_pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
        frame_to_argb(frame, w.frame_pixels.data());
    }
    // For an unchanged frame that only needs redrawing, these are the pixels of the earlier
    // conversion.
    present(w.frame_pixels.data(), frame.width, frame.height);
    w.frame_generation = frame.generation;
    w.frame_shown = true;
}

bool SdlWindow::wants_redraw() const {
    return impl_->redraw;
}

// Needed after present() has shown another picture of the same size: present() leaves
// `frame_shown` alone, so an unchanged frame would otherwise be taken as still on the screen.
void SdlWindow::forget_frame() {
    impl_->frame_shown = false;
}

// Empties SDL's queue, which serves the whole process: events that carry another window's number
// are dropped here.
void SdlWindow::take_events(InputSink& sink, int mouse_width, int mouse_height, bool finger) {
    Impl& w = *impl_;
    if (!w.window) return;
    const Uint32 id = SDL_GetWindowID(w.window);
    // `lifted`: the left button has just come up.
    auto report_mouse = [&](int x, int y, bool lifted = false) {
        w.mouse_x = x;
        w.mouse_y = y;
        int ww = 1, wh = 1;
        SDL_GetWindowSize(w.window, &ww, &wh);
        // Events and SDL_GetWindowSize use the same window coordinates, so the share of the window
        // is right at any size.
        const int px = scaled(x, ww, mouse_width), py = scaled(y, wh, mouse_height);
        if (!finger) {
            // A mouse is reported on each move, pressed or not. A finger exists only while
            // pressed, so moves without the button are left out, and `lifted` lets the one report
            // of its release through.
            sink.mouse(px, py, w.left);
        } else if (w.left || lifted) {
            sink.touch(px, py, w.left);
        }
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            w.close_requested = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != id) break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) w.close_requested = true;
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESTORED)
                w.redraw = true;
            break;
        case SDL_KEYDOWN: {
            if (e.key.windowID != id) break;
            uint16_t key = bios_key_for_sdl(e.key.keysym.sym, e.key.keysym.mod);
            // Alt+X is sent as a key here, and the "x" that may follow as text is not to be typed
            // as well. Each key press sets this anew, so a mark for text that never came does not
            // swallow a later character.
            w.drop_text = key != 0 && (e.key.keysym.mod & (KMOD_ALT | KMOD_CTRL));
            if (key != 0) sink.key(key);
            break;
        }
        case SDL_TEXTINPUT:
            if (e.text.windowID != id) break;
            if (w.drop_text) {
                w.drop_text = false;
                break;
            }
            for (uint16_t key : bios_keys_for_text(e.text.text))
                sink.key(key);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.windowID != id) break;
            report_mouse(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
            // Set before the report, which passes on the new state of the button.
            w.left = e.type == SDL_MOUSEBUTTONDOWN;
            report_mouse(e.button.x, e.button.y, !w.left);
            break;
        default:
            break;
        }
    }
}

bool SdlWindow::take_close_request() {
    bool asked = impl_->close_requested;
    // Reading the request clears it, so one click on the close button is answered once.
    impl_->close_requested = false;
    return asked;
}

bool SdlWindow::read_back(std::vector<uint32_t>& argb, int& width, int& height) const {
    const Impl& w = *impl_;
    if (!w.renderer || SDL_GetRendererOutputSize(w.renderer, &width, &height) != 0) return false;
    // The back buffer's content is undefined after SDL_RenderPresent, so the picture is drawn anew
    // before it is read. Nothing is presented, and the window does not change.
    w.draw();
    argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                                width * 4) == 0;
}

void SdlWindow::size(int& width, int& height) const {
    width = height = 0;
    if (impl_->window) SDL_GetWindowSize(impl_->window, &width, &height);
}

uint32_t SdlWindow::id() const {
    return impl_->window ? SDL_GetWindowID(impl_->window) : 0;
}

std::string SdlWindow::video_driver() const {
    // Another user may have SDL's video running, so a closed window answers with an empty name
    // rather than with that driver's.
    const char* d = impl_->video ? SDL_GetCurrentVideoDriver() : nullptr;
    return d ? d : "";
}

// --- the speaker -----------------------------------------------------------

void SquareWave::fill(int16_t* out, size_t samples) {
    const uint64_t rate = static_cast<uint64_t>(rate_);
    // Up to half the rate, one step is less than a whole period, which is why a single subtraction
    // below is enough. The 64-bit product keeps a huge `hz_` from wrapping round into the valid
    // range.
    if (hz_ == 0 || rate == 0 || uint64_t{hz_} * 2 > rate) {
        std::fill(out, out + samples, int16_t{0});
        return;
    }
    for (size_t i = 0; i < samples; ++i) {
        // At 48000 samples a second and 1000 Hz, `phase_` runs 0, 1000, 2000 and so on: 24 samples
        // high, 24 low.
        out[i] = phase_ * 2 < rate ? amplitude : static_cast<int16_t>(-amplitude);
        phase_ += hz_;
        // The remainder is carried over, so a pitch that does not divide the rate is still right
        // on average.
        if (phase_ >= rate) phase_ -= rate;
    }
}

struct SdlSpeaker::Impl {
    // SDL numbers opened devices from 2 up, so 0 can stand for none.
    SDL_AudioDeviceID device = 0;
    bool audio = false;
    SquareWave wave{48000};
    int rate = 48000;

    // Runs on SDL's audio thread with the device locked. The division by 2 turns bytes into
    // samples, which holds because open() insists on 16-bit mono.
    static void callback(void* self, Uint8* stream, int bytes) {
        auto* s = static_cast<Impl*>(self);
        s->wave.fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / 2);
    }
};

SdlSpeaker::SdlSpeaker() : impl_(std::make_unique<Impl>()) {}

SdlSpeaker::~SdlSpeaker() {
    close();
}

bool SdlSpeaker::open(std::string& error) {
    Impl& s = *impl_;
    if (s.device != 0) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no sound: ") + SDL_GetError();
        return false;
    }
    s.audio = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512; // about 10 ms: a beep starts and ends in time
    want.callback = &Impl::callback;
    want.userdata = &s;
    // Only the frequency may differ from what was asked; SDL converts format and channels itself
    // if the device wants others.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (s.device == 0) {
        error = std::string("no sound: ") + SDL_GetError();
        close();
        return false;
    }
    s.rate = have.freq;
    // No lock is needed, as a newly opened device is paused and its callback does not touch the
    // wave yet. The new wave is silent and has the device's real rate, without which tones would
    // be off pitch.
    s.wave = SquareWave(have.freq);
    return true;
}

void SdlSpeaker::close() {
    Impl& s = *impl_;
    // SDL waits for a running callback before this returns, so the Impl it was given can be freed
    // afterwards.
    if (s.device != 0) SDL_CloseAudioDevice(s.device);
    s.device = 0;
    if (s.audio) quit_subsystem(SDL_INIT_AUDIO);
    s.audio = false;
}

bool SdlSpeaker::is_open() const {
    return impl_->device != 0;
}

void SdlSpeaker::tone(uint32_t hz) {
    Impl& s = *impl_;
    if (s.device == 0) return;
    // The callback reads the frequency on another thread. The phase is left alone, so a change of
    // pitch goes on from the same point of the wave.
    SDL_LockAudioDevice(s.device);
    s.wave.set_hz(hz);
    SDL_UnlockAudioDevice(s.device);
    // Paused while silent, so that an idle program costs the audio thread
    // nothing but silence.
    SDL_PauseAudioDevice(s.device, hz == 0 ? 1 : 0);
}

uint32_t SdlSpeaker::hz() const {
    const Impl& s = *impl_;
    if (s.device == 0) return 0;
    SDL_LockAudioDevice(s.device);
    uint32_t hz = s.wave.hz();
    SDL_UnlockAudioDevice(s.device);
    return hz;
}

int SdlSpeaker::sample_rate() const {
    // 48000 until a device has been opened, then that device's rate, also after close().
    return impl_->rate;
}

} // namespace host
