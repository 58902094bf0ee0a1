// The whole program with ORVICAL_DISPLAY=sdl on a real X server (Xvfb, when
// it is installed): its window comes up with the main screen, which a
// screenshot of the window (XGetImage) shows in the console font's glyphs;
// Escape on the menu bar ends the program, and so does closing the window
// (through the program's exit path, status 0).
//
// Set ORVICAL_SCREENSHOT to a file name to keep the screenshot (PPM).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/console_font.h"
#include "tests/support/picture_cells.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

// Each wait below polls every 20 ms and gives up after this many polls.
constexpr int max_polls = 1500;

std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

class SdlUnderX : public testing::Test {
  protected:
    void SetUp() override {
        std::string xvfb = find_program("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        std::string error;
        ASSERT_TRUE(host::load_console_font(host::default_console_font_path, font, error)) << error;
        start_server(xvfb);
        char dir_template[] = "/tmp/orvical-x-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
    }
    void TearDown() override {
        if (program > 0) {
            kill(program, SIGKILL);
            waitpid(program, nullptr, 0);
        }
        if (x) XCloseDisplay(x);
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (!dir.empty()) {
            std::string rm = "rm -rf '" + dir + "'";
            EXPECT_EQ(std::system(rm.c_str()), 0);
        }
    }

    void start_server(const std::string& xvfb) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            ::close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not say its display within 20 s";
        display_name = ":" + number;
        x = XOpenDisplay(display_name.c_str());
        ASSERT_NE(x, nullptr) << display_name;
        // A window can go between finding it and asking about it (SDL makes
        // and drops helper windows as it starts): such an error only means
        // "not this one", where Xlib's own handler would end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    void start_program(const std::string& binary) {
        program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            setenv("DISPLAY", display_name.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("ORVICAL_DISPLAY", "sdl", 1);
            setenv("ORVICAL_SIM", "model=QS3,port=COM1", 1);
            // Never the host's own serial devices.
            for (int n = 2; n <= 8; ++n)
                setenv(("ORVICAL_COM" + std::to_string(n)).c_str(), "none", 1);
            setenv("ORVICAL_PS2", "none", 1);
            setenv("ORVICAL_DRIVE_C", (dir + "/c").c_str(), 1);
#ifdef __SANITIZE_ADDRESS__
            // Under the leak checker the program's own memory is what counts:
            // the X server's GL libraries are left out (all in software), and
            // what D-Bus keeps to the end is not reported.
            setenv("SDL_RENDER_DRIVER", "software", 1);
            setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
            std::string suppressions = dir + "/lsan.supp";
            if (FILE* f = std::fopen(suppressions.c_str(), "w")) {
                std::fputs("leak:libdbus-1.so\n", f);
                std::fclose(f);
            }
            setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
#endif
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    Window find_window() {
        Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(x, root, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes a;
            if (XFetchName(x, children[i], &name) && name && std::strcmp(name, "ORVICAL") == 0 &&
                XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            if (name) XFree(name);
        }
        if (children) XFree(children);
        return found;
    }

    test::Picture grab(Window w) {
        test::Picture p;
        XWindowAttributes a;
        if (!XGetWindowAttributes(x, w, &a)) return p;
        XImage* image =
            XGetImage(x, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return p;
        p.width = a.width;
        p.height = a.height;
        p.argb.resize(size_t(a.width) * size_t(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x0 = 0; x0 < a.width; ++x0)
                p.argb[size_t(y * a.width + x0)] = uint32_t(XGetPixel(image, x0, y)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

    // Waits for the window with the main screen after the first search:
    // the menu bar on row 1 and the controller found on row 25.
    void wait_for_main_screen() {
        std::string bar, status;
        for (int i = 0; i < max_polls; ++i) {
            usleep(20000);
            if (!window) window = find_window();
            if (!window) continue;
            shot = grab(window);
            if (shot.width == 0) continue;
            bar = test::picture_row_text(shot, font, 0);
            status = test::picture_row_text(shot, font, 24);
            if (status.find("found on COM1") != std::string::npos) break;
        }
        ASSERT_NE(window, 0u) << "no window named ORVICAL; the program said: " << text_of("err");
        EXPECT_NE(bar.find("  File  Settings  Tools  Help  "), std::string::npos) << bar;
        ASSERT_NE(status.find("QS3 Serial Touch Controller found on COM1 (9600 Baud N81)"),
                  std::string::npos)
            << status;
        // The status window, decoded from the screenshot too.
        std::string rows;
        for (int row = 0; row < 25; ++row)
            rows += test::picture_row_text(shot, font, row) + "\n";
        EXPECT_NE(rows.find("Connection ......... COM1"), std::string::npos) << rows;
        if (const char* keep = std::getenv("ORVICAL_SCREENSHOT")) save(shot, keep);
    }

    static void save(const test::Picture& p, const char* path) {
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
        for (uint32_t v : p.argb) {
            unsigned char rgb[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }

    // The program's exit status, or -1 when it has not ended by the last poll.
    int wait_exit() {
        for (int i = 0; i < max_polls; ++i) {
            int status = 0;
            pid_t done = waitpid(program, &status, WNOHANG);
            if (done == program) {
                program = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(20000);
        }
        return -1;
    }

    std::string text_of(const char* name) {
        std::string text;
        FILE* f = std::fopen((dir + "/" + name).c_str(), "r");
        if (!f) return text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        return text;
    }

    // One key going down (press) or up, with the modifiers held.
    void send_one(KeySym sym, bool press, unsigned modifiers = 0) {
        XKeyEvent e{};
        e.display = x;
        e.window = window;
        e.root = DefaultRootWindow(x);
        e.time = CurrentTime;
        e.same_screen = True;
        e.state = modifiers;
        e.keycode = XKeysymToKeycode(x, sym);
        e.type = press ? KeyPress : KeyRelease;
        XSendEvent(x, window, True, press ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&e));
        XFlush(x);
    }
    // Alt held down around a key.
    void send_alt(KeySym sym) {
        send_one(XK_Alt_L, true);
        send_one(sym, true, Mod1Mask);
        send_one(sym, false, Mod1Mask);
        send_one(XK_Alt_L, false, Mod1Mask);
    }

    void send_key(KeySym sym) {
        XKeyEvent e{};
        e.display = x;
        e.window = window;
        e.root = DefaultRootWindow(x);
        e.time = CurrentTime;
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(x, sym);
        e.type = KeyPress;
        XSendEvent(x, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
        e.type = KeyRelease;
        XSendEvent(x, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
        XFlush(x);
    }

    // What a window manager sends when the user closes the window.
    void send_close() {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, window, False, NoEventMask, &e);
        XFlush(x);
    }

    host::ConsoleFont font;
    std::string dir;
    std::string display_name;
    Display* x = nullptr;
    pid_t server = -1;
    pid_t program = -1;
    Window window = 0;
    test::Picture shot;
};

TEST_F(SdlUnderX, MainScreenInTheWindowThenEscapeOnTheMenuBarEnds) {
    start_program(ORVICAL_BINARY);
    wait_for_main_screen();
    send_key(XK_Escape);
    EXPECT_EQ(wait_exit(), 0) << text_of("err");
    EXPECT_EQ(text_of("out"), "");
}

// Tools, Color Bars in the window: the 640 x 480 picture stretched over the
// whole window, each bar in its colour; Escape goes back to the menu.
TEST_F(SdlUnderX, ColourBarsFillTheWindowThenEscapeReturns) {
    start_program(ORVICAL_BINARY);
    wait_for_main_screen();
    send_alt(XK_t);
    usleep(200000);
    send_key(XK_b);
    // The sixteen colours of the EGA palette from the top, 32 of 480 rows
    // each, as 8-bit levels of the 6-bit 0, 21, 42, 63.
    const uint32_t bars[15] = {0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55,
                               0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    bool shown = false;
    for (int i = 0; i < max_polls && !shown; ++i) {
        usleep(20000);
        shot = grab(window);
        if (shot.width == 0) continue;
        shown = true;
        for (int bar = 0; bar < 15 && shown; ++bar)
            shown = shot.sample(600, bar * 32 + 16, 640, 480) == bars[bar];
    }
    if (const char* keep = std::getenv("ORVICAL_SCREENSHOT_BARS")) save(shot, keep);
    ASSERT_TRUE(shown) << "no colour bars in the window; the program said: " << text_of("err");
    // Stretched, not letterboxed: the window's corners are bar colours.
    EXPECT_EQ(shot.rgb(0, 0), bars[0]);
    EXPECT_EQ(shot.rgb(shot.width - 1, shot.height / 2), bars[7]);
    send_key(XK_Escape);
    window = 0;
    wait_for_main_screen();
    send_key(XK_Escape);
    EXPECT_EQ(wait_exit(), 0) << text_of("err");
}

TEST_F(SdlUnderX, ClosingTheWindowEndsTheProgramThroughItsExit) {
    start_program(ORVICAL_BINARY);
    wait_for_main_screen();
    send_close();
    EXPECT_EQ(wait_exit(), 0) << text_of("err");
}

} // namespace
