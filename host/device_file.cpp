#include "host/device_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

// The device number of the terminal open on `fd`: for /dev/tty or a console
// node the terminal it stands for, else the device itself.
bool terminal_device(int fd, dev_t& dev) {
    unsigned int real = 0;
    if (::ioctl(fd, TIOCGDEV, &real) == 0) {
        dev = makedev(major(real), minor(real));
        return true;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    dev = st.st_rdev;
    return true;
}

// The terminals that are this program's own: on its standard descriptors,
// and the controlling one.
std::vector<dev_t> own_terminals() {
    std::vector<dev_t> devs;
    dev_t dev;
    for (int fd = 0; fd <= 2; ++fd)
        if (::isatty(fd) && terminal_device(fd, dev)) devs.push_back(dev);
    int controlling = ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (controlling >= 0) {
        if (terminal_device(controlling, dev)) devs.push_back(dev);
        ::close(controlling);
    }
    return devs;
}

bool is_own(dev_t dev) {
    for (dev_t own : own_terminals())
        if (own == dev) return true;
    return false;
}

// /dev/tty (5,0), /dev/console (5,1) and /dev/tty0 (4,0) open whichever
// terminal is current.
bool stands_for_another(dev_t dev) {
    return (major(dev) == 5 && minor(dev) <= 1) || (major(dev) == 4 && minor(dev) == 0);
}

} // namespace

bool is_own_terminal(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    dev_t dev = st.st_rdev;
    if (stands_for_another(dev)) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false; // no such terminal now: opening the port will say so
        bool known = terminal_device(fd, dev);
        ::close(fd);
        if (!known) return false;
    }
    return is_own(dev);
}

bool device_usable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           ::access(path.c_str(), R_OK | W_OK) == 0;
}

std::string permission_message(const std::string& path) {
    std::string owner;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (const struct group* g = ::getgrgid(st.st_gid); g != nullptr && g->gr_name != nullptr)
            owner = g->gr_name;
        else
            owner = std::to_string(st.st_gid);
    }
    if (owner.empty()) return path + ": permission denied";
    return path + ": permission denied; the device belongs to group " + owner +
           ": add your user to it (sudo usermod -aG " + owner + " $USER) and log in again";
}

int open_device(const std::string& path, bool must_be_tty, std::string& error, bool* denied) {
    if (denied) *denied = false;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
        error = permission_message(path);
        if (denied) *denied = true;
        return -1;
    }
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
    // Serial traffic on the program's own terminal would go to its screen
    // and take its keys.
    dev_t dev;
    if (tty && terminal_device(fd, dev) && is_own(dev)) {
        error = path + " is this program's own terminal";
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
