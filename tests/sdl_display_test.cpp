// The SDL display on SDL's offscreen video driver with the software
// renderer (no X server needed): what the window shows is read back from
// the renderer and compared with the console font's glyphs and the frame's
// pixels; input comes as SDL events pushed into SDL's queue; tones go to
// SDL's disk audio driver, which writes the samples to a file.
#include "host/sdl_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/bios_keys.h"
#include "host/terminal.h"
#include "tests/support/picture_cells.h"
#include "tests/support/recording_sink.h"

namespace {

using host::ConsoleFont;
using host::SdlDisplay;
using host::TextScreen;
using test::Picture;

struct Screen {
    std::array<uint8_t, 4000> cells{};
    TextScreen view{};

    Screen() {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
        view.cells = cells.data();
    }
    void put(int row, int col, uint8_t ch, uint8_t attr) {
        cells[(row * 80 + col) * 2] = ch;
        cells[(row * 80 + col) * 2 + 1] = attr;
    }
    uint8_t ch(int row, int col) const { return cells[(row * 80 + col) * 2]; }
    uint8_t attr(int row, int col) const { return cells[(row * 80 + col) * 2 + 1]; }
};

uint32_t vga(int colour) {
    return host::TerminalRenderer::vga_rgb(colour);
}

using Sink = test::RecordingSink;

class Offscreen : public testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // All in software: no GL library loaded (and leaking) behind the window.
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    Picture shown(const SdlDisplay& d) {
        Picture p;
        EXPECT_TRUE(d.window().read_back(p.argb, p.width, p.height));
        return p;
    }
    SDL_Window* window_of(const SdlDisplay& d) { return SDL_GetWindowFromID(d.window().id()); }
    // Resizes the window as a user would; the display hears of it through
    // its events.
    void resize(SdlDisplay& d, int w, int h) {
        SDL_SetWindowSize(window_of(d), w, h);
        Sink sink;
        d.read_input(0, sink);
    }
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void push_key(const SdlDisplay& d, SDL_Keycode sym, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = d.window().id();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        push(e);
    }
    void push_text(const SdlDisplay& d, const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = d.window().id();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        push(e);
    }
    void push_button(const SdlDisplay& d, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = d.window().id();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
};

// Every cell of a screen of all 256 characters in all 128 colour pairs.
Screen all_glyphs() {
    Screen s;
    for (int i = 0; i < 2000; ++i)
        s.put(i / 80, i % 80, uint8_t(i), uint8_t((i * 7 + i / 256) & 0x7F));
    return s;
}

std::string first_difference(const Picture& p, const ConsoleFont& font, const Screen& s) {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            uint8_t a = s.attr(row, col);
            std::string d = test::cell_difference(p, font, row, col, s.ch(row, col), vga(a & 0x0F),
                                                  vga((a >> 4) & 0x07));
            if (!d.empty()) return d;
        }
    return "";
}

TEST_F(Offscreen, TextCellsAreTheFontsGlyphsInVgaColoursOverTheWholeWindow) {
    SdlDisplay d;
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    EXPECT_EQ(d.window().video_driver(), "offscreen");
    Screen s = all_glyphs();
    d.refresh(s.view);
    Picture p = shown(d);
    // The offscreen screen is 1024 x 768: the window is the text picture
    // at the largest whole factor that leaves a tenth free, 1.
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 400);
    EXPECT_EQ(first_difference(p, d.font(), s), "");

    // Any shape of window: the screen is stretched over all of it, each
    // direction on its own.
    for (auto [w, h] : {std::pair{1280, 800}, {1000, 500}, {700, 900}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        resize(d, w, h);
        d.refresh(s.view);
        p = shown(d);
        ASSERT_EQ(p.width, w);
        ASSERT_EQ(p.height, h);
        EXPECT_EQ(first_difference(p, d.font(), s), "");
    }

    // A changed cell is drawn.
    s.put(12, 40, 'Z', 0x4E);
    d.refresh(s.view);
    EXPECT_EQ(test::cell_difference(shown(d), d.font(), 12, 40, 'Z', vga(0x0E), vga(0x04)), "");
}

