#include "pc/pit.h"

namespace pc {

namespace {
constexpr uint8_t gate2_bit = 0x01;
constexpr uint8_t speaker_data_bit = 0x02;
constexpr uint8_t refresh_bit = 0x10;
constexpr uint8_t out2_bit = 0x20;
} // namespace

Pit::Pit(Scheduler& scheduler, Now now, TickLine irq0)
    : scheduler_(scheduler), now_(std::move(now)), irq0_(std::move(irq0)) {}

void Pit::start() {
    // Ticks stay on the grid of whole tick periods from time 0.
    uint64_t now = now_();
    uint64_t n = 0;
    while (tick_time_us(n) <= now)
        ++n;
    first_tick_index_ = n;
    schedule_tick();
}

void Pit::schedule_tick() {
    uint64_t at = tick_time_us(first_tick_index_ + ticks_);
    scheduler_.schedule_at(at, [this] {
        ++ticks_;
        schedule_tick();
        irq0_();
    });
}

uint8_t Pit::read_port(uint16_t port) {
    if (port == 0x42) return static_cast<uint8_t>(ch2_divisor_);
    return 0xFF;
}

void Pit::write_port(uint16_t port, uint8_t value) {
    if (port == 0x43) {
        int channel = value >> 6;
        if (channel == 2) {
            ch2_access_ = (value >> 4) & 3;
            ch2_expect_high_ = ch2_access_ == 2;
        }
        return; // channel 0 keeps its BIOS setting
    }
    if (port != 0x42) return;
    if (ch2_access_ == 3) {
        if (!ch2_expect_high_) {
            ch2_low_ = value;
            ch2_expect_high_ = true;
            return;
        }
        ch2_divisor_ = static_cast<uint16_t>(ch2_low_ | (value << 8));
        ch2_expect_high_ = false;
    } else if (ch2_access_ == 1) {
        ch2_divisor_ = value;
    } else if (ch2_access_ == 2) {
        ch2_divisor_ = static_cast<uint16_t>(value << 8);
    }
    if (sounding_) { // a new frequency while sounding starts a new tone
        sounding_ = false;
        tones_.back().duration_us = now_() - tones_.back().start_us;
        update_speaker();
    }
}

uint8_t Pit::read_port61() {
    refresh_toggle_ = !refresh_toggle_;
    uint8_t v = port61_ & 0x0F;
    if (refresh_toggle_) v |= refresh_bit;
    if (port61_ & gate2_bit) v |= out2_bit;
    return v;
}

void Pit::write_port61(uint8_t value) {
    port61_ = value;
    update_speaker();
}

void Pit::update_speaker() {
    bool on = (port61_ & (gate2_bit | speaker_data_bit)) == (gate2_bit | speaker_data_bit);
    if (on == sounding_) return;
    sounding_ = on;
    uint64_t now = now_();
    if (on) {
        uint32_t divisor = ch2_divisor_ ? ch2_divisor_ : 65536u;
        tones_.push_back(Tone{pit_input_hz / divisor, now, 0});
    } else {
        tones_.back().duration_us = now - tones_.back().start_us;
    }
    // A new frequency while sounding arrives here as a tone starting (the
    // old one was ended in place), so the display hears the new frequency
    // with no silence between.
    if (speaker_) speaker_(on ? tones_.back().hz : 0);
}

} // namespace pc
