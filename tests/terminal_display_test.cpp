// The terminal display driving a real pseudo-terminal: modes, input, what
// it writes, restoring on close and on signals, and a serial port the
// process holds left as it is by a stop.
#include "host/terminal.h"

#include <gtest/gtest.h>

#include "host/serial_tty.h"

#include <array>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "host/serial_tty.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_sink.h"

namespace {

using host::TerminalDisplay;
using host::TerminalRenderer;
using host::TextScreen;

struct Screen {
    std::array<uint8_t, 4000> cells{};
    TextScreen view{};

    Screen(uint8_t ch = ' ', uint8_t attr = 0x07) {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ch;
            cells[i + 1] = attr;
        }
        view.cells = cells.data();
    }
    const TextScreen& operator*() const { return view; }
};

// What a renderer that knows nothing of the terminal sends for `s`: every
// cell. (What the renderer sends is checked against a model terminal in
// terminal_render_test.cpp.)
std::string full_frame(const Screen& s) {
    return TerminalRenderer().render(*s);
}

// --- the display on a pseudo-terminal ----------------------------------------

constexpr char setup[] =
    "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[r\x1b[0m\x1b[2J\x1b[H";
constexpr char restore[] = "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[?7h\x1b[?1049l";

using FakeSink = test::RecordingSink;

class Pty : public ::testing::Test {
  protected:
    void SetUp() override {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        ASSERT_EQ(tcgetattr(slave, &original), 0);
    }
    void TearDown() override {
        ::close(master);
        ::close(slave);
    }
    // What the display wrote so far (it is in the pty's buffer already).
    std::string output() { return test::read_pending(master); }
    termios now() {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    static bool same_modes(const termios& a, const termios& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
               a.c_cflag == b.c_cflag;
    }

    int master = -1;
    int slave = -1;
    termios original{};
};

TEST_F(Pty, RawInputFromConstructionUntilClose) {
    // A user's terminal that turns CR into a newline on output: the
    // renderer's CR must still arrive as a CR.
    termios user = original;
    user.c_oflag |= OCRNL | ONOCR;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &user), 0);
    TerminalDisplay d(slave, slave);
    termios raw = now();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_TRUE(raw.c_oflag & OPOST); // ordinary output still ends its lines
    EXPECT_FALSE(raw.c_oflag & (OCRNL | ONOCR | ONLRET));
    EXPECT_TRUE(raw.c_lflag & ISIG);
    EXPECT_FALSE(d.shares_stdout());

    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    EXPECT_TRUE(d.shares_stdout());
    EXPECT_EQ(output(), setup);

    Screen s('A', 0x07);
    d.refresh(*s);
    EXPECT_EQ(output(), full_frame(s));
    d.refresh(*s);
    EXPECT_EQ(output(), "");

    d.close();
    EXPECT_EQ(output(), restore);
    EXPECT_TRUE(same_modes(now(), user));
    EXPECT_FALSE(d.shares_stdout());
    d.close();
    EXPECT_EQ(output(), "");
    EXPECT_TRUE(same_modes(now(), user));
}

TEST_F(Pty, ReadsKeysMouseAndTheLoneEscapeAfterItsDeadline) {
    TerminalDisplay d(slave, slave);
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    EXPECT_EQ(d.input_fds(), std::vector<int>{slave});
    FakeSink sink;
    type("a\x1b[A\r\x1b[<0;3;2M");
    d.read_input(1000, sink);
    EXPECT_EQ(sink.keys, (std::vector<uint16_t>{0x1E61, 0x4800, 0x1C0D}));
    ASSERT_EQ(sink.mice.size(), 1u);
    EXPECT_EQ(sink.mice[0], (std::array<int, 3>{16, 8, 1}));

    sink.keys.clear();
    EXPECT_EQ(d.next_input_deadline_us(), UINT64_MAX);
    type("\x1b");
    d.read_input(2000, sink);
    EXPECT_TRUE(sink.keys.empty());
    EXPECT_EQ(d.next_input_deadline_us(), 2000 + host::TermInput::escape_timeout_us);
    d.read_input(2000 + host::TermInput::escape_timeout_us, sink);
    EXPECT_EQ(sink.keys, std::vector<uint16_t>{0x011B});
}

TEST_F(Pty, RefusesTerminalsThatAreTooSmallOrNoTerminal) {
    winsize ws{};
    ws.ws_col = 70;
    ws.ws_row = 20;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &ws), 0);
    {
        TerminalDisplay d(slave, slave);
        std::string error;
        EXPECT_FALSE(d.open(error));
        EXPECT_EQ(error, "The terminal is 70x20; ORVICAL needs at least 80x25.");
        EXPECT_EQ(output(), "");
    }
    EXPECT_TRUE(same_modes(now(), original)); // destruction restores the modes

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    {
        TerminalDisplay d(pipe_fds[0], pipe_fds[1]);
        std::string error;
        EXPECT_FALSE(d.open(error));
        EXPECT_NE(error.find("terminal"), std::string::npos);
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

TEST_F(Pty, ResizeRedrawsEverything) {
    TerminalDisplay d(slave, slave);
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    Screen s;
    d.refresh(*s);
    output();
    raise(SIGWINCH);
    d.refresh(*s);
    EXPECT_EQ(output(), "\x1b[0m\x1b[2J" + full_frame(s));
}

TEST_F(Pty, FatalSignalRestoresTheTerminalAndStillKills) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TerminalDisplay d(slave, slave);
            std::string error;
            if (!d.open(error)) _exit(2);
            raise(sig);
            _exit(3); // not reached when the signal kills, as it should
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(output(), std::string(setup) + restore);
        EXPECT_TRUE(same_modes(now(), original));
    }
}

TEST_F(Pty, StopRestoresAndContinueSetsUpAgain) {
    // A serial port the process holds: the stop gives the terminal back to
    // the shell, but the port stays the process's, as it is set.
    int port_master = -1, port_slave = -1;
    ASSERT_EQ(openpty(&port_master, &port_slave, nullptr, nullptr, nullptr), 0);
    const std::string port_path = ttyname(port_slave);
    auto port_is_the_programs = [&] {
        termios t{};
        tcgetattr(port_master, &t);
        return cfgetospeed(&t) == B9600 && !(t.c_lflag & (ICANON | ECHO | ISIG)) &&
               !(t.c_oflag & OPOST);
    };
    ASSERT_FALSE(port_is_the_programs());

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0); // a group of its own, so that the stop is not discarded
        TerminalDisplay d(slave, slave);
        std::string error;
        if (!d.open(error)) _exit(2);
        host::SerialTty port;
        if (!port.open(port_path, error)) _exit(4);
        raise(SIGTSTP);
        // Continued: modes are back; the next refresh draws everything.
        Screen s;
        d.refresh(*s);
        _exit(0); // leaves the screen as it is, for the parent to see
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(output(), std::string(setup) + restore);
    EXPECT_TRUE(same_modes(now(), original));
    EXPECT_TRUE(port_is_the_programs());

    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(now().c_lflag & ICANON);
    EXPECT_EQ(output(), std::string(setup) + "\x1b[0m\x1b[2J" + full_frame(Screen()));
    EXPECT_TRUE(port_is_the_programs()); // _exit: nothing was put back since
    ::close(port_master);
    ::close(port_slave);
}

} // namespace
