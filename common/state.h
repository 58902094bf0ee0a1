// Run-wide state shared by the program's parts.
#pragma once

#include <cstdint>

extern uint16_t controller_found; // 1 after a successful search
extern uint16_t status_valid;     // 1 once any search has run; never cleared
extern uint16_t exit_requested;   // File, Exit asked for the end of the main loop
extern uint16_t originals_read;   // the controller's original blocks were read
extern uint16_t screen_attr;      // work area, rows 2 to 24
extern uint16_t status_line_attr; // status line, row 25

// Outcome of the last operating-frequency setting, for the exit summary:
// index of the frequency set (-1 for an error) and its kHz text.
extern int16_t frequency_result;
extern char chosen_label[16];
