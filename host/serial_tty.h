// A serial device of the host (a real port, a USB adapter, a pty) used as
// the far end of a virtual UART.
//
// The port is opened O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC and locked
// (TIOCEXCL and flock) so that no other program shares it. Its settings are
// saved at open and put back at close and, for ports still open then, at
// process exit. Raw mode is set flag by flag; errors of the host's receiver
// come back marked (PARMRK) and are reported with the byte. A read error or
// a hang-up makes the port silent: no more bytes either way, no crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct TtyFormat {
    uint32_t baud = 9600;
    uint8_t data_bits = 8; // 5 to 8
    char parity = 'N';     // N, E, O, M (mark), S (space)
    uint8_t stop_bits = 1; // 1 or 2
    bool operator==(const TtyFormat&) const = default;
};

struct TtyByte {
    uint8_t value = 0;
    bool error = false; // parity or framing error seen by the host
    bool break_condition = false;
};

class SerialTty {
  public:
    SerialTty() = default;
    ~SerialTty();
    SerialTty(const SerialTty&) = delete;
    SerialTty& operator=(const SerialTty&) = delete;

    // False with `error` saying why ("/dev/ttyS0: Permission denied",
    // "/dev/ttyUSB0: in use by another program", ...).
    bool open(const std::string& path, std::string& error);
    void close();
    bool is_open() const { return fd_ >= 0; }
    bool silent() const { return silent_; }
    const std::string& path() const { return path_; }
    // Descriptor to wait on for input, or -1.
    int fd() const { return silent_ ? -1 : fd_; }

    // Rate and format; false with a specific `error` when the host cannot
    // do them (the previous setting then stays).
    bool apply(const TtyFormat& format, std::string& error);
    const TtyFormat& format() const { return format_; }
    // DTR and RTS; ignored where the device has no modem lines (a pty).
    void set_modem_outputs(bool dtr, bool rts);

    // Everything readable now, without blocking.
    void read_available(std::vector<TtyByte>& out);
    // Writes what the device takes now; the rest waits for flush_output.
    void write(const uint8_t* data, size_t length);
    void flush_output();
    bool output_pending() const { return !pending_out_.empty(); }

  private:
    void go_silent();
    void decode(uint8_t byte, std::vector<TtyByte>& out);

    int fd_ = -1;
    bool silent_ = false;
    bool saved_valid_ = false;
    std::string path_;
    TtyFormat format_;
    std::vector<uint8_t> pending_out_;
    unsigned char saved_[128] = {}; // the termios found at open
    // PARMRK decoding state: 0 plain, 1 after 0xFF, 2 after 0xFF 0x00.
    int mark_state_ = 0;
};

// Restores and closes every port still open; also registered with atexit
// when the first port opens.
void restore_all_serial_ttys();

} // namespace host
