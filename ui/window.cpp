/*
 * Opens and closes text windows, keeping a heap copy of the cells each one covers, and writes text
 * inside them. window_open saves the area and the cursor before it changes either, and
 * window_close puts both back and frees the memory, so windows must be closed in reverse order of
 * opening. Text output goes through the line and column stored in the window, which are turned
 * into screen cells by way of the interior bounds. ui_start sets up the screen and opens a window
 * over all of it; ui_stop, registered to run at exit, brings back what was there before.
 */
#include "ui/window.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "pc/dos.h"

TextWindow* background_window = nullptr;

namespace {

constexpr size_t printf_buffer_bytes = 1024;

// Exactly 0 or 1, because saved_bottom and saved_right use it as a count of rows and of column
// pairs.
int shadow_of(const TextWindow* w) {
    return (w->style & box_shadow) ? 1 : 0;
}

// The interior starts one cell further in when there is a frame and coincides with the rectangle
// when there is none.
int interior_top(const TextWindow* w) {
    return w->top + window_inner(w);
}
int interior_left(const TextWindow* w) {
    return w->left + window_inner(w);
}
int interior_bottom(const TextWindow* w) {
    return w->bottom - window_inner(w);
}
int interior_right(const TextWindow* w) {
    return w->right - window_inner(w);
}

// Saved area: the rectangle and its shadow.
int saved_bottom(const TextWindow* w) {
    return w->bottom + shadow_of(w);
}
int saved_right(const TextWindow* w) {
    return w->right + 2 * shadow_of(w);
}

// Does not return, which is why window_open can use its pointers without further checks and its
// callers get no null.
[[noreturn]] void out_of_window_memory() {
    pc::dos::puts_stdout("Not enough memory to open window\n");
    pc::dos::exit(1);
}

void move_cursor_to_output(const TextWindow* w) {
    cursor_move(interior_top(w) + w->line - 1, interior_left(w) + w->column - 1);
}

void carriage_return(TextWindow* w) {
    w->column = 1;
}

void line_feed(TextWindow* w) {
    ++w->line;
    if (interior_top(w) + w->line - 1 > interior_bottom(w)) {
        window_scroll(w, 1, 0, 1);
        w->line = static_cast<int16_t>(window_height(w));
    }
}

} // namespace

// The result is 1 with a frame and 0 without, and is used as the border thickness: a framed window
// over columns 1-80 has a width of 78.
int window_inner(const TextWindow* w) {
    return (w->style & box_frame_mask) != box_no_frame;
}
int window_width(const TextWindow* w) {
    return w->right - w->left + 1 - 2 * window_inner(w);
}
int window_height(const TextWindow* w) {
    return w->bottom - w->top + 1 - 2 * window_inner(w);
}

TextWindow* window_open(int top, int left, int bottom, int right, int attr, BoxStyle style) {
    void* record = pc::dos::malloc(sizeof(TextWindow));
    if (record == nullptr) out_of_window_memory();
    TextWindow* w = new (record) TextWindow{};
    w->top = static_cast<int16_t>(top);
    w->left = static_cast<int16_t>(left);
    w->bottom = static_cast<int16_t>(bottom);
    w->right = static_cast<int16_t>(right);
    w->attr = static_cast<int16_t>(attr);
    // With attr 0 nothing is drawn, so the frame and shadow bits are dropped too; otherwise the
    // saved area and the interior would allow for cells that are not there.
    w->style = static_cast<int16_t>(attr != 0 ? style : box_no_frame);

    // The shadow is included, as drawing changes it too. A shadowed window from (5, 10) to (8, 20)
    // saves 13 columns by 5 rows, 130 bytes.
    const size_t cols = static_cast<size_t>(saved_right(w) - left + 1);
    const size_t rows = static_cast<size_t>(saved_bottom(w) - top + 1);
    w->saved = static_cast<uint8_t*>(pc::dos::malloc(cols * rows * 2));
    if (w->saved == nullptr) {
        pc::dos::free(record);
        out_of_window_memory();
    }
    save_rect(top, left, saved_bottom(w), saved_right(w), w->saved);

    if (attr != 0) draw_box(top, left, bottom, right, static_cast<uint8_t>(attr), style);

    // The cursor has to be read before cursor_hide and window_goto change its shape and place.
    w->saved_row = static_cast<int16_t>(cursor_row());
    w->saved_col = static_cast<int16_t>(cursor_col());
    w->cursor_was_visible = static_cast<int16_t>(cursor_visible());
    if (w->cursor_was_visible) cursor_hide();

    window_goto(w, 1, 1);
    return w;
}

TextWindow* window_close(TextWindow* w) {
    if (w == nullptr) return nullptr;
    restore_rect(w->top, w->left, saved_bottom(w), saved_right(w), w->saved);
    cursor_move(w->saved_row, w->saved_col);
    // A window opened while another had already hidden the cursor found it invisible, so closing
    // it leaves the cursor hidden for the one beneath.
    if (w->cursor_was_visible) cursor_show();
    pc::dos::free(w->saved);
    pc::dos::free(w);
    return nullptr;
}

