/*
 * Runs the simulator as a child joined by two pipes: its first output line names the terminal
 * device, and the held write end of the other pipe keeps it going. ask_on_tty is independent of
 * that object and works on a device path alone, opening it, sending one framed command and
 * gathering replies until the line goes quiet.
 */
#include "tests/support/sim_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace test {

SimServer::SimServer(const std::string& config) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // The child must drop its own copy of the write end, or its standard input would never
        // reach end of file.
        close(in[1]);
        close(out[0]);
        execl(ORVICAL_SIM_BINARY, ORVICAL_SIM_BINARY, config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    // With this copy closed, fgets sees end of file if the child exits without printing, for
    // instance after a failed execl, and path_ stays empty. Otherwise it would wait forever.
    close(out[1]);
    keep_open_ = in[1]; // the server runs until its standard input closes
    FILE* from = fdopen(out[0], "r");
    char line[256] = {};
    if (from && fgets(line, sizeof line, from)) path_ = line;
    while (!path_.empty() && (path_.back() == '\n' || path_.back() == '\r'))
        path_.pop_back();
    if (from) fclose(from);
}

SimServer::~SimServer() {
    if (keep_open_ >= 0) close(keep_open_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

namespace {

speed_t speed_of(unsigned baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    // Rates not listed above fall back to 9600.
    default:
        return B9600;
    }
}

} // namespace

std::string ask_on_tty(const std::string& path, unsigned baud, const std::string& command,
                       double seconds) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return "";
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        // Raw mode stops the terminal from turning an incoming CR into a newline, which would hide
        // the end of every frame from the loop below.
        cfmakeraw(&t);
        cfsetispeed(&t, speed_of(baud));
        cfsetospeed(&t, speed_of(baud));
        tcsetattr(fd, TCSANOW, &t);
    }
    const std::string framed = "\x01" + command + "\r";
    if (write(fd, framed.data(), framed.size()) != ssize_t(framed.size())) {
        close(fd);
        return "";
    }
    std::string replies, frame;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, int(seconds * 1000)) > 0) {
        char ch;
        if (read(fd, &ch, 1) != 1) break;
        // A start byte discards whatever was gathered before it, and a frame with no CR by the
        // timeout is dropped. Frames "A" and "B" give "A|B".
        if (ch == '\x01') {
            frame.clear();
        } else if (ch == '\r') {
            if (!replies.empty()) replies += '|';
            replies += frame;
            frame.clear();
        } else {
            frame.push_back(ch);
        }
    }
    close(fd);
    return replies;
}

} // namespace test
