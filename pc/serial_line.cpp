/*
 * Turns each byte sent into timed level changes on the sender's wire, and those changes back into
 * bytes for the peer on the other side. Sending, breaks and new receiver settings lead to hunt(),
 * which finds the next start edge and books one scheduler event. That event runs decode(), which
 * samples the frame, prunes the changes behind it, hands the byte over and hunts again. A wire has
 * at most one decode pending, and its changes stay in time order with alternating levels.
 */
#include "pc/serial_line.h"

#include <algorithm>
#include <array>

namespace pc {

namespace {
constexpr uint64_t ps_per_us = 1000000;
// Rounds up so that an event booked for a point on the wire does not run before it: 1000001 ps
// becomes 2 us.
uint64_t ps_to_us_ceil(uint64_t ps) {
    return (ps + ps_per_us - 1) / ps_per_us;
}
} // namespace

LineSettings LineSettings::from_baud(uint32_t baud, uint8_t data_bits, Parity parity,
                                     uint8_t stop_bits) {
    LineSettings s;
    s.bit_time_ps = baud ? ps_per_second / baud : 0;
    s.data_bits = data_bits;
    s.parity = parity;
    s.stop_bits = stop_bits;
    return s;
}

LineSettings LineSettings::from_divisor(uint32_t divisor, uint8_t data_bits, Parity parity,
                                        uint8_t stop_bits) {
    LineSettings s;
    if (divisor == 0) divisor = 65536;
    // Multiplying first keeps the precision: divisor 7 gives 60763888 ps, where 7 times the
    // truncated bit time of divisor 1 would give 60763885.
    s.bit_time_ps = ps_per_second * divisor / uart_clock_hz;
    s.data_bits = data_bits;
    s.parity = parity;
    s.stop_bits = stop_bits;
    return s;
}

uint32_t LineSettings::baud() const {
    if (bit_time_ps == 0) return 0;
    // Adding half the bit time rounds to nearest: divisor 11 has a bit time of 95486111 ps, about
    // 10472.7 baud, and reads as 10473.
    return static_cast<uint32_t>((ps_per_second + bit_time_ps / 2) / bit_time_ps);
}

void SerialLine::Changes::pop_back() {
    list_.pop_back();
    if (empty()) {
        list_.clear();
        first_ = 0;
    }
}

// Usually only the index moves. With 128 entries, the 64th drop erases the dropped half and moves
// 64 down, so pointers into the list do not survive this call.
void SerialLine::Changes::pop_front() {
    ++first_;
    if (empty()) {
        list_.clear();
        first_ = 0;
    } else if (first_ >= 64 && first_ * 2 >= list_.size()) {
        // Mostly dropped: move the rest down (each change moves a bounded
        // number of times).
        list_.erase(list_.begin(), list_.begin() + static_cast<std::ptrdiff_t>(first_));
        first_ = 0;
    }
}

SerialLine::SerialLine(Scheduler& scheduler, Now now_us)
    : scheduler_(scheduler), now_us_(std::move(now_us)) {
    // A few frames' worth each way before the list grows.
    for (Side& s : sides_)
        s.out.changes.reserve(128);
}

SerialLine::~SerialLine() {
    // A pending decode event holds `this`, so it must not outlive the line.
    for (Side& s : sides_)
        if (s.out.decode_pending) scheduler_.cancel(s.out.decode_event);
}

void SerialLine::attach(LineSide side, LinePeer* peer) {
    side_(side).peer = peer;
}

void SerialLine::set_settings(LineSide side, const LineSettings& settings) {
    Side& s = side_(side);
    // Stopping here on equal settings lets a peer copy the new settings to its own side without
    // the two sides notifying each other forever.
    if (s.settings == settings) return;
    s.settings = settings;
    // This side's receiver starts afresh: what already went by on the
    // incoming wire is not decoded again with the new settings.
    Wire& in = side_(other(side)).out;
    // A frame already being received finishes with the settings saved in decode_rx; the hunt after
    // it picks up the new ones.
    if (!in.decode_pending) {
        in.hunt_from_ps = std::max(in.hunt_from_ps, now_ps());
        hunt(other(side));
    }
    if (LinePeer* p = side_(other(side)).peer) p->peer_settings_changed(settings);
}

void SerialLine::set_modem_lines(LineSide side, uint8_t lines) {
    Side& s = side_(side);
    if (s.modem == lines) return;
    s.modem = lines;
    if (LinePeer* p = side_(other(side)).peer) p->peer_modem_changed(lines);
}

// Needs at_ps no earlier than the last change. A level equal to the current one adds nothing,
// which keeps the levels alternating.
void SerialLine::add_change(Wire& w, uint64_t at_ps, bool level) {
    bool current = w.changes.empty() ? w.base_level : w.changes.back().level;
    if (current == level) return;
    if (!w.changes.empty() && w.changes.back().at_ps == at_ps) {
        w.changes.pop_back(); // a zero-length level: drop it
        // After a frame with a low stop bit the line rises at its end; if the next start bit falls
        // at that same moment, the rise is removed and the line simply stays low.
        bool before = w.changes.empty() ? w.base_level : w.changes.back().level;
        if (before != level) w.changes.push_back(Change{at_ps, level});
        return;
    }
    w.changes.push_back(Change{at_ps, level});
}

void SerialLine::prune(Wire& w, uint64_t before_ps) {
    // Keep the base level right: it becomes the level of the last dropped
    // change.
    while (!w.changes.empty() && w.changes.front().at_ps < before_ps) {
        w.base_level = w.changes.front().level;
        w.changes.pop_front();
    }
}

uint64_t SerialLine::send(LineSide side, uint8_t byte, FrameFaults faults) {
    return send_from(side, byte, now_us_(), faults);
}

uint64_t SerialLine::send_from(LineSide side, uint8_t byte, uint64_t from_us, FrameFaults faults) {
    Side& s = side_(side);
    Wire& w = s.out;
    const LineSettings& tx = s.settings;
    uint64_t start = std::max(from_us * ps_per_us, w.tx_free_ps);
    // A break's edge can lie later than the last frame's end, and changes must be appended in time
    // order.
    if (!w.changes.empty()) start = std::max(start, w.changes.back().at_ps);
    if (tx.bit_time_ps == 0) return ps_to_us_ceil(start); // not driven: nothing goes out

    // Room for the longest frame: start bit, 8 data bits, parity and 2 stop bits.
    std::array<bool, 12> bits{};
    unsigned n = 0;
    bits[n++] = false; // start bit
    unsigned ones = 0;
    for (unsigned i = 0; i < tx.data_bits; ++i) {
        bool b = (byte >> i) & 1;
        ones += b;
        bits[n++] = b;
    }
    if (tx.parity != Parity::none) {
        bool p = false;
        switch (tx.parity) {
        case Parity::even:
            // 0x07 has three ones, so even parity sends a 1 to make four.
            p = ones & 1;
            break;
        case Parity::odd:
            p = !(ones & 1);
            break;
        case Parity::mark:
            p = true;
            break;
        case Parity::space:
            p = false;
            break;
        case Parity::none:
            break;
        }
        bits[n++] = faults.wrong_parity ? !p : p;
    }
    for (unsigned i = 0; i < tx.stop_bits; ++i)
        bits[n++] = !faults.stop_low;
    if (faults.all_low) std::fill(bits.begin(), bits.begin() + n, false);

    // During a break the frame leaves no mark on the wire, yet it still takes up the transmitter's
    // time below.
    if (!w.held_low) {
        for (unsigned i = 0; i < n; ++i)
            add_change(w, start + i * tx.bit_time_ps, bits[i]);
        // Back to idle high. This adds a change only if the frame ended low, through stop_low or
        // all_low.
        add_change(w, start + n * tx.bit_time_ps, true);
    }
    w.tx_free_ps = start + n * tx.bit_time_ps;
    if (!w.decode_pending) hunt(side);
    return ps_to_us_ceil(w.tx_free_ps);
}

uint64_t SerialLine::transmitter_free_us(LineSide side) const {
    return ps_to_us_ceil(std::max(side_(side).out.tx_free_ps, now_ps()));
}

void SerialLine::set_break(LineSide side, bool on) {
    Wire& w = side_(side).out;
    if (w.held_low == on) return;
    uint64_t at = now_ps();
    // A break asked for while a frame is still going out starts no earlier than the last change
    // already on the wire.
    if (!w.changes.empty()) at = std::max(at, w.changes.back().at_ps);
    w.held_low = on;
    add_change(w, at, !on);
    if (!w.decode_pending) hunt(side);
    if (LinePeer* p = side_(other(side)).peer) p->peer_break_changed(on);
}

void SerialLine::hunt(LineSide from) {
    Wire& w = side_(from).out;
    const LineSettings rx = side_(other(from)).settings;
    if (rx.bit_time_ps == 0) return;
    // A receiver starts on the falling edge of a start bit.
    const Change* it = std::lower_bound(w.changes.begin(), w.changes.end(), w.hunt_from_ps,
                                        [](const Change& c, uint64_t t) { return c.at_ps < t; });
    // Only a change to low counts as an edge, so a wire that stays low after a decoded break does
    // not yield a second byte until it has risen and fallen again.
    while (it != w.changes.end() && it->level)
        ++it;
    if (it == w.changes.end()) return;
    uint64_t edge = it->at_ps;
    // The byte is complete at the middle of the first stop bit.
    uint64_t stop_sample =
        edge + (rx.frame_bits() - rx.stop_bits) * rx.bit_time_ps + rx.bit_time_ps / 2;
    w.decode_pending = true;
    w.decode_edge_ps = edge;
    w.decode_rx = rx;
    w.decode_event =
        scheduler_.schedule_at(ps_to_us_ceil(stop_sample), [this, from] { decode(from); });
}

void SerialLine::decode(LineSide from) {
    Wire& w = side_(from).out;
    // Cleared first, so that calls made from here on, including those out of the peer's receive(),
    // may book the next decode.
    w.decode_pending = false;
    const uint64_t edge = w.decode_edge_ps;
    const LineSettings rx = w.decode_rx;
    // The level in the middle of each bit: the last change at or before it
    // decides, the base level before the first. The samples come in order,
    // so one walk along the changes finds them all.
    const Change* next = w.changes.begin();
    const Change* const end = w.changes.end();
    bool level = w.base_level;
    auto sample = [&](unsigned bit) {
        const uint64_t at = edge + bit * rx.bit_time_ps + rx.bit_time_ps / 2;
        for (; next != end && next->at_ps <= at; ++next)
            level = next->level;
        return level;
    };

    if (sample(0)) {
        // The line was back high in the middle of the start bit: a glitch,
        // not a start bit. Look again from there.
        w.hunt_from_ps = edge + rx.bit_time_ps / 2;
        hunt(from);
        return;
    }
    LineByte b;
    unsigned bit = 1;
    unsigned ones = 0;
    bool all_low = true;
    for (unsigned i = 0; i < rx.data_bits; ++i, ++bit) {
        bool v = sample(bit);
        if (v) {
            b.value = static_cast<uint8_t>(b.value | (1u << i));
            ++ones;
            all_low = false;
        }
    }
    if (rx.parity != Parity::none) {
        // A high parity bit rules out a break even when the data bits are all zero.
        bool p = sample(bit++);
        all_low = all_low && !p;
        bool expected = false;
        switch (rx.parity) {
        case Parity::even:
            expected = ones & 1;
            break;
        case Parity::odd:
            expected = !(ones & 1);
            break;
        case Parity::mark:
            expected = true;
            break;
        case Parity::space:
            expected = false;
            break;
        case Parity::none:
            break;
        }
        b.parity_error = p != expected;
    }
    // `bit` is now the first stop bit, the one hunt() timed this event for; a second stop bit is
    // not checked.
    bool stop = sample(bit);
    uint64_t stop_sample = edge + bit * rx.bit_time_ps + rx.bit_time_ps / 2;
    if (!stop) {
        if (all_low) {
            b.break_condition = true;
            // With odd or mark parity an all-low frame also fails the parity check, but it is
            // reported as a break alone.
            b.parity_error = false;
        } else {
            b.framing_error = true;
        }
    }
    // Hunting resumes in mid stop bit rather than at its end, so the next start edge is found even
    // if the sender runs slightly faster than this receiver.
    w.hunt_from_ps = stop_sample;
    // Comes after the last sample, because `next` and `end` point into the list being pruned.
    prune(w, std::min(stop_sample, now_ps()));
    if (LinePeer* p = side_(other(from)).peer) p->receive(b);
    // The peer may have changed its settings in receive(), which already hunts on this wire; a
    // second hunt would book the same frame twice.
    if (!w.decode_pending) hunt(from);
}

} // namespace pc
