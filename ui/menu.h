// The menu bar with its pull-down menus and cascading lists.
//
// menu_run draws the bar (once per bar), takes one key or click, and when it
// opens a pull-down, runs the chosen item's action after the pull-down has
// closed. Keys the bar does not use go back to the caller.
#pragma once

#include <cstdint>

#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/window.h"

struct MenuBarEntry {
    const char* label;
    int16_t hotkey;     // index of the hot-key letter in label
    int16_t item_count; // 1: no pull-down, choosing the entry runs its item
    const MenuItem* items;
};

// Bar state: the bar drawn last, the column of each entry's label and the
// entries' hot-key letters in upper case.
extern const MenuBarEntry* last_bar;
extern int16_t* bar_columns;
extern char* bar_letters;

// Windows of the open pull-down and cascading lists while a sub-list is up.
inline constexpr int cascade_max_depth = 8;
extern TextWindow* cascade_stack[cascade_max_depth];
extern int cascade_depth;

// Key codes of Alt+letter and the code of a click on bar entry i.
inline constexpr int menu_click_code = 512;

void menu_bar_draw(int row, int count, const MenuBarEntry* bar);
// key: a code to act on, or 0 to wait for one. help: called for F1 when no
// pull-down is open, or null. Returns 0 when a menu was used, else the key
// code that the menu did not use.
int menu_run(int row, int count, const MenuBarEntry* bar, KeyCode key, ButtonAction help);
// Returns 0 when an item ran, 27 when the chain of lists was closed.
int menu_cascade(int top, int left, int count, const MenuItem* items, int esc_closes,
                 TextWindow* parent);

// The letter of an Alt+letter key code, or 0.
int alt_key_letter(int code);
