// A serial device of the host (a real port, a USB adapter, a pty) used as
// the far end of a virtual UART.
//
// The port is opened O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC and locked
// (TIOCEXCL and flock) so that no other program shares it. Its settings are
// saved at open and put back at close and, for ports still open then, on
// the process's way out (host/restore_on_exit: exit and fatal signals; a
// stop leaves them as they are, the port is still ours). Raw mode is set
// flag by flag; errors of the host's receiver come back marked (PARMRK) and
// are reported with the byte. A read error or a hang-up makes the port
// silent: no more bytes either way, no crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/fd_channel.h"
#include "host/restore_on_exit.h"
#include "host/tty_marks.h"

namespace host {

struct TtyFormat {
    uint32_t baud = 9600;
    uint8_t data_bits = 8; // 5 to 8
    char parity = 'N';     // N, E, O, M (mark), S (space)
    uint8_t stop_bits = 1; // 1 or 2
    bool operator==(const TtyFormat&) const = default;
};

class SerialTty {
  public:
    explicit SerialTty(FdIo& io = FdIo::system()) : channel_(FdChannel::EmptyRead::no_data, io) {}
    ~SerialTty();
    SerialTty(const SerialTty&) = delete;
    SerialTty& operator=(const SerialTty&) = delete;

    // False with `error` saying why ("/dev/ttyS0: Permission denied",
    // "/dev/ttyUSB0: in use by another program", ...).
    bool open(const std::string& path, std::string& error);
    // The last open failed because this user may not open the device.
    bool permission_denied() const { return permission_denied_; }
    void close();
    bool is_open() const { return channel_.is_open(); }
    bool silent() const { return channel_.gone(); }
    // Why the port went silent ("hung up", "read: Input/output error").
    const std::string& failure() const { return channel_.failure(); }
    const std::string& path() const { return path_; }
    // Descriptor to wait on for input, or -1.
    int fd() const { return channel_.wait_fd(); }

    // Rate and format; false with a specific `error` when the host cannot
    // do them (the previous setting then stays).
    bool apply(const TtyFormat& format, std::string& error);
    const TtyFormat& format() const { return format_; }
    // DTR and RTS; ignored where the device has no modem lines (a pty).
    void set_modem_outputs(bool dtr, bool rts);
    // Holds the transmit line in break while `on`; ignored where the device
    // cannot (a pty). Closing the port lets a break go.
    void set_break(bool on);
    bool break_on() const { return break_on_; }

    // What is readable now, without blocking: at most `max_bytes` as the
    // device sends them (a marked byte takes three, so fewer may come out);
    // the rest stays in the kernel's buffer.
    void read_available(std::vector<TtyByte>& out, size_t max_bytes = SIZE_MAX);
    // Writes what the device takes now; the rest waits for flush_output.
    void write(const uint8_t* data, size_t length) { channel_.write(data, length); }
    void flush_output() { channel_.flush_output(); }
    bool output_pending() const { return channel_.output_pending(); }

  private:
    FdChannel channel_;
    TtyMarkDecoder marks_;
    std::vector<uint8_t> raw_; // bytes as read, before the marks are decoded
    bool saved_valid_ = false;
    bool break_on_ = false;
    bool permission_denied_ = false;
    RestoreSlot restore_slot_ = 0; // the saved settings in the exit-time registry
    std::string path_;
    TtyFormat format_;
    unsigned char saved_[128] = {}; // the termios found at open
};

} // namespace host