// The position is stored as given, so the caller keeps it within the interior. The hardware cursor
// moves along even while hidden.
void window_goto(TextWindow* w, int line, int column) {
    w->line = static_cast<int16_t>(line);
    w->column = static_cast<int16_t>(column);
    move_cursor_to_output(w);
}

void window_clear(TextWindow* w) {
    fill_rect(interior_top(w), interior_left(w), interior_bottom(w), interior_right(w), ' ',
              static_cast<uint8_t>(w->attr));
    window_goto(w, 1, 1);
}

void window_scroll(TextWindow* w, int count, int direction, int clear) {
    const int top = interior_top(w), left = interior_left(w);
    const int bottom = interior_bottom(w), right = interior_right(w);
    const bool vertical = direction == 0 || direction == 1;
    const int extent = vertical ? bottom - top + 1 : right - left + 1;
    if (count < 1) return;
    // Capped so that no source or blanked range reaches outside the interior; a count equal to the
    // extent leaves nothing to move and only blanks.
    if (count > extent) count = extent;
    const int keep = extent - count; // lines or columns that stay visible

    // With interior rows 2-9 and a count of 3, scrolling up moves rows 5-9 to row 2 onwards, and
    // the clearing step below blanks rows 7-9.
    if (keep > 0) {
        switch (direction) {
        case 0:
            move_rect(top + count, left, bottom, right, top, left);
            break;
        case 1:
            move_rect(top, left, bottom - count, right, top + count, left);
            break;
        case 2:
            move_rect(top, left + count, bottom, right, top, left);
            break;
        case 3:
            move_rect(top, left, bottom, right - count, top, left + count);
            break;
        default:
            return;
        }
    }
    // Without clear, the vacated cells still show their old contents. The output position is not
    // changed in either case.
    if (!clear) return;
    const uint8_t attr = static_cast<uint8_t>(w->attr);
    switch (direction) {
    case 0:
        fill_rect(bottom - count + 1, left, bottom, right, ' ', attr);
        break;
    case 1:
        fill_rect(top, left, top + count - 1, right, ' ', attr);
        break;
    case 2:
        fill_rect(top, right - count + 1, bottom, right, ' ', attr);
        break;
    case 3:
        fill_rect(top, left, bottom, left + count - 1, ' ', attr);
        break;
    default:
        break;
    }
}

// Cuts the text at the right edge instead of wrapping: at column 8 of a 10-wide window, "abcdef"
// shows only "abc". The hardware cursor stays at the start of the text, while the stored column
// moves on.
void window_write_at(TextWindow* w, int line, int column, const char* text) {
    window_goto(w, line, column);
    const int width = window_width(w);
    const int row = interior_top(w) + line - 1;
    for (const char* p = text; *p != '\0'; ++p) {
        put_char(row, interior_left(w) + w->column - 1, static_cast<uint8_t>(*p));
        if (w->column >= width) break;
        ++w->column;
    }
}

int window_putc(TextWindow* w, int ch) {
    switch (ch) {
    case '\b':
        if (w->column > 1) {
            --w->column;
        } else if (w->line > 1) {
            --w->line;
            w->column = static_cast<int16_t>(window_width(w));
        }
        break;
    case '\n':
        line_feed(w);
        break;
    case '\r':
        carriage_return(w);
        break;
    default:
        put_char(interior_top(w) + w->line - 1, interior_left(w) + w->column - 1,
                 static_cast<uint8_t>(ch));
        ++w->column;
        // Wraps as soon as the last column is filled, so a character in the bottom-right cell
        // scrolls the window at once.
        if (w->column > window_width(w)) {
            carriage_return(w);
            line_feed(w);
        }
        break;
    }
    move_cursor_to_output(w);
    return ch;
}

// Returns -1 without output when there is no buffer, and a negative value when formatting fails.
// Longer text is cut to 1023 characters.
int window_printf(TextWindow* w, const char* format, ...) {
    char* buffer = static_cast<char*>(pc::dos::malloc(printf_buffer_bytes));
    if (buffer == nullptr) return -1;
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, printf_buffer_bytes, format, args);
    va_end(args);
    if (length >= 0) {
        for (const char* p = buffer; *p != '\0'; ++p) {
            // A line feed alone keeps the column, so a carriage return goes first; it is not
            // counted in the result.
            if (*p == '\n') window_putc(w, '\r');
            window_putc(w, static_cast<unsigned char>(*p));
        }
        // What was formatted, cut to the buffer.
        if (length > static_cast<int>(printf_buffer_bytes) - 1)
            length = static_cast<int>(printf_buffer_bytes) - 1;
    }
    pc::dos::free(buffer);
    return length;
}

void ui_start() {
    screen_init();
    // The old screen is saved before the fill wipes it, and after screen_init has found the video
    // segment. The mouse is reset later, so these steps make no mouse calls.
    background_window = window_open(1, 1, 25, 80, 0);
    fill_rect(1, 1, 25, 80, ' ', 0x07);
    mouse_reset();
    mouse_show();
    if (is_colour_mode()) ui_colours = ui_colours_colour;
    pc::dos::atexit(ui_stop);
}

// A second call finds a null handle and restores nothing. The pointer is hidden last because
// restoring the screen shows it again.
void ui_stop() {
    background_window = window_close(background_window);
    mouse_hide();
}