TEST(SdlText, CursorShapeAsAVgaBiosScalesIt) {
    struct Case {
        uint8_t start, end;
        bool shown;
        int first, last;
    };
    const Case cases[] = {
        {6, 7, true, 14, 15},   // the BIOS's underline
        {0, 7, true, 0, 15},    // a block
        {4, 7, true, 9, 15},    // the lower half
        {13, 14, true, 13, 14}, // lines of a 16-line cell as they are
        {0x20, 7, false, 0, 0}, // hidden by bit 5
        {7, 6, false, 0, 0},    // start after end
        {10, 31, true, 10, 15}, // clipped to the cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
        int first = -1, last = -1;
        EXPECT_EQ(host::cursor_lines(c.start, c.end, first, last), c.shown);
        if (c.shown) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
}

TEST(SdlText, BlinkingCharactersAndTheCursorTakeTurns) {
    ConsoleFont font;
    std::string error;
    ASSERT_TRUE(host::load_console_font(host::default_console_font_path, font, error)) << error;
    Screen s;
    s.put(2, 3, 'B', 0x9E); // blinking yellow on blue
    s.put(5, 10, 'C', 0x1F);
    s.view.cursor_visible = true;
    s.view.cursor_row = 5;
    s.view.cursor_col = 10;
    s.view.cursor_start = 6;
    s.view.cursor_end = 7;
    std::vector<uint32_t> px(640 * 400);
    Picture p;
    p.width = 640;
    p.height = 400;
    for (bool blink : {true, false})
        for (bool cursor : {true, false}) {
            SCOPED_TRACE(std::string(blink ? "blink on" : "blink off") +
                         (cursor ? ", cursor on" : ", cursor off"));
            host::render_text_screen(s.view, font, blink, cursor, px.data());
            p.argb = px;
            for (auto& v : p.argb)
                v &= 0xFFFFFF;
            EXPECT_EQ(test::cell_difference(p, font, 2, 3, blink ? 'B' : ' ', vga(0x0E), vga(0x01)),
                      "");
            // The cursor takes lines 14 and 15 in the cell's foreground.
            ConsoleFont with_cursor = font;
            if (cursor) with_cursor.glyphs['C'][14] = with_cursor.glyphs['C'][15] = 0xFF;
            EXPECT_EQ(test::cell_difference(p, with_cursor, 5, 10, 'C', vga(0x0F), vga(0x01)), "");
        }
}

// A 640 x 480 frame: four quadrants of palette entries 1 to 4 inside a
// one-pixel border of entry 5.
struct Frame {
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
    host::GraphicsFrame view;

    Frame(int w, int h) : pixels(size_t(w) * size_t(h)) {
        const uint8_t colours[6][3] = {{0, 0, 0},  {63, 0, 0},   {0, 63, 0},
                                       {0, 0, 63}, {63, 63, 21}, {33, 17, 1}};
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c)
                palette[size_t(i * 3 + c)] = colours[i][c];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y * w + x)] =
                    x == 0 || y == 0 || x == w - 1 || y == h - 1
                        ? 5
                        : uint8_t(1 + (x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0));
        view.width = w;
        view.height = h;
        view.pixels = pixels.data();
        view.palette = palette.data();
        view.generation = 1;
    }
    uint32_t rgb(int x, int y) const {
        return host::palette_rgb(palette.data() + 3 * pixels[size_t(y * view.width + x)]);
    }
};

