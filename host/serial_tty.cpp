#include "host/serial_tty.h"

#include "host/device_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

static_assert(sizeof(termios) <= 128, "saved termios does not fit");

// Ports open in this process, for the exit-time restore. A process-wide
// list is unavoidable here: atexit handlers take no argument.
std::vector<SerialTty*>& open_ttys() {
    static std::vector<SerialTty*> list;
    return list;
}

void restore_at_exit() {
    restore_all_serial_ttys();
}

bool speed_of(uint32_t baud, speed_t& speed) {
    switch (baud) {
    case 50:
        speed = B50;
        return true;
    case 75:
        speed = B75;
        return true;
    case 110:
        speed = B110;
        return true;
    case 134:
        speed = B134;
        return true;
    case 150:
        speed = B150;
        return true;
    case 200:
        speed = B200;
        return true;
    case 300:
        speed = B300;
        return true;
    case 600:
        speed = B600;
        return true;
    case 1200:
        speed = B1200;
        return true;
    case 1800:
        speed = B1800;
        return true;
    case 2400:
        speed = B2400;
        return true;
    case 4800:
        speed = B4800;
        return true;
    case 9600:
        speed = B9600;
        return true;
    case 19200:
        speed = B19200;
        return true;
    case 38400:
        speed = B38400;
        return true;
    case 57600:
        speed = B57600;
        return true;
    case 115200:
        speed = B115200;
        return true;
    default:
        return false;
    }
}

bool size_of(uint8_t bits, tcflag_t& size) {
    switch (bits) {
    case 5:
        size = CS5;
        return true;
    case 6:
        size = CS6;
        return true;
    case 7:
        size = CS7;
        return true;
    case 8:
        size = CS8;
        return true;
    default:
        return false;
    }
}

bool parity_of(char parity, tcflag_t& flags) {
    switch (parity) {
    case 'N':
        flags = 0;
        return true;
    case 'E':
        flags = PARENB;
        return true;
    case 'O':
        flags = PARENB | PARODD;
        return true;
#ifdef CMSPAR
    case 'M':
        flags = PARENB | PARODD | CMSPAR;
        return true;
    case 'S':
        flags = PARENB | CMSPAR;
        return true;
#endif
    default:
        return false;
    }
}

bool stop_of(uint8_t stop_bits, tcflag_t& flags) {
    switch (stop_bits) {
    case 1:
        flags = 0;
        return true;
    case 2:
        flags = CSTOPB;
        return true;
    default:
        return false;
    }
}

} // namespace

void restore_all_serial_ttys() {
    std::vector<SerialTty*> list = open_ttys();
    for (SerialTty* t : list)
        t->close();
}

SerialTty::~SerialTty() {
    close();
}

bool SerialTty::open(const std::string& path, std::string& error) {
    close();
    int fd = open_device(path, true, error);
    if (fd < 0) return false;
    termios saved{};
    if (::tcgetattr(fd, &saved) < 0) {
        error = path + ": cannot read its settings: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    std::memcpy(saved_, &saved, sizeof saved);
    saved_valid_ = true;
    fd_ = fd;
    path_ = path;
    silent_ = false;
    mark_state_ = 0;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(restore_at_exit);
    }
    open_ttys().push_back(this);
    TtyFormat start = format_;
    if (!apply(start, error)) {
        close();
        return false;
    }
    return true;
}

