/*
 * Runs a host tty as a raw byte line that can be given back as it was found. open saves the
 * termios, registers them for the exit path and only then changes the device through apply; close
 * releases a break, restores the settings, drops the registration and closes the descriptor, in
 * that order. Received bytes pass from channel_ through marks_, which relies on the PARMRK input
 * mode that apply sets. When the channel is gone, the setters leave the device alone.
 */
#include "host/serial_tty.h"

#include "host/device_file.h"
#include "host/restore_on_exit.h"
#include "host/tty_speed.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

// saved_ is a plain array of 128 bytes filled by memcpy, so a larger termios would overrun it.
static_assert(sizeof(termios) <= 128, "saved termios does not fit");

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
    // CMSPAR makes the parity bit constant: 1 (mark) with PARODD, 0 (space) without it.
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

SerialTty::~SerialTty() {
    close();
}

bool SerialTty::open(const std::string& path, std::string& error) {
    close();
    int fd = open_device(path, true, error, &permission_denied_);
    if (fd < 0) return false;
    termios saved{};
    if (::tcgetattr(fd, &saved) < 0) {
        // The message is built before ::close, which may change errno. channel_ does not hold fd
        // yet, so it is closed here directly.
        error = path + ": cannot read its settings: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    std::memcpy(saved_, &saved, sizeof saved);
    saved_valid_ = true;
    channel_.open(fd);
    path_ = path;
    marks_.reset();
    break_on_ = false;
    // Registered before anything is changed, so that no way out misses it.
    restore_slot_ = keep_serial_settings(fd, saved);
    // format_ outlives close, so a reopened port starts with the last format applied, and a new
    // object with 9600 8N1.
    TtyFormat start = format_;
    if (!apply(start, error)) {
        close();
        return false;
    }
    return true;
}

void SerialTty::close() {
    if (!channel_.is_open()) return;
    // Needs the open channel and the registry slot, so it comes before both are given up.
    set_break(false);
    if (saved_valid_ && !channel_.gone()) {
        termios saved{};
        std::memcpy(&saved, saved_, sizeof saved);
        while (::tcsetattr(channel_.descriptor(), TCSANOW, &saved) < 0 && errno == EINTR) {
        }
    }
    // Dropped only once put back, and before the descriptor can be reused.
    drop_restore(restore_slot_);
    restore_slot_ = 0;
    channel_.close(); // also drops the lock
    saved_valid_ = false;
}

// The format is checked in full before the device is touched, so a refused one, such as 9 data
// bits, changes neither the line nor format_.
bool SerialTty::apply(const TtyFormat& format, std::string& error) {
    if (!channel_.is_open()) {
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
    // A lost device still accepts a possible format, so a caller that reprograms the rate sees no
    // error.
    if (channel_.gone()) {
        format_ = format;
        return true;
    }
    const int fd = channel_.descriptor();
    termios t{};
    if (::tcgetattr(fd, &t) < 0) {
        error = path_ + ": cannot read its settings: " + std::strerror(errno);
        return false;
    }
    // Input: no break or CR/NL handling, no software flow control, the
    // eighth bit kept; parity checked and errors marked in the stream.
    t.c_iflag &= ~tcflag_t(IGNBRK);
    t.c_iflag &= ~tcflag_t(BRKINT);
    t.c_iflag &= ~tcflag_t(IGNPAR);
    // With IGNPAR and ISTRIP off, a bad byte 0x41 arrives as FF 00 41, a break as FF 00 00 and a
    // genuine FF as FF FF.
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
    // The size is a field, not a flag: on Linux, CS7 ORed over an old CS8 would still read as CS8.
    t.c_cflag &= ~tcflag_t(CSIZE);
    t.c_cflag |= size;
    t.c_cflag &= ~tcflag_t(PARENB | PARODD);
#ifdef CMSPAR
    // Left set, it would turn a later even parity into space parity.
    t.c_cflag &= ~tcflag_t(CMSPAR);
#endif
    t.c_cflag |= parity;
    t.c_cflag &= ~tcflag_t(CSTOPB);
    t.c_cflag |= stop;
    // Reads return at once with what is there.
    t.c_cc[VMIN] = 0;
    // With both at 0 a read on a quiet line may return 0 bytes, which is then no end of file.
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) < 0 || ::cfsetospeed(&t, speed) < 0) {
        error = path_ + ": cannot set " + std::to_string(format.baud) + " baud";
        return false;
    }
    int r;
    do {
        r = ::tcsetattr(fd, TCSANOW, &t);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        error = path_ + ": cannot apply its settings: " + std::strerror(errno);
        return false;
    }
    format_ = format;
    return true;
}

void SerialTty::set_modem_outputs(bool dtr, bool rts) {
    if (!channel_.is_open() || channel_.gone()) return;
    const int fd = channel_.descriptor();
    // For DTR on and RTS off, on is TIOCM_DTR and off is TIOCM_RTS; a mask of 0 skips its call.
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on) ::ioctl(fd, TIOCMBIS, &on);
    if (off) ::ioctl(fd, TIOCMBIC, &off);
}

void SerialTty::set_break(bool on) {
    if (on == break_on_ || !channel_.is_open()) return;
    break_on_ = on;
    if (!channel_.gone()) channel_.io().set_break(channel_.descriptor(), on);
    note_break_held(restore_slot_, on);
}

void SerialTty::read_available(std::vector<TtyByte>& out, size_t max_bytes) {
    raw_.clear();
    // The limit counts raw bytes, so it can cut a three-byte mark; marks_ lives on between calls
    // and is reset only by open.
    channel_.read_available(raw_, max_bytes);
    marks_.decode(raw_.data(), raw_.size(), out);
}

} // namespace host