TEST(SdlGraphics, SixBitPaletteToEightBits) {
    const uint8_t entries[][3] = {{0, 0, 0}, {63, 63, 63}, {63, 63, 21}, {42, 21, 0}, {1, 32, 62}};
    const uint32_t rgb[] = {0x000000, 0xFFFFFF, 0xFFFF55, 0xAA5500, 0x0482FB};
    for (size_t i = 0; i < std::size(entries); ++i)
        EXPECT_EQ(host::palette_rgb(entries[i]), rgb[i]) << i;
}

TEST_F(Offscreen, GraphicsFrameIsStretchedOverTheWholeWindow) {
    SdlDisplay d;
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    EXPECT_TRUE(d.can_show_graphics());
    ASSERT_TRUE(d.enter_graphics(640, 480, error)) << error;
    Frame f(640, 480);
    // Wider and narrower than 4:3, and larger than the frame, so that every
    // frame pixel has pixels of its own.
    for (auto [w, h] : {std::pair{1000, 500}, {700, 1000}, {1280, 960}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        resize(d, w, h);
        d.refresh_graphics(f.view);
        Picture p = shown(d);
        ASSERT_EQ(p.width, w);
        ASSERT_EQ(p.height, h);
        // The border is on the window's edges: nothing letterboxed.
        EXPECT_EQ(p.rgb(0, 0), 0x864504u);
        EXPECT_EQ(p.rgb(w - 1, h - 1), 0x864504u);
        EXPECT_EQ(p.rgb(w / 2, 0), 0x864504u);
        EXPECT_EQ(p.rgb(0, h / 2), 0x864504u);
        int wrong = 0;
        for (int y = 0; y < 480; y += 3)
            for (int x = 0; x < 640; x += 3)
                wrong += p.sample(x, y, 640, 480) != f.rgb(x, y);
        EXPECT_EQ(wrong, 0);
    }
    // A new generation is shown; the text screen comes back after leaving.
    f.pixels[size_t(240 * 640 + 160)] = 4;
    f.view.generation = 2;
    d.refresh_graphics(f.view);
    EXPECT_EQ(shown(d).sample(160, 240, 640, 480), 0xFFFF55u);
    d.leave_graphics();
    Screen s = all_glyphs();
    d.refresh(s.view);
    EXPECT_EQ(first_difference(shown(d), d.font(), s), "");
}

TEST_F(Offscreen, KeysAndClicksBecomeBiosKeysAndMousePixels) {
    SdlDisplay d;
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    Sink sink;
    d.read_input(0, sink); // what SDL had queued at the start
    sink.keys.clear();
    sink.mice.clear();

    push_key(d, SDLK_ESCAPE);
    push_text(d, "a");
    push_key(d, SDLK_x, KMOD_LALT); // Alt+X: the key, and not its text too
    push_text(d, "x");
    push_key(d, SDLK_F1);
    push_text(d, "\xC3\xA9"); // é, code 0x82
    push_key(d, SDLK_KP_8);   // Num Lock off: Up
    // A click at window pixel (100, 50) of the 640 x 400 window: cell row
    // 3, column 12 in mouse-driver pixels of 8 x 8 a cell.
    push_button(d, true, 100, 50);
    push_button(d, false, 100, 50);
    d.read_input(1000, sink);
    const std::vector<uint16_t> keys = {host::bios_key::escape, 0x1E61, 0x2D00,
                                        host::bios_key::f1,     0x0082, host::bios_key::up};
    EXPECT_EQ(sink.keys, keys);
    const std::vector<std::array<int, 3>> clicks = {{100, 25, 1}, {100, 25, 0}};
    EXPECT_EQ(sink.mice, clicks);
    EXPECT_EQ(d.next_input_deadline_us(), 1000 + SdlDisplay::poll_interval_us);

    // In a graphics mode the mouse gets the frame's pixels.
    ASSERT_TRUE(d.enter_graphics(800, 600, error)) << error;
    sink.mice.clear();
    push_button(d, true, 639, 399);
    push_button(d, false, 320, 200);
    d.read_input(2000, sink);
    const std::vector<std::array<int, 3>> graphics_clicks = {{799, 599, 1}, {400, 300, 0}};
    EXPECT_EQ(sink.mice, graphics_clicks);

    // Closing the window ends the run (the machine asks at its next wait).
    EXPECT_FALSE(d.closed_by_user());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = d.window().id();
    push(close);
    d.read_input(3000, sink);
    EXPECT_TRUE(d.closed_by_user());
}

// A sink with a touch screen in front of the display.
class TouchSink : public Sink {
  public:
    bool touch_screen() const override { return true; }
    void touch(int x, int y, bool down) override { touches.push_back({x, y, down ? 1 : 0}); }
    std::vector<std::array<int, 3>> touches;
};

TEST_F(Offscreen, OnAGraphicsScreenThePressedPointerIsAFinger) {
    SdlDisplay d;
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    TouchSink sink;
    d.read_input(0, sink);
    sink.mice.clear();
    auto motion = [&](int x, int y, bool left) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = d.window().id();
        e.motion.state = left ? SDL_BUTTON_LMASK : 0;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    };
    // The text screen keeps its mouse.
    push_button(d, true, 100, 50);
    push_button(d, false, 100, 50);
    d.read_input(1000, sink);
    EXPECT_EQ(sink.mice.size(), 2u);
    EXPECT_TRUE(sink.touches.empty());

    // On 640 x 480 in the 640 x 400 window: pressed, dragged, lifted at
    // frame pixels; a move with the button up touches nothing.
    ASSERT_TRUE(d.enter_graphics(640, 480, error)) << error;
    sink.mice.clear();
    motion(10, 10, false);
    push_button(d, true, 100, 100);
    motion(200, 100, true);
    push_button(d, false, 300, 200);
    motion(400, 300, false);
    d.read_input(2000, sink);
    const std::vector<std::array<int, 3>> finger = {{100, 120, 1}, {200, 120, 1}, {300, 240, 0}};
    EXPECT_EQ(sink.touches, finger);
    EXPECT_TRUE(sink.mice.empty()) << "no mouse on the graphics screen meanwhile";

    // Without a touch screen the pointer stays the mouse there too.
    Sink plain;
    push_button(d, true, 100, 100);
    push_button(d, false, 100, 100);
    d.read_input(3000, plain);
    EXPECT_EQ(plain.mice.size(), 2u);
}

