#include "host/device_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

int open_device(const std::string& path, bool must_be_tty, std::string& error) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A terminal another program holds exclusively (TIOCEXCL) refuses
        // the open with EBUSY.
        error = path + (errno == EBUSY ? std::string(": in use by another program")
                                       : ": " + std::string(std::strerror(errno)));
        return -1;
    }
    bool tty = ::isatty(fd);
    if (must_be_tty && !tty) {
        error = path + ": not a serial device";
        ::close(fd);
        return -1;
    }
    if ((tty && ::ioctl(fd, TIOCEXCL) < 0) || ::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        error = path + (errno == EWOULDBLOCK
                            ? std::string(": in use by another program")
                            : ": cannot be locked: " + std::string(std::strerror(errno)));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace host
