// A serial or PS/2 endpoint that is the program's own terminal is refused:
// the port's traffic would go to the screen and take the keys. The built
// program runs in a session of its own on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/device_file.h"
#include "tests/support/pty_pair.h"

namespace {

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;

    Pty() {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, &ws) == 0) path = name;
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    // What was written to the terminal so far.
    std::string output() const { return test::read_pending(master); }
};

std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Where the program's terminal is: which standard descriptors are on the
// pty (the others are /dev/null for input and a pipe for output), and
// whether the pty is the session's controlling terminal.
struct Placement {
    bool in, out, err;
    bool controlling;
};

struct ProgramRun {
    int status = -1;
    std::string text; // what it wrote, on the pty and the pipe together
};

ProgramRun run_program(const Pty& pty, const Placement& where,
                       const std::vector<std::string>& settings, const std::string& home) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (where.controlling && ::ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(126);
        int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(where.in ? pty.slave : null_fd, 0);
        ::dup2(where.out ? pty.slave : pipe_fds[1], 1);
        ::dup2(where.err ? pty.slave : pipe_fds[1], 2);
        // The case's settings come first: the first of two values counts.
        std::vector<std::string> env = settings;
        env.insert(env.end(), {"HOME=" + home, "ORVICAL_DISPLAY=headless", "ORVICAL_CLOCK=virtual",
                               "ORVICAL_PS2=none"});
        for (int n = 1; n <= 8; ++n)
            env.push_back("ORVICAL_COM" + std::to_string(n) + "=none");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(ORVICAL_BINARY), const_cast<char*>("/F"),
                        const_cast<char*>("/Q"), nullptr};
        ::execve(ORVICAL_BINARY, argv, envp.data());
        _exit(127);
    }
    ::close(pipe_fds[1]);
    ProgramRun r;
    r.text = read_all(pipe_fds[0]);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.text += pty.output();
    return r;
}

class OwnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/orvical-tty-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        home = name;
        ASSERT_FALSE(own.path.empty());
        ASSERT_FALSE(other.path.empty());
    }
    void TearDown() override { ::rmdir(home.c_str()); }

    Pty own;   // the program's terminal
    Pty other; // a terminal it does not run on
    std::string home;
};

TEST_F(OwnTerminal, EndpointOnTheProgramsTerminalIsASettingError) {
    const Placement everywhere{true, true, true, true};
    struct Case {
        const char* name;
        Placement where;
        std::string setting;
        std::string refused; // the message, or empty when the port is taken
    } cases[] = {
        {"COM1 on the terminal's own path", everywhere, "ORVICAL_COM1=" + own.path,
         "orvical: ORVICAL_COM1: " + own.path + " is this program's own terminal"},
        {"COM1 on /dev/tty", everywhere, "ORVICAL_COM1=/dev/tty",
         "orvical: ORVICAL_COM1: /dev/tty is this program's own terminal"},
        {"the terminal only on standard error",
         {false, false, true, false},
         "ORVICAL_COM1=" + own.path,
         "orvical: ORVICAL_COM1: " + own.path + " is this program's own terminal"},
        {"the terminal only on standard input",
         {true, false, false, false},
         "ORVICAL_COM1=" + own.path,
         "orvical: ORVICAL_COM1: " + own.path + " is this program's own terminal"},
        {"the terminal only as the controlling one",
         {false, false, false, true},
         "ORVICAL_COM1=" + own.path,
         "orvical: ORVICAL_COM1: " + own.path + " is this program's own terminal"},
        {"a custom UART", everywhere, "ORVICAL_UART_2A8=" + own.path,
         "orvical: ORVICAL_UART_2A8: " + own.path + " is this program's own terminal"},
        {"the PS/2 port", everywhere, "ORVICAL_PS2=" + own.path,
         "orvical: ORVICAL_PS2: " + own.path + " is this program's own terminal"},
        // Another terminal is an ordinary serial device: the program opens
        // it, finds nothing there and says so.
        {"COM1 on another terminal", everywhere, "ORVICAL_COM1=" + other.path, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun r = run_program(own, c.where, {c.setting}, home);
        if (c.refused.empty()) {
            EXPECT_EQ(r.status, 255);
            EXPECT_NE(r.text.find("Cannot find controller"), std::string::npos) << r.text;
            EXPECT_NE(other.output(), "") << "the search sent nothing to the other terminal";
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.text.find(c.refused), std::string::npos) << r.text;
        }
    }
}

// Opening a device refuses the program's own terminal too, whatever name
// it goes by; that is what leaves a port at its default absent when the
// default is the terminal the program runs on.
TEST_F(OwnTerminal, OpeningTheProgramsTerminalFails) {
    pid_t child = ::fork();
    if (child == 0) {
        // On standard input only, without a controlling terminal.
        ::setsid();
        ::dup2(own.slave, 0);
        std::string error;
        int code = 0;
        if (host::open_device(own.path, true, error) >= 0 ||
            error != own.path + " is this program's own terminal")
            code |= 1;
        if (host::open_device("/dev/fd/0", true, error) >= 0) code |= 2;
        int fd = host::open_device(other.path, true, error);
        if (fd < 0) code |= 4;
        if (!host::is_own_terminal(own.path) || host::is_own_terminal(other.path)) code |= 8;
        if (host::is_own_terminal("/dev/tty")) code |= 16; // there is no controlling terminal
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): " << WEXITSTATUS(status);
}

} // namespace
