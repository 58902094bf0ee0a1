#include "link/timer.h"

#include "pc/dos.h"
#include "pc/pc.h"

pc::TickCounter reply_ticks;
pc::TickCounter display_ticks;
pc::TickCounter calibration_ticks;

namespace {

constexpr uint8_t user_tick_vector = 0x1C;

constexpr uint16_t pit_channel2_port = 0x42;
constexpr uint16_t pit_control_port = 0x43;
constexpr uint8_t pit_channel2_square_wave = 0xB6; // channel 2, low then high byte, mode 3
constexpr uint32_t pit_input_hz = 1193180;
constexpr uint16_t speaker_port = 0x61;
constexpr uint8_t speaker_gate_and_enable = 0x03; // timer 2 gate, speaker data

constexpr uint16_t shortest_beep_ms = 75;

// The handler found in the vector when the hook went in; the tick handler
// chains to it.
pc::FarPtr previous_tick_handler;
bool hook_installed = false;

// Runs on every timer tick: counts, then passes the tick on down the chain.
// Only increments; it must not poll (reading a counter would).
void timer_tick_handler() {
    reply_ticks.increment();
    display_ticks.increment();
    calibration_ticks.increment();
    pc::call_interrupt_routine(previous_tick_handler);
}

} // namespace

void timer_hook_install() {
    // Hooking twice would save our own handler as the previous one and make
    // the chain call itself.
    if (hook_installed) return;
    previous_tick_handler = pc::dos::getvect(user_tick_vector);
    pc::disable();
    pc::dos::setvect(user_tick_vector, timer_tick_handler);
    hook_installed = true;
    pc::enable();
}

void timer_hook_remove() {
    if (!hook_installed) return;
    pc::disable();
    pc::dos::setvect(user_tick_vector, previous_tick_handler);
    hook_installed = false;
    pc::enable();
}

void wait_ticks(uint16_t ticks) {
    reply_ticks = 0;
    // Compare before waiting, so that a pause of 0 ticks costs no time.
    while (reply_ticks.raw() < ticks)
        pc::idle();
}

void beep(uint16_t hz, uint16_t ms) {
    if (hz == 0) {
        delay_ms(ms);
        return;
    }
    if (ms < shortest_beep_ms) ms = shortest_beep_ms;

    // Below 19 Hz the divisor does not fit 16 bits; only its low bits count.
    uint32_t divisor = pit_input_hz / hz;
    pc::outp(pit_control_port, pit_channel2_square_wave);
    pc::outp(pit_channel2_port, static_cast<uint8_t>(divisor));
    pc::outp(pit_channel2_port, static_cast<uint8_t>(divisor >> 8));

    uint8_t kept = pc::inp(speaker_port);
    pc::outp(speaker_port, static_cast<uint8_t>(kept | speaker_gate_and_enable));
    delay_ms(ms);
    pc::outp(speaker_port, kept);
}

void delay_ms(uint32_t ms) {
    uint32_t target = pc::dos::clock_ms() + ms;
    while (pc::dos::clock_ms() < target)
        pc::idle();
}
