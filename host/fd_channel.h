// A non-blocking host descriptor carrying bytes both ways: what is readable
// is taken at once, up to what the caller can use (the rest stays in the
// kernel's buffer), output the device does not take now waits for the next
// flush, and a device that has gone away (unplugged, hung up,
// failing) makes the channel silent for good, with the reason kept.
//
// The system calls go through `FdIo`, so that tests can make a descriptor
// fail in ways a pseudo-terminal never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace host {

class FdIo {
  public:
    virtual ~FdIo() = default;
    virtual ssize_t read(int fd, uint8_t* buffer, size_t size);
    virtual ssize_t write(int fd, const uint8_t* data, size_t size);
    virtual int poll(pollfd& p, int timeout_ms);
    virtual int close(int fd);
    // Holds the line of a terminal in break (on) or lets it go (off).
    virtual int set_break(int fd, bool on);

    // The real system calls.
    static FdIo& system();
};

class FdChannel {
  public:
    // What a read that returns nothing means.
    enum class EmptyRead {
        end_of_file, // a plain device: it has gone away
        no_data,     // a terminal with VMIN 0: nothing now; a hang-up shows in poll
    };

    explicit FdChannel(EmptyRead empty_read, FdIo& io = FdIo::system())
        : empty_read_(empty_read), io_(&io) {}
    ~FdChannel() { close(); }
    FdChannel(const FdChannel&) = delete;
    FdChannel& operator=(const FdChannel&) = delete;

    // Takes over `fd` (closed by close()).
    void open(int fd);
    void close();
    bool is_open() const { return fd_ >= 0; }
    bool gone() const { return gone_; }
    // The descriptor while open, gone or not.
    int descriptor() const { return fd_; }
    // Descriptor to wait on for input: -1 once gone.
    int wait_fd() const { return gone_ ? -1 : fd_; }
    // Why the channel went silent: "hung up", "end of file", "read: ...".
    const std::string& failure() const { return failure_; }
    FdIo& io() { return *io_; }

    // Appends what is readable now, at most `max_bytes`, without blocking.
    // A device that never runs dry (/dev/zero) is read no further than that.
    void read_available(std::vector<uint8_t>& out, size_t max_bytes = SIZE_MAX);
    // Writes what the device takes now; the rest waits for flush_output.
    void write(const uint8_t* data, size_t size);
    void flush_output();
    bool output_pending() const { return !pending_out_.empty(); }
    // No more traffic either way, and nothing to wait on.
    void go_silent(const std::string& why);

  private:
    void check_hangup();
    void fail(const char* call);

    EmptyRead empty_read_;
    FdIo* io_;
    int fd_ = -1;
    bool gone_ = false;
    std::string failure_;
    std::vector<uint8_t> pending_out_;
};

} // namespace host
