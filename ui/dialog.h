// The message and question box: centred text lines over a row of framed
// buttons, answered with a key or a click.
#pragma once

#include <cstdint>

#include "ui/screen.h"

using ButtonAction = void (*)();

// An item of a dialog's button row, a pull-down menu or a cascading list.
struct MenuItem {
    const char* label;
    int16_t hotkey; // index of the hot-key letter in label
    ButtonAction action;
    ButtonAction help; // called on F1 while the item is current
    int16_t child_count;
    const MenuItem* children;
};

// Shows the box centred on (row, col) and waits for a button. Returns 27 when
// it was closed by ESC or an outside click (only with esc_closes), 0 when the
// chosen button has an action (called after the box closed), else the chosen
// button's hot-key letter in upper case. default_button is 1-based; with
// has_title the first line is a title above a separator. The line_count text
// lines follow as const char* arguments.
int dialog_box(int row, int col, int button_count, int default_button, int has_title,
               const MenuItem* buttons, int esc_closes, int line_count, ...);
// The same with the lines in an array.
int dialog_box_lines(int row, int col, int button_count, int default_button, int has_title,
                     const MenuItem* buttons, int esc_closes, int line_count,
                     const char* const* lines);

// Hot-key letter of a label, folded to upper case.
int hotkey_letter(const char* label, int hotkey);

// Prints "Out of Memory" and ends the program with status 1.
[[noreturn]] void ui_out_of_memory();
