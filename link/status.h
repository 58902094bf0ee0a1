// The status window of the main screen: what the program knows about the
// controller, its connection and the display.
#pragma once

#include "ui/window.h"

// The window over rows 4-20, columns 45-77, open for the whole interactive
// run (start-up opens and closes it).
extern TextWindow* status_window;

// Clears `window` and writes every status line into it.
void show_status(TextWindow* window);

// Text of the "Self Test" line from the controller record; asks the
// controller with "OS" when it gave no unit type.
const char* self_test_text();

// "Firmware Version ... 2.1", with the revision letter and a beta sign
// after it when there is a revision.
void format_firmware_line(char* buffer, int size);
