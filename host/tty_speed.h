// The host's terminal line rates: one table from baud to the termios speed
// code, for the serial ports and for the simulator's pseudo-terminal.
#pragma once

#include <cstdint>
#include <termios.h>

namespace host {

// False when the host has no such rate.
bool speed_of(uint32_t baud, speed_t& speed);
// The rate of a speed code in baud; 0 when the code is not in the table.
uint32_t baud_of(speed_t speed);

} // namespace host
