// Windows: rectangles of the text screen that keep what they cover.
//
// Opening a window saves the cells under it (and under its shadow), may draw
// a box and hides the text cursor; closing it puts cells and cursor back.
// Windows nest as a stack and are closed in reverse order. Each window has
// an output position for teletype-style text in its interior.
#pragma once

#include <cstdint>

#include "ui/screen.h"

struct TextWindow {
    int16_t top, left, bottom, right;
    int16_t attr;  // 0: nothing drawn, the window only keeps the area
    int16_t style; // BoxStyle; frame kind 2 and no shadow when attr is 0
    uint8_t* saved;
    int16_t saved_row, saved_col;
    int16_t cursor_was_visible;
    int16_t line, column; // output position, 1-based, in the interior
};

// The window covering the whole screen from ui_start to program exit.
extern TextWindow* background_window;

// Ends the program with "Not enough memory to open window" when the record
// or its buffer cannot be had.
TextWindow* window_open(int top, int left, int bottom, int right, int attr, BoxStyle style = 0);
// Always returns null, for the caller to store back into its handle.
TextWindow* window_close(TextWindow* window);
void window_goto(TextWindow* window, int line, int column);
void window_clear(TextWindow* window);
// direction 0 up, 1 down, 2 left, 3 right; with clear, the vacated `count`
// lines or columns are blanked in the window's attribute. The contents move
// by `count` too (at most the interior's size), so a blanked line never held
// text that was just moved into it and nothing outside the interior is
// touched.
void window_scroll(TextWindow* window, int count, int direction, int clear);
void window_write_at(TextWindow* window, int line, int column, const char* text);
int window_putc(TextWindow* window, int ch);
int window_printf(TextWindow* window, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Interior geometry.
int window_inner(const TextWindow* window);
int window_width(const TextWindow* window);
int window_height(const TextWindow* window);

void ui_start();
void ui_stop();
