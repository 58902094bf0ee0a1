/*
 * Edits numbers, shows fixed-width text and lets the user pick a line from a framed list.
 * number_edit redraws its field, reads a key and changes the value until a key comes that it does
 * not handle, which goes back to the caller. pick_list keeps one window for the list and opens a
 * second one over the current line as the highlight, closing it again before it acts on the key.
 */
#include "ui/fields.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "ui/window.h"

namespace {

// Keeps the width in 1..max, which is what lets the callers use fixed-size buffers.
int clamp_width(int width, int max) {
    return width < 1 ? 1 : (width > max ? max : width);
}

// The field's text: the value right-aligned, or stars when it does not fit.
void format_number(char* out, size_t size, int width, uint32_t value) {
    // The width is only a minimum, so a longer number shows up as n > width: 1234 in 3 columns
    // gives 4 and becomes ***.
    const int n = std::snprintf(out, size, "%*lu", width, static_cast<unsigned long>(value));
    if (n > width) {
        std::memset(out, '*', static_cast<size_t>(width));
        out[width] = '\0';
    }
}

int label_length(const char* label) {
    return static_cast<int>(std::strlen(label));
}

} // namespace

KeyCode number_edit(int row, int col, int width, uint32_t& value) {
    width = clamp_width(width, number_field_max_width);
    char shown[number_field_max_width + 16];
    // True until the first edit: over 42, typing 7 gives 7, and a following 5 gives 75.
    bool replace = true;
    pc::AnswerWait answer("a number");
    for (;;) {
        format_number(shown, sizeof shown, width, value);
        put_string(row, col, shown);
        cursor_move(row, col + width - 1);
        cursor_show();
        const KeyCode key = get_key();
        cursor_hide();

        if (key == key_backspace) {
            // Drop the shown last digit; a field of stars reads as 0.
            shown[width - 1] = '0';
            // Works on the shown text, not on value: " 123" becomes " 120" and then 12.
            value = static_cast<uint32_t>(std::strtoul(shown, nullptr, 10) / 10);
            replace = false;
        } else if (key == key_home) {
            value = 0;
            replace = false;
        } else if (key >= '0' && key <= '9') {
            const uint32_t digit = static_cast<uint32_t>(key - '0');
            // A blank first column means there is room. The limit test runs before multiplying:
            // 429496729 accepts a 5 but refuses a 6, which would pass UINT32_MAX.
            if (replace) {
                value = digit;
            } else if (shown[0] == ' ' && value <= (UINT32_MAX - digit) / 10) {
                // Room for one more digit, and the number still fits.
                value = value * 10 + digit;
            }
            replace = false;
        } else {
            return key;
        }
    }
}

void text_show(int row, int col, int width, const char* text) {
    width = clamp_width(width, text_field_max_width);
    char shown[text_field_max_width + 1];
    // The first width pads and the second cuts: in 4 columns "ab" gets two blanks and "abcdef"
    // becomes "abcd".
    std::snprintf(shown, sizeof shown, "%-*.*s", width, width, text);
    put_string(row, col, shown);
}

int pick_list(int row, int col, int count, const PickItem* items, int esc_closes) {
    if (count <= 0) return 0; // nothing to choose from
    int w = 0;
    for (int i = 0; i < count; ++i)
        if (label_length(items[i].label) > w) w = label_length(items[i].label);
    const int bottom = row + count + 1;
    const int right = col + w + 3;

    TextWindow* list = window_open(row, col, bottom, right, ui_colours.normal, box_standard);
    for (int i = 0; i < count; ++i)
        put_hotkey_label(row + 1 + i, col + 2, items[i].hotkey, items[i].label);

    pc::AnswerWait answer("a choice from the list");
    int k = 0;
    for (;;) {
        const int line_row = row + 1 + k;
        // Attribute 0 saves the cells without drawing, so closing bar removes the highlight.
        TextWindow* bar = window_open(line_row, col + 1, line_row, col + w + 2, 0);
        fill_attr(line_row, col + 1, line_row, col + w + 2, ui_colours.selected);
        put_attr(line_row, col + 2 + items[k].hotkey, ui_colours.selected_hotkey);

        int code = -1;
        while (code < 0) {
            const int got = wait_key_or_click();
            if (got == input_click) {
                const int r = mouse_state.row, c = mouse_state.col;
                if (r > row && r < bottom && c > col && c < right) {
                    // The frame takes one row, so with row 5 a click on row 6 is items[0].
                    const PickItem& item = items[r - row - 1];
                    code = hotkey_letter(item.label, item.hotkey);
                } else if (esc_closes && (r < row || r > bottom || c < col || c > right)) {
                    code = key_escape;
                }
            } else if (got == key_enter) {
                code = hotkey_letter(items[k].label, items[k].hotkey);
            } else if (got == key_escape) {
                if (esc_closes) code = key_escape;
            } else if (got == key_f1) {
                // code stays -1, so the highlight remains and the wait goes on after the help.
                if (items[k].help) items[k].help();
            } else {
                code = got;
            }
        }
        bar = window_close(bar);

        if (code == key_escape) {
            window_close(list);
            return 0;
        }
        if (code == key_up) {
            k = (k - 1 + count) % count;
        } else if (code == key_down) {
            k = (k + 1) % count;
        } else if (code >= 32 && code <= 127) {
            const int letter = fold_upper(code);
            // A letter no item has falls through, and the next pass highlights the same line
            // again.
            for (int i = 0; i < count; ++i) {
                if (hotkey_letter(items[i].label, items[i].hotkey) == letter) {
                    window_close(list);
                    return i + 1;
                }
            }
        }
    }
}
