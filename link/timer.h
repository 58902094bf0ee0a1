// The timer tick (INT 1Ch, about 18.2 times a second) and what is measured
// with it: three tick counters, fixed pauses, a millisecond busy-wait and
// the PC speaker beep.
#pragma once

#include <cstdint>

#include "pc/pc.h"

// Each counter moves by one on every tick while the hook is installed and
// wraps from 65535 to 0. A user writes 0 and polls until its limit.
extern pc::TickCounter reply_ticks;       // reply and read time-outs of the controller link
extern pc::TickCounter display_ticks;     // display times of messages and boxes
extern pc::TickCounter calibration_ticks; // the calibration screens

// Hooks INT 1Ch in front of the handler found there. A second call while
// hooked does nothing.
void timer_hook_install();
// Puts back the vector found by timer_hook_install. Does nothing when the
// hook is not installed.
void timer_hook_remove();

// Clears reply_ticks and returns once it has counted `ticks`.
void wait_ticks(uint16_t ticks);

// Sounds `hz` on the speaker for `ms` milliseconds, at least 75 ms; with
// `hz` 0 it only waits `ms`.
void beep(uint16_t hz, uint16_t ms);

// Busy-waits `ms` milliseconds on the run-time's millisecond clock (which
// moves in steps of one tick).
void delay_ms(uint32_t ms);
