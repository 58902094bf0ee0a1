// Fuzzes the terminal input decoder. The input is split into reads whose
// sizes and arrival times come from control bytes; the decoder must keep its
// promises whatever it is fed:
// - pending bytes have a deadline after now and at most one time-out away,
//   and nothing is pending once that deadline has been settled;
// - keys are non-zero, mouse positions lie on the 80 x 25 cell grid;
// - reads that arrive together decode as if they had come in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/term_input.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_events(const std::vector<host::TermEvent>& events) {
    for (const host::TermEvent& e : events) {
        if (e.type == host::TermEvent::Type::key) {
            check(e.key != 0);
        } else {
            check(e.x_px >= 0 && e.x_px <= 79 * 8 && e.x_px % 8 == 0);
            check(e.y_px >= 0 && e.y_px <= 24 * 8 && e.y_px % 8 == 0);
        }
    }
}

struct Read {
    std::string_view bytes;
    uint64_t gap_us;
};

std::vector<Read> split(const uint8_t* data, size_t size) {
    std::vector<Read> reads;
    size_t at = 0;
    while (at < size) {
        uint8_t control = data[at++];
        size_t length = 1 + (control & 0x0F);
        if (length > size - at) length = size - at;
        // Gaps of 0 to 75 ms in steps of 5 ms: either side of the time-out.
        uint64_t gap = static_cast<uint64_t>(control >> 4) * 5'000;
        reads.push_back({std::string_view(reinterpret_cast<const char*>(data) + at, length), gap});
        at += length;
    }
    return reads;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<Read> reads = split(data, size);
    const uint64_t timeout = host::TermInput::escape_timeout_us;

    // With the arrival times.
    host::TermInput timed;
    uint64_t now = 0;
    for (const Read& r : reads) {
        now += r.gap_us;
        timed.feed(r.bytes, now);
        if (timed.pending())
            check(timed.deadline_us() > now && timed.deadline_us() <= now + timeout);
        else
            check(timed.deadline_us() == UINT64_MAX);
        check_events(timed.take_events());
    }
    timed.flush_expired(timed.deadline_us());
    check(!timed.pending());
    check_events(timed.take_events());

    // All at one instant: in pieces or whole, the same events.
    host::TermInput pieces, whole;
    std::string all;
    for (const Read& r : reads) {
        pieces.feed(r.bytes, 0);
        all.append(r.bytes);
    }
    whole.feed(all, 0);
    pieces.flush_expired(timeout);
    whole.flush_expired(timeout);
    check(pieces.take_events() == whole.take_events());
    return 0;
}
