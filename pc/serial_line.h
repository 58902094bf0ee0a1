// A serial line between a UART and whatever hangs on its connector (a host
// tty, an echo plug, the simulated controller), modelled at bit level.
//
// Each direction is a wire that carries a level over time. A sender puts a
// byte on it as its frame (start bit, data bits LSB first, parity, stop
// bits) at its own rate and format; the receiver at the other end finds the
// falling edge of a start bit and samples the middle of each bit at its own
// rate and format. So equal settings pass bytes unchanged, a wrong parity
// setting gives parity errors, a wrong rate gives garbage and framing
// errors, and a line held low reads as a break, just as on a wire.
//
// Times at the interface are microseconds on the machine's clock; bit
// positions are kept in picoseconds so that rates such as 115200 / 7 stay
// exact enough over long runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/scheduler.h"

namespace pc {

enum class Parity : uint8_t { none, odd, even, mark, space };

inline constexpr uint64_t ps_per_second = 1000000000000ull;
inline constexpr uint32_t uart_clock_hz = 115200; // rate at divisor 1

struct LineSettings {
    uint64_t bit_time_ps = ps_per_second / 9600; // 0: this side neither sends nor receives
    uint8_t data_bits = 8;                       // 5 to 8
    Parity parity = Parity::none;
    uint8_t stop_bits = 1; // 1 or 2

    static LineSettings from_baud(uint32_t baud, uint8_t data_bits = 8,
                                  Parity parity = Parity::none, uint8_t stop_bits = 1);
    // A UART's rate: 115200 / divisor (a divisor of 0 counts as 65536).
    static LineSettings from_divisor(uint32_t divisor, uint8_t data_bits, Parity parity,
                                     uint8_t stop_bits);
    // Nominal rate in baud (rounded), 0 when not driven.
    uint32_t baud() const;
    // Start bit + data bits + parity bit + stop bits.
    unsigned frame_bits() const {
        return 1u + data_bits + (parity == Parity::none ? 0u : 1u) + stop_bits;
    }
    uint64_t frame_time_ps() const { return bit_time_ps * frame_bits(); }
    bool operator==(const LineSettings&) const = default;
};

// A byte as a receiver decoded it.
struct LineByte {
    uint8_t value = 0;
    bool parity_error = false;
    bool framing_error = false;   // stop bit found low
    bool break_condition = false; // the whole frame low
    bool any_error() const { return parity_error || framing_error || break_condition; }
};

// Faults a sender can put into a frame on purpose (a host tty reports the
// errors its own receiver saw, and they are passed on as such frames).
struct FrameFaults {
    bool wrong_parity = false;
    bool stop_low = false;
    bool all_low = false; // a break of one frame's length
};

// Modem status inputs of the UART, as the far end drives them (the bits of
// the modem status register's upper half).
inline constexpr uint8_t modem_cts = 0x10;
inline constexpr uint8_t modem_dsr = 0x20;
inline constexpr uint8_t modem_ri = 0x40;
inline constexpr uint8_t modem_dcd = 0x80;
// Modem control outputs of the UART (modem control register bits).
inline constexpr uint8_t modem_dtr = 0x01;
inline constexpr uint8_t modem_rts = 0x02;

enum class LineSide : uint8_t { uart = 0, endpoint = 1 };

// What sits on one side of a line.
class LinePeer {
  public:
    virtual ~LinePeer() = default;
    // A byte this side's receiver decoded, at the time of its stop bit.
    virtual void receive(const LineByte& byte) = 0;
    // The other side changed its rate or format.
    virtual void peer_settings_changed(const LineSettings&) {}
    // The other side's modem lines changed.
    virtual void peer_modem_changed(uint8_t /*lines*/) {}
    // The other side started holding its wire low (a break) or let it go.
    // The receiver still sees the break as an all-low frame.
    virtual void peer_break_changed(bool /*on*/) {}
};

class SerialLine {
  public:
    using Now = std::function<uint64_t()>;
    SerialLine(Scheduler& scheduler, Now now_us);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    void attach(LineSide side, LinePeer* peer);
    // Rate and format of one side's transmitter and receiver. The other
    // side's peer hears of it.
    void set_settings(LineSide side, const LineSettings& settings);
    const LineSettings& settings(LineSide side) const { return side_(side).settings; }

    // Puts `byte` on the wire from `side` as soon as its transmitter is free
    // (now at the earliest). Returns the time the frame's last stop bit ends.
    uint64_t send(LineSide side, uint8_t byte, FrameFaults faults = {});
    // The same from `from_us` on (no earlier than its last frame's end): a
    // transmitter whose next byte was waiting when a frame ended starts it
    // right then, however late its owner hears that the frame is done.
    uint64_t send_from(LineSide side, uint8_t byte, uint64_t from_us, FrameFaults faults = {});
    // When the transmitter of `side` has sent everything given to it.
    uint64_t transmitter_free_us(LineSide side) const;
    // Holds the wire of `side` low (a break) from now, or lets it go.
    void set_break(LineSide side, bool on);

    void set_modem_lines(LineSide side, uint8_t lines);
    uint8_t modem_lines(LineSide side) const { return side_(side).modem; }

  private:
    struct Change {
        uint64_t at_ps;
        bool level; // from then on
    };
    // The changes of one wire still of use, oldest first. A sender appends
    // whole frames, its receiver drops what lies behind it: one vector and
    // the index of the oldest kept, moved down now and then, so that bytes
    // going by allocate nothing.
    class Changes {
      public:
        bool empty() const { return first_ == list_.size(); }
        const Change* begin() const { return list_.data() + first_; }
        const Change* end() const { return list_.data() + list_.size(); }
        const Change& front() const { return list_[first_]; }
        const Change& back() const { return list_.back(); }
        void push_back(Change c) { list_.push_back(c); }
        void pop_back();
        void pop_front();
        void reserve(size_t n) { list_.reserve(n); }

      private:
        std::vector<Change> list_;
        size_t first_ = 0;
    };
    // One direction: the level over time as a list of changes, and the
    // receiver at its far end.
    struct Wire {
        Changes changes;
        bool base_level = true; // level before the first change kept
        uint64_t tx_free_ps = 0;
        bool held_low = false;
        uint64_t hunt_from_ps = 0; // the receiver looks for a start bit from here
        EventId decode_event = 0;
        bool decode_pending = false;
        // The frame the pending decode reads: its start edge, and the
        // receiver's settings when it found the edge.
        uint64_t decode_edge_ps = 0;
        LineSettings decode_rx;
    };
    struct Side {
        LineSettings settings;
        LinePeer* peer = nullptr;
        uint8_t modem = 0;
        Wire out; // the wire this side sends on
    };
    Side& side_(LineSide s) { return sides_[static_cast<int>(s)]; }
    const Side& side_(LineSide s) const { return sides_[static_cast<int>(s)]; }
    static LineSide other(LineSide s) {
        return s == LineSide::uart ? LineSide::endpoint : LineSide::uart;
    }

    uint64_t now_ps() const { return now_us_() * 1000000ull; }
    void add_change(Wire& w, uint64_t at_ps, bool level);
    // Receiver at the far end of `from`'s wire: look for the next start bit.
    void hunt(LineSide from);
    void decode(LineSide from);
    void prune(Wire& w, uint64_t before_ps);

    Scheduler& scheduler_;
    Now now_us_;
    Side sides_[2];
};

} // namespace pc
