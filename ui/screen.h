// Text screen, keyboard and mouse primitives.
//
// Everything the text interface shows goes straight into text video memory
// through these operations; the BIOS is used only for the mode and the
// cursor. Rows run 1-25 and columns 1-80; rectangles are top, left, bottom,
// right, inclusive. Each operation hides the mouse pointer while it touches
// video memory and shows it again afterwards.
#pragma once

#include <cstdint>

// A key as the interface sees it: a character key gives its character code
// (1-255), any other key 256 + its scan code.
using KeyCode = int16_t;

inline constexpr KeyCode key_backspace = 8;
inline constexpr KeyCode key_tab = 9;
inline constexpr KeyCode key_enter = 13;
inline constexpr KeyCode key_escape = 27;
inline constexpr KeyCode key_f1 = 315;
inline constexpr KeyCode key_f3 = 317;
inline constexpr KeyCode key_f10 = 324;
inline constexpr KeyCode key_home = 327;
inline constexpr KeyCode key_up = 328;
inline constexpr KeyCode key_left = 331;
inline constexpr KeyCode key_right = 333;
inline constexpr KeyCode key_down = 336;

// Box style word: frame kind in bits 0-1, shadow in bit 7.
using BoxStyle = uint16_t;
inline constexpr BoxStyle box_double = 0;
inline constexpr BoxStyle box_single = 1;
inline constexpr BoxStyle box_no_frame = 2;
inline constexpr BoxStyle box_frame_mask = 3;
inline constexpr BoxStyle box_shadow = 0x80;
// Dialogs, menus and lists: single frame with shadow.
inline constexpr BoxStyle box_standard = box_single | box_shadow;

// Attribute of a shadow cell.
inline constexpr uint8_t shadow_attr = 0x07;

// Attributes that boxes, menus, dialogs and lists are drawn with. Start-up
// installs the colour set on a colour text mode; error boxes borrow
// `normal` for the duration of one box.
struct UiColours {
    uint8_t normal = 0x70;
    uint8_t hotkey = 0x7F;
    uint8_t selected = 0x07;
    uint8_t selected_hotkey = 0x0F;
};
inline constexpr UiColours ui_colours_colour{0x30, 0x34, 0x47, 0x4E};
extern UiColours ui_colours;

struct ScreenState {
    uint16_t video_segment = 0xB800;
    // Set on a colour graphics adapter without an enhanced BIOS: writes wait
    // for the retrace so that they do not cause snow.
    int16_t retrace_sync = 0;
    // Cursor shape found at the first cursor_hide / cursor_show.
    int16_t cursor_start = -1;
    int16_t cursor_end = -1;
};
extern ScreenState screen_state;

struct MouseState {
    int16_t present = 0;
    int16_t row = 0; // pointer cell as of the last mouse_read, 1-based
    int16_t col = 0;
    int16_t left = 0; // left button down at the last mouse_read
};
extern MouseState mouse_state;

// Box-drawing characters (code page 437).
struct FrameChars {
    uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};
inline constexpr FrameChars frame_single{218, 196, 191, 179, 192, 217};
inline constexpr FrameChars frame_double{201, 205, 187, 186, 200, 188};

void screen_init();

void fill_rect(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr);
void put_cell(int row, int col, uint8_t ch, uint8_t attr);
void fill_attr(int top, int left, int bottom, int right, uint8_t attr);
void put_attr(int row, int col, uint8_t attr);
void fill_chars(int top, int left, int bottom, int right, uint8_t ch);
void put_char(int row, int col, uint8_t ch);
// Characters only, in consecutive cells; past column 80 the text goes on at
// the start of the next row.
void put_string(int row, int col, const char* text);
// Buffers hold the rectangle row by row, two bytes (character, attribute) a
// cell: (bottom - top + 1) * (right - left + 1) * 2 bytes.
void save_rect(int top, int left, int bottom, int right, uint8_t* buffer);
void restore_rect(int top, int left, int bottom, int right, const uint8_t* buffer);
// Copies the rectangle so that its top-left cell lands on (dest_row,
// dest_col); overlapping source and destination are handled.
void move_rect(int top, int left, int bottom, int right, int dest_row, int dest_col);
void put_centred(int row, int centre_col, const char* text);
void put_hotkey_label(int row, int col, int hot_index, const char* text);
void draw_frame(int top, int left, int bottom, int right, int single, uint8_t attr);
// Filled box, framed unless the frame kind is 2, with a shadow one row below
// and two columns to the right when the style has the shadow bit.
void draw_box(int top, int left, int bottom, int right, uint8_t attr, BoxStyle style);

int is_colour_mode();

void cursor_hide();
void cursor_show();
void cursor_move(int row, int col);
int cursor_row();
int cursor_col();
int cursor_visible();

int key_available();
KeyCode get_key();

int mouse_reset();
void mouse_show();
void mouse_hide();
void mouse_read();

// One user action under the click convention: waits until a key is waiting
// or the left button goes down. A key is returned as its code (taken from
// the buffer); for a press the wait goes on until the button is released and
// input_click is returned, with mouse_state holding the release cell. The
// caller marks the wait with a pc::AnswerWait.
inline constexpr int input_click = -1;
int wait_key_or_click();

// ASCII upper-case folding of a key code (other codes unchanged).
int fold_upper(int code);
