// The 8253/8254 timer. Channel 0 runs at its BIOS setting (divisor 65536,
// 1193182/65536 Hz, about 18.2 Hz) and pulses IRQ 0 on every tick. Channel 2
// with the speaker gate of port 0x61 drives the speaker; every tone it makes
// goes into the tone log (frequency, start, duration).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/scheduler.h"

namespace pc {

inline constexpr uint32_t pit_input_hz = 1193182;

// Start time of timer tick n, in microseconds: n * 65536 / 1193182 s.
constexpr uint64_t tick_time_us(uint64_t n) {
    return n * 65536ull * 1000000ull / pit_input_hz;
}

struct Tone {
    uint32_t hz;
    uint64_t start_us;
    uint64_t duration_us; // 0 while still sounding
};

class Pit {
  public:
    using Now = std::function<uint64_t()>;
    using TickLine = std::function<void()>;

    Pit(Scheduler& scheduler, Now now, TickLine irq0);
    // Starts channel 0; its first tick comes one tick period after `now`.
    void start();

    uint64_t ticks() const { return ticks_; } // ticks of channel 0 so far

    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);
    uint8_t read_port61();
    void write_port61(uint8_t value);

    const std::vector<Tone>& tone_log() const { return tones_; }
    bool speaker_on() const { return sounding_; }
    // Told the frequency whenever a tone starts or changes, and 0 when the
    // speaker falls silent.
    void on_speaker(std::function<void(uint32_t hz)> speaker) { speaker_ = std::move(speaker); }

  private:
    void schedule_tick();
    void update_speaker();

    Scheduler& scheduler_;
    Now now_;
    TickLine irq0_;
    uint64_t ticks_ = 0;
    uint64_t first_tick_index_ = 0;

    // Channel 2.
    uint16_t ch2_divisor_ = 0;
    uint8_t ch2_low_ = 0;
    bool ch2_expect_high_ = false;
    int ch2_access_ = 3; // 1 low only, 2 high only, 3 low then high
    uint8_t port61_ = 0;
    bool refresh_toggle_ = false;
    bool sounding_ = false;
    std::vector<Tone> tones_;
    std::function<void(uint32_t)> speaker_;
};

} // namespace pc
