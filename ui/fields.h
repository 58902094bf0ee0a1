// Input fields and pick lists: an unsigned number edited in place, a
// fixed-width text, and a framed list to choose one line from.
#pragma once

#include <cstdint>

#include "ui/dialog.h"
#include "ui/screen.h"

// One line of a pick list.
struct PickItem {
    const char* label;
    int16_t hotkey;    // index of the hot-key letter in label
    ButtonAction help; // called on F1 while the line is highlighted
};

inline constexpr int number_field_max_width = 85;
inline constexpr int text_field_max_width = 83;

// Edits `value` in the width columns from (row, col); the cells keep their
// attributes. Digits replace the value at first and then append; Backspace
// drops the last digit and Home clears. Returns the key that ended the edit.
KeyCode number_edit(int row, int col, int width, uint32_t& value);

// Shows text left-aligned in exactly width columns (cut or padded); the
// caller's text itself is left as it is.
void text_show(int row, int col, int width, const char* text);

// Shows the lines in a box whose top-left corner is (row, col) and returns
// the 1-based number of the chosen line, or 0 when the list was closed
// without a choice (ESC or a click outside, only with esc_closes).
int pick_list(int row, int col, int count, const PickItem* items, int esc_closes);
