// The message routines every part uses: the status line on row 25, the
// timed error box, the titled error box (an "ERROR:" line on standard output
// in quiet mode), the "Please Wait ..." box, and the gate that refuses
// controller functions until a controller has been found.
#pragma once

#include "ui/window.h"

// Clears the status line in status_line_attr and, when `text` is not null,
// writes it centred on column 40. Does nothing in quiet mode.
void show_status_message(const char* text);

// An error box over rows 12-14 that closes after 27 ticks (about 1.5 s) or
// at once when a key is pressed (the key is taken). Texts longer than the
// box can hold on the screen are cut.
void show_timed_error(const char* text);

// `lines` is a null-terminated list: the title first, then up to four
// message lines. Shows them in a yellow-on-red box with an OK button until
// OK or Escape; in quiet mode writes "\nERROR:" and " %s" for every line
// after the title to standard output instead (no newline follows).
void show_error_lines(const char* const* lines);
// The quiet form alone, whatever the mode.
void print_error_lines(const char* const* lines);

// close_flag 0 opens the "Please Wait ..." box, non-zero closes it. Callers
// pair the two; a second open while the box is up does nothing.
void please_wait(int close_flag);
// The box while it is open, else null.
extern TextWindow* please_wait_window;

// 1 when a controller has been found; otherwise 0 after the "SORRY!" box.
int require_controller();