TEST(SdlKeys, KeyPressesAndTextThroughTheKeyTable) {
    struct Case {
        const char* name;
        SDL_Keycode sym;
        uint16_t mod;
        uint16_t key;
    };
    const Case cases[] = {
        {"Enter", SDLK_RETURN, 0, host::bios_key::enter},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, host::bios_key::enter},
        {"Tab", SDLK_TAB, 0, host::bios_key::tab},
        {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, host::bios_key::shift_tab},
        {"Backspace", SDLK_BACKSPACE, 0, host::bios_key::backspace},
        {"Page Down", SDLK_PAGEDOWN, 0, host::bios_key::page_down},
        {"F10", SDLK_F10, 0, host::bios_key::f10},
        {"keypad 3, Num Lock off", SDLK_KP_3, 0, host::bios_key::page_down},
        {"keypad 3, Num Lock on: a digit, as text", SDLK_KP_3, KMOD_NUM, 0},
        {"Alt+F", SDLK_f, KMOD_LALT, 0x2100},
        {"Alt+1", SDLK_1, KMOD_RALT, 0x7800},
        {"Ctrl+C", SDLK_c, KMOD_LCTRL, 0x2E03},
        {"a plain letter comes as text", SDLK_a, 0, 0},
        {"a shifted letter too", SDLK_a, KMOD_LSHIFT, 0},
        {"Alt with a key Alt gives nothing", SDLK_SEMICOLON, KMOD_LALT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::bios_key_for_sdl(c.sym, c.mod), c.key);
    }
    const std::vector<uint16_t> text = {0x1E41, 0x3062, 0x0221, 0x3920, 0x00E1};
    EXPECT_EQ(host::bios_keys_for_text("Ab! \xC3\x9F"), text); // ß is CP437 0xE1
    EXPECT_TRUE(host::bios_keys_for_text("\xE2\x82\xAC").empty()) << "the euro sign is no PC glyph";
}

