// A PS/2 device of the host reached through a raw byte device (for example
// /dev/serio_raw0): bytes written go to the device, bytes read came from it.
// Opened O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC and locked with flock.
// A read or write error, or the end of the file, makes it silent, never a
// crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/fd_channel.h"

namespace host {

class AuxRaw {
  public:
    explicit AuxRaw(FdIo& io = FdIo::system()) : channel_(FdChannel::EmptyRead::end_of_file, io) {}
    AuxRaw(const AuxRaw&) = delete;
    AuxRaw& operator=(const AuxRaw&) = delete;

    bool open(const std::string& path, std::string& error);
    // The last open failed because this user may not open the device.
    bool permission_denied() const { return permission_denied_; }
    void close() { channel_.close(); }
    bool silent() const { return channel_.gone(); }
    int fd() const { return channel_.wait_fd(); }

    // At most `max_bytes` of what is readable now; the rest stays with the
    // device.
    void read_available(std::vector<uint8_t>& out, size_t max_bytes) {
        channel_.read_available(out, max_bytes);
    }
    void write(uint8_t byte) { channel_.write(&byte, 1); }
    void flush_output() { channel_.flush_output(); }
    bool output_pending() const { return channel_.output_pending(); }

  private:
    FdChannel channel_;
    bool permission_denied_ = false;
};

} // namespace host
