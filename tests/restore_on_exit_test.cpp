// Settings of host devices put back on every way out: the registry on its
// own (nested changes, a port closed normally) and the built program holding
// a pty as COM1, killed by each fatal signal in each display.
#include "host/restore_on_exit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/serial_tty.h"

extern char** environ;

namespace {

// Every field of the settings that differs, or "" when none does.
std::string differences(const termios& was, const termios& now) {
    std::string out;
    auto flag = [&](const char* name, tcflag_t a, tcflag_t b) {
        if (a != b)
            out += std::string(name) + " " + std::to_string(a) + " -> " + std::to_string(b) + "; ";
    };
    flag("c_iflag", was.c_iflag, now.c_iflag);
    flag("c_oflag", was.c_oflag, now.c_oflag);
    flag("c_cflag", was.c_cflag, now.c_cflag);
    flag("c_lflag", was.c_lflag, now.c_lflag);
    if (was.c_line != now.c_line) out += "c_line; ";
    for (int i = 0; i < NCCS; ++i)
        if (was.c_cc[i] != now.c_cc[i])
            out += "c_cc[" + std::to_string(i) + "] " + std::to_string(was.c_cc[i]) + " -> " +
                   std::to_string(now.c_cc[i]) + "; ";
    if (cfgetispeed(&was) != cfgetispeed(&now)) out += "input speed; ";
    if (cfgetospeed(&was) != cfgetospeed(&now)) out += "output speed; ";
    return out;
}

termios settings_of(int fd) {
    termios t{};
    EXPECT_EQ(tcgetattr(fd, &t), 0) << strerror(errno);
    return t;
}

// A pseudo-terminal pair; the test looks at the settings from the master
// side, as a peer on the far end of a serial cable would.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string path;

    PtyPair() {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = ttyname(slave);
    }
    ~PtyPair() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Takes whatever the other side wrote, so that its writes never block.
    void drain() const {
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
            if (::read(master, buf, sizeof buf) <= 0) break;
    }
};

termios with_speed(termios t, speed_t speed) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return t;
}

int wait_status(pid_t child) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
}

// --- the registry ------------------------------------------------------------

// The same device changed twice: the way out leaves the setting found
// before the first change.
TEST(RestoreOnExit, NestedChangesOfOneDeviceEndAtTheFirstSetting) {
    enum class WayOut { fatal_signal, exit };
    struct Case {
        const char* name;
        WayOut way;
    } cases[] = {{"SIGTERM", WayOut::fatal_signal}, {"exit()", WayOut::exit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        ASSERT_GE(pty.slave, 0);
        const termios found = settings_of(pty.master);
        const termios middle = with_speed(found, B1200);
        const termios last = with_speed(found, B4800);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host::SignalRestore signals;
            tcsetattr(pty.slave, TCSANOW, &middle);
            host::keep_serial_settings(pty.slave, found);
            tcsetattr(pty.slave, TCSANOW, &last);
            host::keep_serial_settings(pty.slave, middle);
            if (c.way == WayOut::fatal_signal) raise(SIGTERM);
            std::exit(0);
        }
        int status = wait_status(child);
        if (c.way == WayOut::fatal_signal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(differences(found, settings_of(pty.master)), "");
    }
}

// A port closed normally is out of the registry: a later setting of the
// device survives the signal, even through the same descriptor number.
TEST(RestoreOnExit, PortClosedNormallyIsLeftAlone) {
    PtyPair pty;
    ASSERT_GE(pty.slave, 0);
    const termios later = with_speed(settings_of(pty.master), B2400);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        host::SignalRestore signals;
        host::SerialTty tty;
        std::string error;
        if (!tty.open(pty.path, error)) _exit(2);
        const int was = tty.fd();
        tty.close();
        // Its descriptor number used again, for the same device.
        if (dup(pty.slave) != was) _exit(4);
        tcsetattr(was, TCSANOW, &later);
        raise(SIGTERM);
        _exit(3);
    }
    int status = wait_status(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(differences(later, settings_of(pty.master)), "");
}

// --- the program -------------------------------------------------------------

enum class DisplayKind { terminal, headless };

// The built program with `com1` as COM1 and nothing else, on the real clock,
// in a session of its own; on the terminal display its terminal is
// `terminal`, on the headless one its keys come from `keys` (kept open, so
// it waits for them).
pid_t start_program(DisplayKind display, const std::string& com1, int terminal, int keys,
                    const std::string& drive_c) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORVICAL_", 8) != 0) env.emplace_back(*e);
    env.push_back("ORVICAL_DISPLAY=" +
                  std::string(display == DisplayKind::terminal ? "terminal" : "headless"));
    env.push_back("ORVICAL_CLOCK=real");
    env.push_back("ORVICAL_SIM=none");
    env.push_back("ORVICAL_PS2=none");
    env.push_back("ORVICAL_DRIVE_C=" + drive_c);
    env.push_back("ORVICAL_COM1=" + com1);
    for (int n = 2; n <= 8; ++n)
        env.push_back("ORVICAL_COM" + std::to_string(n) + "=none");
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_t child = fork();
    if (child != 0) return child;
    setsid();
    // Whatever the test runner ignores or blocks, the program starts with
    // the defaults, as from a shell; and a SIGQUIT leaves no core behind.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    int null = ::open("/dev/null", O_RDWR);
    if (display == DisplayKind::terminal) {
        dup2(terminal, 0);
        dup2(terminal, 1);
    } else {
        dup2(keys, 0);
        dup2(null, 1);
    }
    dup2(null, 2);
    execle(ORVICAL_BINARY, ORVICAL_BINARY, static_cast<char*>(nullptr), envp.data());
    _exit(127);
}

