// orvical-sim [config]: serves one simulated controller on a pseudo-terminal.
//
// Prints the terminal's path (its slave side) on standard output, one line,
// then answers whoever opens it until SIGTERM or SIGINT arrives or standard
// input ends. The config is one controller as in ORVICAL_SIM (its port is
// not used; the mouse port is refused).
//
// A pty carries bytes and nothing else: it always has 8 data bits and no
// parity, so the controller serves 8N1 whatever its format says. Its rate
// still counts: characters are sent at the controller's rate, and while the
// other side has the terminal set to a different speed, what it sends
// arrives as characters with line errors, as over a wire.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/config.h"
#include "sim/controller.h"

namespace {

volatile sig_atomic_t stop_requested = 0;

void on_stop_signal(int) {
    stop_requested = 1;
}

uint64_t steady_us() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

speed_t speed_for(uint32_t baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    default:
        return B9600;
    }
}

// The speed the other side has set, in baud; 0 when it is none of the
// controller's rates.
uint32_t pty_baud(int fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return 0;
    for (uint32_t baud : sim::baud_by_code)
        if (cfgetospeed(&t) == speed_for(baud)) return baud;
    return 0;
}

int fail(const char* what) {
    std::fprintf(stderr, "orvical-sim: %s: %s\n", what, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 ||
        (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr, "usage: orvical-sim [config]\n"
                             "  config: one controller, e.g. model=QS3,baud=9600,firmware=2.10\n");
        return 2;
    }
    std::vector<sim::ControllerConfig> configs;
    std::string error;
    if (!sim::parse_config(argc == 2 ? argv[1] : "", configs, error)) {
        std::fprintf(stderr, "orvical-sim: %s\n", error.c_str());
        return 2;
    }
    if (configs.empty()) configs.emplace_back();
    if (configs.size() > 1) {
        std::fprintf(stderr, "orvical-sim: serves one controller; the config names %zu\n",
                     configs.size());
        return 2;
    }
    if (configs[0].port.kind == sim::PortKind::ps2) {
        std::fprintf(stderr, "orvical-sim: a controller on the mouse port cannot be served on a "
                             "terminal\n");
        return 2;
    }
    configs[0].line.data_bits = 8;
    configs[0].line.parity = sim::Parity::none;
    configs[0].line.stop_bits = 1;
    sim::Controller controller(configs[0]);

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return fail("posix_openpt");
    if (grantpt(master) != 0 || unlockpt(master) != 0) return fail("grantpt/unlockpt");
    char path[256];
    if (ptsname_r(master, path, sizeof path) != 0) return fail("ptsname");
    // Keeping the slave side open ourselves means the master never reports
    // a hang-up while nobody else has it open.
    int slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return fail(path);
    termios raw;
    if (tcgetattr(slave, &raw) != 0) return fail("tcgetattr");
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&raw, speed_for(configs[0].line.baud));
    cfsetospeed(&raw, speed_for(configs[0].line.baud));
    if (tcsetattr(slave, TCSANOW, &raw) != 0) return fail("tcsetattr");
    if (fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) return fail("fcntl");

    // The stop signals are blocked except inside ppoll, so that none is lost
    // between the check of the flag and the wait.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t stops, waiting_mask;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, &waiting_mask);
    sigdelset(&waiting_mask, SIGTERM);
    sigdelset(&waiting_mask, SIGINT);

    std::printf("%s\n", path);
    std::fflush(stdout);

    const uint64_t origin = steady_us();
    bool watch_stdin = true;
    std::string unsent; // output the terminal could not take yet
    while (!stop_requested) {
        uint64_t now = steady_us() - origin;
        uint8_t byte;
        while (controller.next_output(now, byte))
            unsent.push_back(static_cast<char>(byte));
        while (!unsent.empty()) {
            ssize_t n = write(master, unsent.data(), unsent.size());
            if (n > 0) {
                unsent.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break; // full: try again after the next wait
        }

        pollfd fds[2] = {{master, POLLIN, 0}, {watch_stdin ? 0 : -1, POLLIN, 0}};
        uint64_t next = controller.next_output_time_us();
        timespec timeout{1, 0};
        if (!unsent.empty()) {
            timeout = {0, 1000000};
        } else if (next != sim::no_output_us) {
            uint64_t wait = next > now ? next - now : 0;
            if (wait < 1000000) timeout = {0, static_cast<long>(wait * 1000)};
        }
        int ready = ppoll(fds, 2, &timeout, &waiting_mask);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return fail("ppoll");
        }
        now = steady_us() - origin;
        if (fds[0].revents & POLLIN) {
            uint8_t buffer[256];
            ssize_t n = read(master, buffer, sizeof buffer);
            uint32_t their_baud = pty_baud(slave);
            bool garbled = their_baud != 0 && their_baud != controller.line_settings(now).baud;
            for (ssize_t i = 0; i < n; ++i)
                controller.receive(buffer[i], garbled, now);
        }
        if (fds[1].revents & POLLNVAL) {
            watch_stdin = false;
        } else if (fds[1].revents & (POLLIN | POLLHUP)) {
            char sink[256];
            ssize_t n = read(0, sink, sizeof sink);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
        }
    }
    close(slave);
    close(master);
    return 0;
}
