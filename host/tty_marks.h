// Bytes from a terminal whose input errors are marked in the stream
// (PARMRK without IGNPAR): a byte received with a parity or framing error
// arrives as 0xFF 0x00 byte, a break as 0xFF 0x00 0x00, and a real 0xFF
// as 0xFF 0xFF. A read may end in the middle of a mark, so the decoder
// keeps its place from one read to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct TtyByte {
    uint8_t value = 0;
    bool error = false; // parity or framing error seen by the host
    bool break_condition = false;
    bool operator==(const TtyByte&) const = default;
};

class TtyMarkDecoder {
  public:
    // Appends the bytes `data` completes; an unfinished mark waits for the
    // next call.
    void decode(const uint8_t* data, size_t size, std::vector<TtyByte>& out);
    // Forgets an unfinished mark (a new device, or the old one reopened).
    void reset() { state_ = State::plain; }
    bool in_mark() const { return state_ != State::plain; }

  private:
    enum class State : uint8_t { plain, after_ff, after_ff_00 };
    State state_ = State::plain;
};

} // namespace host
