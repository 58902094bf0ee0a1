/*
 * Opens a pseudo-terminal pair, sets it raw at the requested rate and waits on it together with
 * standard input and stop signals. The signal handler reaches the waiting code through a
 * process-wide flag and pipe: the flag records the stop, the pipe only wakes the wait. The end of
 * standard input is noticed only inside wait, so a caller has to keep calling wait and check
 * stop_requested between calls.
 */
#include "host/pty.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "host/tty_speed.h"

namespace host {

namespace {

// A stop signal sets the flag and writes to a pipe that every wait watches,
// so a signal that arrives just before the wait still ends it. Signal
// handlers take no argument, hence the process-wide state.
volatile sig_atomic_t stop_signalled = 0;
int stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
    // The handler can interrupt code that is about to read errno, and write may change it.
    int saved = errno;
    stop_signalled = 1;
    if (stop_pipe[1] >= 0) {
        char one = 1;
        // The pipe is non-blocking, so a full one cannot hang the handler; the bytes already in it
        // wake the wait anyway.
        [[maybe_unused]] ssize_t n = ::write(stop_pipe[1], &one, 1);
    }
    errno = saved;
}

bool take_stop_signals(std::string& error) {
    // The pipe is made once and kept for the process, so a second server reuses it.
    if (stop_pipe[0] < 0 && ::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a closed pipe then fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

std::string failed(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

PtyServer::~PtyServer() {
    if (slave_ >= 0) ::close(slave_);
    master_.close();
}

bool PtyServer::open(uint32_t baud, std::string& error) {
    speed_t speed;
    // Checked first, so an unknown rate fails before anything is opened.
    if (!speed_of(baud, speed)) {
        error = "the host has no rate of " + std::to_string(baud) + " baud";
        return false;
    }
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = failed("posix_openpt");
        return false;
    }
    master_.open(master);
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = failed("grantpt/unlockpt");
        return false;
    }
    char path[256];
    if (::ptsname_r(master, path, sizeof path) != 0) {
        error = failed("ptsname");
        return false;
    }
    path_ = path;
    // Keeping the slave side open ourselves means the master never reports
    // a hang-up while nobody else has it open.
    slave_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error = failed(path_);
        return false;
    }
    termios raw;
    if (::tcgetattr(slave_, &raw) != 0) {
        error = failed("tcgetattr");
        return false;
    }
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&raw, speed);
    ::cfsetospeed(&raw, speed);
    if (::tcsetattr(slave_, TCSANOW, &raw) != 0) {
        error = failed("tcsetattr");
        return false;
    }
    if (::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        error = failed("fcntl");
        return false;
    }
    // Comes last, so an open that failed earlier leaves the signal actions as they were.
    return take_stop_signals(error);
}

bool PtyServer::stop_requested() const {
    return stop_signalled || stdin_ended_;
}

void PtyServer::wait(uint64_t deadline_us) {
    if (stop_requested()) return;
    std::vector<int> fds = {master_.wait_fd(), watch_stdin_ ? 0 : -1, stop_pipe[0]};
    clock_.wait_until(deadline_us, fds);
    char sink[64];
    // Empties the pipe so that old bytes do not end a later wait; the stop itself stays in the
    // flag.
    while (stop_pipe[0] >= 0 && ::read(stop_pipe[0], sink, sizeof sink) > 0) {
    }
    look_at_stdin();
}

void PtyServer::look_at_stdin() {
    if (!watch_stdin_) return;
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    // Descriptor 0 is not open at all. That does not count as an end of input, so the server runs
    // on without watching it.
    if (p.revents & POLLNVAL) {
        watch_stdin_ = false;
    } else if (p.revents & (POLLIN | POLLHUP)) {
        // Input is read only to find its end; the bytes are thrown away.
        char sink[256];
        ssize_t n = ::read(0, sink, sizeof sink);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) stdin_ended_ = true;
    }
}

uint32_t PtyServer::peer_baud() const {
    termios t;
    // Both sides share one set of terminal settings, so our own slave descriptor shows what the
    // peer has set.
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return 0;
    return baud_of(::cfgetospeed(&t));
}

} // namespace host