TEST(RestoreOnExit, ProgramKilledByASignalPutsItsSerialPortBack) {
    struct Case {
        int sig;
        DisplayKind display;
    } cases[] = {
        {SIGTERM, DisplayKind::terminal}, {SIGHUP, DisplayKind::terminal},
        {SIGINT, DisplayKind::terminal},  {SIGQUIT, DisplayKind::terminal},
        {SIGTERM, DisplayKind::headless}, {SIGHUP, DisplayKind::headless},
        {SIGINT, DisplayKind::headless},  {SIGQUIT, DisplayKind::headless},
    };
    std::string drive_c =
        (std::filesystem::temp_directory_path() / "orvical_restoreXXXXXX").string();
    ASSERT_NE(mkdtemp(drive_c.data()), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) +
                     (c.display == DisplayKind::terminal ? ", terminal display" : ", headless"));
        PtyPair com1, terminal;
        ASSERT_GE(com1.slave, 0);
        ASSERT_GE(terminal.slave, 0);
        int keys[2];
        ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
        const termios com1_before = settings_of(com1.master);
        const termios terminal_before = settings_of(terminal.master);

        pid_t child = start_program(c.display, com1.path, terminal.slave, keys[0], drive_c);
        ASSERT_GT(child, 0);
        ::close(keys[0]);
        // Until the program has set the port up (a process starting, not a
        // time-out of the program's).
        bool set_up = false;
        int status = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < give_up) {
            com1.drain();
            terminal.drain();
            if (!differences(com1_before, settings_of(com1.master)).empty()) {
                set_up = true;
                break;
            }
            if (waitpid(child, &status, WNOHANG) == child) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!set_up) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            ::close(keys[1]);
            ADD_FAILURE() << "the program never set COM1 up (status " << status << ")";
            continue;
        }
        const termios program_settings = settings_of(com1.master);
        EXPECT_EQ(cfgetospeed(&program_settings), B9600);

        ASSERT_EQ(kill(child, c.sig), 0);
        while (waitpid(child, &status, WNOHANG) != child) {
            com1.drain();
            terminal.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(keys[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
        EXPECT_EQ(differences(com1_before, settings_of(com1.master)), "");
        if (c.display == DisplayKind::terminal) {
            EXPECT_EQ(differences(terminal_before, settings_of(terminal.master)), "");
        }
    }
    std::filesystem::remove_all(drive_c);
}

} // namespace
