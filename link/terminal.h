// Tools, Terminal: every typed character goes to the controller as it is,
// and what the controller sends is shown in a full-width window. Tablet
// reports are recognised by their sync byte and shown as coordinates on a
// 0 to 999 scale, or as their bytes in hexadecimal.
#pragma once

#include <cstdint>

// Data bytes collected since the last sync byte, kept from one use of the
// terminal to the next. A count above the buffer's size marks a packet that
// grew too long.
struct TerminalPacket {
    uint8_t count;
    uint8_t data[6];
};
extern TerminalPacket terminal_packet;

// The menu action: the terminal, then a check that the controller is still
// there (the user may have changed its settings), searching again if not.
void terminal_action();
// The terminal loop; returns when F10 is pressed.
void run_terminal();
