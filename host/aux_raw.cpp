#include "host/aux_raw.h"

#include "host/device_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace host {

AuxRaw::~AuxRaw() {
    close();
}

bool AuxRaw::open(const std::string& path, std::string& error) {
    close();
    int fd = open_device(path, false, error);
    if (fd < 0) return false;
    fd_ = fd;
    silent_ = false;
    return true;
}

void AuxRaw::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_out_.clear();
}

void AuxRaw::read_available(std::vector<uint8_t>& out) {
    if (fd_ < 0 || silent_) return;
    uint8_t buffer[256];
    for (;;) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        silent_ = true; // end of file or an error: the device is gone
        pending_out_.clear();
        return;
    }
}

void AuxRaw::write(uint8_t byte) {
    if (fd_ < 0 || silent_) return;
    pending_out_.push_back(byte);
    flush_output();
}

void AuxRaw::flush_output() {
    while (!pending_out_.empty() && fd_ >= 0 && !silent_) {
        ssize_t n = ::write(fd_, pending_out_.data(), pending_out_.size());
        if (n > 0) {
            pending_out_.erase(pending_out_.begin(), pending_out_.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        silent_ = true;
        pending_out_.clear();
    }
}

} // namespace host