void SerialTty::close() {
    if (fd_ < 0) return;
    if (saved_valid_ && !silent_) {
        termios saved{};
        std::memcpy(&saved, saved_, sizeof saved);
        while (::tcsetattr(fd_, TCSANOW, &saved) < 0 && errno == EINTR) {
        }
    }
    ::close(fd_); // also drops the lock
    fd_ = -1;
    saved_valid_ = false;
    pending_out_.clear();
    auto& list = open_ttys();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool SerialTty::apply(const TtyFormat& format, std::string& error) {
    if (fd_ < 0) {
        error = "not open";
        return false;
    }
    speed_t speed;
    tcflag_t size, parity, stop;
    if (!speed_of(format.baud, speed)) {
        error = path_ + ": the host has no rate of " + std::to_string(format.baud) + " baud";
        return false;
    }
    if (!size_of(format.data_bits, size)) {
        error = path_ + ": " + std::to_string(format.data_bits) + " data bits are not possible";
        return false;
    }
    if (!parity_of(format.parity, parity)) {
        error = path_ + ": parity '" + std::string(1, format.parity) + "' is not possible";
        return false;
    }
    if (!stop_of(format.stop_bits, stop)) {
        error = path_ + ": " + std::to_string(format.stop_bits) + " stop bits are not possible";
        return false;
    }
    if (silent_) {
        format_ = format;
        return true;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) < 0) {
        error = path_ + ": cannot read its settings: " + std::strerror(errno);
        return false;
    }
    // Input: no break or CR/NL handling, no software flow control, the
    // eighth bit kept; parity checked and errors marked in the stream.
    t.c_iflag &= ~tcflag_t(IGNBRK);
    t.c_iflag &= ~tcflag_t(BRKINT);
    t.c_iflag &= ~tcflag_t(IGNPAR);
    t.c_iflag |= PARMRK;
    t.c_iflag |= INPCK;
    t.c_iflag &= ~tcflag_t(ISTRIP);
    t.c_iflag &= ~tcflag_t(INLCR);
    t.c_iflag &= ~tcflag_t(IGNCR);
    t.c_iflag &= ~tcflag_t(ICRNL);
    t.c_iflag &= ~tcflag_t(IXON);
    t.c_iflag &= ~tcflag_t(IXOFF);
    t.c_iflag &= ~tcflag_t(IXANY);
    t.c_iflag &= ~tcflag_t(IMAXBEL);
    // Output: bytes as they are.
    t.c_oflag &= ~tcflag_t(OPOST);
    // No line discipline: no echo, no canonical lines, no signals.
    t.c_lflag &= ~tcflag_t(ECHO);
    t.c_lflag &= ~tcflag_t(ECHONL);
    t.c_lflag &= ~tcflag_t(ECHOE);
    t.c_lflag &= ~tcflag_t(ECHOK);
    t.c_lflag &= ~tcflag_t(ICANON);
    t.c_lflag &= ~tcflag_t(ISIG);
    t.c_lflag &= ~tcflag_t(IEXTEN);
    // Control: receiver on, modem status ignored, no hardware flow control,
    // DTR left alone on close; then size, parity and stop bits.
    t.c_cflag |= CREAD;
    t.c_cflag |= CLOCAL;
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_cflag &= ~tcflag_t(HUPCL);
    t.c_cflag &= ~tcflag_t(CSIZE);
    t.c_cflag |= size;
    t.c_cflag &= ~tcflag_t(PARENB | PARODD);
#ifdef CMSPAR
    t.c_cflag &= ~tcflag_t(CMSPAR);
#endif
    t.c_cflag |= parity;
    t.c_cflag &= ~tcflag_t(CSTOPB);
    t.c_cflag |= stop;
    // Reads return at once with what is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) < 0 || ::cfsetospeed(&t, speed) < 0) {
        error = path_ + ": cannot set " + std::to_string(format.baud) + " baud";
        return false;
    }
    int r;
    do {
        r = ::tcsetattr(fd_, TCSANOW, &t);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        error = path_ + ": cannot apply its settings: " + std::strerror(errno);
        return false;
    }
    format_ = format;
    return true;
}

void SerialTty::set_modem_outputs(bool dtr, bool rts) {
    if (fd_ < 0 || silent_) return;
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on) ::ioctl(fd_, TIOCMBIS, &on);
    if (off) ::ioctl(fd_, TIOCMBIC, &off);
}

void SerialTty::go_silent() {
    // The device is gone (unplugged, hung up) or failing: no more traffic,
    // and nothing to wait on.
    silent_ = true;
    pending_out_.clear();
}

void SerialTty::decode(uint8_t byte, std::vector<TtyByte>& out) {
    // With PARMRK a byte received with an error arrives as 0xFF 0x00 byte
    // (a break as 0xFF 0x00 0x00) and a real 0xFF as 0xFF 0xFF.
    switch (mark_state_) {
    case 0:
        if (byte == 0xFF) {
            mark_state_ = 1;
            return;
        }
        out.push_back(TtyByte{byte, false, false});
        return;
    case 1:
        if (byte == 0xFF) {
            out.push_back(TtyByte{0xFF, false, false});
            mark_state_ = 0;
        } else if (byte == 0x00) {
            mark_state_ = 2;
        } else {
            // Not a mark after all: keep both bytes.
            out.push_back(TtyByte{0xFF, false, false});
            out.push_back(TtyByte{byte, false, false});
            mark_state_ = 0;
        }
        return;
    default:
        out.push_back(TtyByte{byte, byte != 0, byte == 0});
        mark_state_ = 0;
        return;
    }
}

void SerialTty::read_available(std::vector<TtyByte>& out) {
    if (fd_ < 0 || silent_) return;
    uint8_t buffer[512];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i)
                decode(buffer[i], out);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // 0 on a tty with VMIN 0 just means nothing there; but a hung-up
        // line reports it through poll, so look once.
        if (n == 0) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) go_silent();
            return;
        }
        go_silent();
        return;
    }
}

void SerialTty::write(const uint8_t* data, size_t length) {
    if (fd_ < 0 || silent_) return;
    pending_out_.insert(pending_out_.end(), data, data + length);
    flush_output();
}

void SerialTty::flush_output() {
    while (!pending_out_.empty() && !silent_ && fd_ >= 0) {
        ssize_t n = ::write(fd_, pending_out_.data(), pending_out_.size());
        if (n > 0) {
            pending_out_.erase(pending_out_.begin(), pending_out_.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        go_silent();
    }
}

} // namespace host
