/*
 * Moves bytes between memory and one descriptor through FdIo, repeating interrupted calls and
 * returning when the device would block. A failure on either path ends in go_silent(), which sets
 * gone_; from then on reads, writes and flushes do nothing until open() installs another
 * descriptor. The descriptor must already be non-blocking, since nothing here sets that mode.
 */
#include "host/fd_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

ssize_t FdIo::read(int fd, uint8_t* buffer, size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t FdIo::write(int fd, const uint8_t* data, size_t size) {
    return ::write(fd, data, size);
}

int FdIo::poll(pollfd& p, int timeout_ms) {
    return ::poll(&p, 1, timeout_ms);
}

int FdIo::close(int fd) {
    return ::close(fd);
}

int FdIo::set_break(int fd, bool on) {
    return ::ioctl(fd, on ? TIOCSBRK : TIOCCBRK);
}

FdIo& FdIo::system() {
    static FdIo io;
    return io;
}

void FdChannel::open(int fd) {
    close();
    fd_ = fd;
    gone_ = false;
    failure_.clear();
}

// Can be repeated, as fd_ becomes -1 after the first time. Unsent output is dropped, while gone_
// and failure_ keep their values until the next open().
void FdChannel::close() {
    if (fd_ >= 0) io_->close(fd_);
    fd_ = -1;
    pending_out_.clear();
}

void FdChannel::go_silent(const std::string& why) {
    if (gone_) return;
    // The descriptor itself stays open until close().
    gone_ = true;
    failure_ = why;
    pending_out_.clear();
}

void FdChannel::fail(const char* call) {
    go_silent(std::string(call) + ": " + std::strerror(errno));
}

void FdChannel::check_hangup() {
    // poll reports hang-up and error flags unasked, and time-out 0 keeps it from waiting.
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
        p.revents = 0;
        n = io_->poll(p, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        fail("poll");
    else if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        go_silent("hung up");
}

void FdChannel::read_available(std::vector<uint8_t>& out, size_t max_bytes) {
    uint8_t buffer[512];
    while (max_bytes > 0 && fd_ >= 0 && !gone_) {
        // With max_bytes 600, a full read of 512 is followed by one of at most 88.
        ssize_t n = io_->read(fd_, buffer, std::min(sizeof buffer, max_bytes));
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            max_bytes -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) {
            fail("read");
        } else if (empty_read_ == EmptyRead::end_of_file) {
            go_silent("end of file");
        } else {
            check_hangup();
        }
        return;
    }
}

void FdChannel::write(const uint8_t* data, size_t size) {
    if (fd_ < 0 || gone_) return;
    // Queued behind older leftovers, so bytes leave in the order they were written.
    pending_out_.insert(pending_out_.end(), data, data + size);
    flush_output();
}

void FdChannel::flush_output() {
    while (!pending_out_.empty() && fd_ >= 0 && !gone_) {
        ssize_t n = io_->write(fd_, pending_out_.data(), pending_out_.size());
        if (n > 0) {
            pending_out_.erase(pending_out_.begin(), pending_out_.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0)
            fail("write");
        else
            go_silent("write: nothing taken");
    }
}

} // namespace host
