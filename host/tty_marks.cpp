/*
 * Turns the marked stream back into bytes with flags, one input byte at a time. The state outlives
 * the call, so a mark split between two reads decodes like a whole one.
 */
#include "host/tty_marks.h"

namespace host {

void TtyMarkDecoder::decode(const uint8_t* data, size_t size, std::vector<TtyByte>& out) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = data[i];
        switch (state_) {
        case State::plain:
            if (byte == 0xFF)
                state_ = State::after_ff;
            else
                out.push_back(TtyByte{byte, false, false});
            break;
        case State::after_ff:
            if (byte == 0xFF) {
                out.push_back(TtyByte{0xFF, false, false});
                state_ = State::plain;
            } else if (byte == 0x00) {
                state_ = State::after_ff_00;
            } else {
                // Not a mark after all: keep both bytes.
                out.push_back(TtyByte{0xFF, false, false});
                out.push_back(TtyByte{byte, false, false});
                state_ = State::plain;
            }
            break;
        case State::after_ff_00:
            // The third byte settles the meaning: FF 00 41 gives 41 with the error flag, FF 00 00
            // gives a zero byte flagged as a break only.
            out.push_back(TtyByte{byte, byte != 0, byte == 0});
            state_ = State::plain;
            break;
        }
    }
}

} // namespace host
