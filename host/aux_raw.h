// A PS/2 device of the host reached through a raw byte device (for example
// /dev/serio_raw0): bytes written go to the device, bytes read came from it.
// Opened O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC and locked with flock.
// A read or write error makes it silent, never a crash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class AuxRaw {
  public:
    AuxRaw() = default;
    ~AuxRaw();
    AuxRaw(const AuxRaw&) = delete;
    AuxRaw& operator=(const AuxRaw&) = delete;

    bool open(const std::string& path, std::string& error);
    void close();
    bool silent() const { return silent_; }
    int fd() const { return silent_ ? -1 : fd_; }

    void read_available(std::vector<uint8_t>& out);
    void write(uint8_t byte);
    void flush_output();
    bool output_pending() const { return !pending_out_.empty(); }

  private:
    int fd_ = -1;
    bool silent_ = false;
    std::vector<uint8_t> pending_out_;
};

} // namespace host