TEST(SdlSound, SquareWaveOfTheSpeakersFrequency) {
    host::SquareWave wave(48000);
    std::vector<int16_t> silence(100, 1);
    wave.fill(silence.data(), silence.size());
    EXPECT_EQ(silence, std::vector<int16_t>(100, 0));

    // 1000 Hz: 24 samples high, 24 low, whatever pieces the buffers come in.
    wave.set_hz(1000);
    std::vector<int16_t> samples(480);
    size_t at = 0;
    for (size_t piece : {7, 100, 13, 360}) {
        wave.fill(samples.data() + at, piece);
        at += piece;
    }
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i],
                  (i / 24) % 2 == 0 ? host::SquareWave::amplitude : -host::SquareWave::amplitude)
            << i;

    // 440 Hz has no whole number of samples a period; its half periods
    // are 54 or 55 samples, averaging 48000 / 880.
    wave = host::SquareWave(48000);
    wave.set_hz(440);
    std::vector<int16_t> a(48000);
    wave.fill(a.data(), a.size());
    int changes = 0;
    for (size_t i = 1; i < a.size(); ++i)
        changes += a[i] != a[i - 1];
    EXPECT_EQ(changes, 879); // 880 half periods in a second

    // Above half the sample rate a square wave cannot be sampled: silence.
    wave.set_hz(30000);
    wave.fill(a.data(), 10);
    EXPECT_EQ(std::vector<int16_t>(a.begin(), a.begin() + 10), std::vector<int16_t>(10, 0));
}

TEST_F(Offscreen, ToneGoesToTheAudioDevice) {
    char path[] = "/tmp/orvical-audio-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    SdlDisplay d;
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    ASSERT_TRUE(d.sound().is_open()) << d.sound_error();
    const int rate = d.sound().sample_rate();
    d.speaker(1200);
    EXPECT_EQ(d.sound().hz(), 1200u);
    // The audio thread writes the samples at the pace of a sound card
    // (silence while the speaker was off); read a tenth of a second of the
    // tone.
    std::vector<int16_t> samples;
    const size_t want = size_t(rate) / 10;
    for (int tries = 0; tries < 2000 && samples.size() < want; ++tries) {
        SDL_Delay(5);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        const int16_t* first = reinterpret_cast<const int16_t*>(bytes.data());
        const int16_t* end = first + bytes.size() / 2;
        while (first != end && *first == 0)
            ++first;
        samples.assign(first, end);
    }
    d.speaker(0);
    EXPECT_EQ(d.sound().hz(), 0u);
    d.close();
    std::remove(path);
    ASSERT_GE(samples.size(), want);
    // Half periods of rate / 2400 samples, high and low in turn.
    int changes = 0;
    for (size_t i = 1; i < want; ++i) {
        ASSERT_TRUE(samples[i] == host::SquareWave::amplitude ||
                    samples[i] == -host::SquareWave::amplitude)
            << i;
        changes += samples[i] != samples[i - 1];
    }
    EXPECT_NEAR(changes, 2 * 1200 / 10, 1);
}

TEST_F(Offscreen, MissingFontIsAClearError) {
    SdlDisplay::Options options;
    options.font_path = "/nonexistent/default8x16.psf.gz";
    SdlDisplay d(options);
    std::string error;
    EXPECT_FALSE(d.open(error));
    EXPECT_EQ(error,
              "The console font /nonexistent/default8x16.psf.gz cannot be read: No such file "
              "or directory.");
    EXPECT_FALSE(d.window().is_open());
}

} // namespace
