// The line trace for technicians (ORVICAL_TRACE=FILE): every byte that
// crosses a serial or aux line, both ways, with its time, its port and the
// line errors it came with. Bytes are gathered into one line per command or
// reply frame where they form one: a frame ends at a carriage return, when
// the other direction of the same port starts, before a byte with bit 7 set
// (the sync byte of a touch report), after a pause, or at 16 bytes. Each line
// shows the time of the frame's first byte, the port, the direction ("->"
// towards the device, "<-" from it), the bytes in hexadecimal, the same as
// text (a dot for anything not printable) and the errors seen.
//
//          12.345678 COM1   -> 01 5A 0D                                         |.Z.|
//          12.349120 COM1   <- 01 30 0D                                         |.0.|
//          13.001002 COM2   <- 3F                                               |?| framing
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Line errors of a received byte.
inline constexpr uint8_t trace_parity = 0x01;
inline constexpr uint8_t trace_framing = 0x02;
inline constexpr uint8_t trace_break = 0x04;
inline constexpr uint8_t trace_overrun = 0x08;

class LineTrace {
  public:
    // Bytes of one direction further apart than this start a new line.
    static constexpr uint64_t pause_us = 20000;
    static constexpr size_t most_bytes_a_line = 16;

    // Creates or empties the file. Null with `error` set when it cannot.
    static std::unique_ptr<LineTrace> open(const std::string& path, std::string& error);
    // Writes into `out` (not closed here).
    explicit LineTrace(std::FILE* out, bool owned = false);
    ~LineTrace(); // writes what is still gathered
    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

    // One byte on `port` at `time_us`: from the device when `from_device`,
    // else towards it; `errors` as the trace_* bits.
    void byte(uint64_t time_us, const std::string& port, bool from_device, uint8_t value,
              uint8_t errors = 0);
    // Writes every gathered line out.
    void flush();

  private:
    struct Frame {
        std::string port;
        bool from_device = false;
        uint64_t first_us = 0, last_us = 0;
        std::vector<uint8_t> bytes;
        uint8_t errors = 0;
    };
    void write_line(const Frame& frame);
    Frame* frame_for(const std::string& port, bool from_device);

    std::FILE* out_;
    bool owned_;
    std::vector<Frame> open_; // at most one a port and direction
};

} // namespace host
