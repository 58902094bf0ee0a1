// The terminal display's graphics window: a full-screen SDL window beside
// the terminal while a graphics mode is up, only where a display for one is
// reachable. SDL's offscreen driver stands in for the X server.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/bios_keys.h"
#include "host/sdl_window.h"
#include "host/terminal.h"
#include "tests/support/picture_cells.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_sink.h"

namespace {

using Sink = test::RecordingSink;

class TerminalGraphics : public testing::Test {
  protected:
    void SetUp() override {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // All in software: no GL library loaded (and leaking) behind the window.
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }
    void TearDown() override {
        ::close(master);
        ::close(slave);
    }
    std::string output() { return test::read_pending(master); }
    int master = -1;
    int slave = -1;
};

TEST(SdlVideoDrivers, OnlyThoseWhoseDisplayIsThere) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        bool kms;
        const char* drivers;
    };
    const Case cases[] = {
        {"nothing: none", {}, false, ""},
        {"the Linux console", {}, true, "kmsdrm"},
        {"X", {{"DISPLAY", ":0"}}, false, "x11"},
        {"Wayland with X beside it",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         true,
         "x11,wayland,kmsdrm"},
        {"an empty DISPLAY is none", {{"DISPLAY", ""}}, false, ""},
        {"SDL_VIDEODRIVER decides",
         {{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", ":0"}},
         false,
         "offscreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Getenv getenv = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(host::sdl_video_drivers(getenv, c.kms), c.drivers);
    }
}

TEST_F(TerminalGraphics, NoDisplayBesideThePtyMeansNoGraphics) {
    // Neither X nor Wayland is named, and a pty is no Linux console; SDL's
    // offscreen stand-in, which SDL would otherwise fall back to, shows
    // nothing to anyone and is not taken.
    EXPECT_FALSE(host::is_linux_console(slave));
    host::TerminalDisplay d(slave, slave);
    EXPECT_FALSE(d.can_show_graphics());
    std::string error;
    EXPECT_FALSE(d.enter_graphics(640, 480, error));
    EXPECT_EQ(error, "there is no display for a graphics window beside this terminal");
    EXPECT_FALSE(d.graphics_window().is_open());
}

TEST_F(TerminalGraphics, FullScreenWindowWhileInGraphicsWithItsInput) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    host::TerminalDisplay d(slave, slave);
    ASSERT_TRUE(d.can_show_graphics());
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    output(); // the terminal's modes
    std::array<uint8_t, 4000> cells{};
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = 'T';
        cells[i + 1] = 0x1E;
    }
    host::TextScreen text;
    text.cells = cells.data();
    d.refresh(text);
    const std::string text_frame = output();

    ASSERT_TRUE(d.enter_graphics(800, 600, error)) << error;
    ASSERT_TRUE(d.graphics_window().is_open());
    int w = 0, h = 0;
    d.graphics_window().size(w, h);
    EXPECT_EQ(w, 1024) << "the whole offscreen screen";
    EXPECT_EQ(h, 768);

    // A frame of palette entry 1 with entry 2 in its last column.
    std::vector<uint8_t> pixels(800 * 600, 1);
    for (int y = 0; y < 600; ++y)
        pixels[size_t(y * 800 + 799)] = 2;
    std::array<uint8_t, 768> palette{};
    palette[3] = 63; // 1: red
    palette[7] = 63; // 2: green
    host::GraphicsFrame frame{800, 600, pixels.data(), palette.data(), 1};
    d.refresh_graphics(frame);
    test::Picture p;
    ASSERT_TRUE(d.graphics_window().read_back(p.argb, p.width, p.height));
    EXPECT_EQ(p.rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(p.rgb(1023, 767), 0x00FF00u);
    EXPECT_EQ(p.rgb(1023 - 2, 767), 0xFF0000u);
    EXPECT_EQ(output(), "") << "the terminal is left alone meanwhile";

    // The window's keys and mouse join the terminal's; closing it is Escape.
    Sink sink;
    d.read_input(0, sink);
    sink.keys.clear();
    sink.mice.clear();
    const uint32_t id = d.graphics_window().id();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 512;
    e.button.y = 384;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    d.read_input(5000, sink);
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{host::bios_key::enter, host::bios_key::escape}));
    EXPECT_EQ(sink.mice, (std::vector<std::array<int, 3>>{{400, 300, 1}}));
    EXPECT_EQ(d.next_input_deadline_us(), 5000u + 10'000u);

    d.leave_graphics();
    EXPECT_FALSE(d.graphics_window().is_open());
    EXPECT_EQ(d.next_input_deadline_us(), UINT64_MAX);
    d.refresh(text);
    EXPECT_EQ(output(), text_frame) << "the whole text screen again";
    d.close();
}

} // namespace
