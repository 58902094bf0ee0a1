/*
 * Shows a box of text lines and framed buttons and turns keys and clicks into one answer.
 * dialog_box packs its variable arguments into an array for dialog_box_lines, which computes the
 * layout, draws the window and loops until a button or a permitted close is chosen. Enter and
 * clicks are first turned into a button's hot-key letter, so a single lookup decides. The window
 * is closed before the button's action runs.
 */
#include "ui/dialog.h"

#include <cstdarg>
#include <cstring>

#include "pc/dos.h"
#include "pc/pc.h"
#include "ui/window.h"

namespace {

int length_of(const char* text) {
    return static_cast<int>(std::strlen(text));
}

// Asks for at least one element, so a count of 0 never requests an empty block. The elements are
// not initialised, failure ends the program, and the caller releases the block with pc::dos::free.
template <typename T> T* allocate_array(int count) {
    void* block = pc::dos::malloc(sizeof(T) * static_cast<size_t>(count > 0 ? count : 1));
    if (block == nullptr) ui_out_of_memory();
    return static_cast<T*>(block);
}

struct DialogLayout {
    int top, left, bottom, right;
    int buttons_width;
};

// The box is line_count + 7 rows high and 4 columns wider than its widest content. With row 12 and
// two lines, top is 12 - 9 / 2 = 8 and bottom 16; the text takes rows 10 and 11, the buttons 13 to
// 15.
DialogLayout layout_of(int row, int col, int button_count, const MenuItem* buttons, int line_count,
                       const char* const* lines) {
    int line_width = 0;
    for (int k = 0; k < line_count; ++k)
        if (length_of(lines[k]) > line_width) line_width = length_of(lines[k]);
    // Each button needs its label plus 4 cells for frame and padding, with one free column between
    // neighbours: "OK" and "Cancel" give 1 + 6 + 10 = 17.
    int buttons_width = button_count - 1;
    for (int i = 0; i < button_count; ++i)
        buttons_width += length_of(buttons[i].label) + 4;
    const int w = line_width > buttons_width ? line_width : buttons_width;

    DialogLayout l;
    l.top = row - (line_count + 7) / 2;
    l.bottom = l.top + line_count + 6;
    l.left = col - (w + 4) / 2;
    l.right = l.left + w + 3;
    l.buttons_width = buttons_width;
    return l;
}

void draw_button(const DialogLayout& l, const MenuItem& button, int x, bool current) {
    const int len = length_of(button.label);
    draw_frame(l.bottom - 3, x, l.bottom - 1, x + len + 3, current ? 0 : 1, ui_colours.normal);
    put_hotkey_label(l.bottom - 2, x + 2, button.hotkey, button.label);
}

} // namespace

[[noreturn]] void ui_out_of_memory() {
    pc::dos::puts_stdout("Out of Memory\n");
    pc::dos::exit(1);
}

int hotkey_letter(const char* label, int hotkey) {
    return fold_upper(static_cast<unsigned char>(label[hotkey]));
}

int dialog_box(int row, int col, int button_count, int default_button, int has_title,
               const MenuItem* buttons, int esc_closes, int line_count, ...) {
    const char** lines = allocate_array<const char*>(line_count);
    va_list args;
    va_start(args, line_count);
    for (int k = 0; k < line_count; ++k)
        lines[k] = va_arg(args, const char*);
    va_end(args);
    const int result = dialog_box_lines(row, col, button_count, default_button, has_title, buttons,
                                        esc_closes, line_count, lines);
    // The array holds just the pointers and stays allocated until the chosen button's action has
    // returned as well.
    pc::dos::free(lines);
    return result;
}

int dialog_box_lines(int row, int col, int button_count, int default_button, int has_title,
                     const MenuItem* buttons, int esc_closes, int line_count,
                     const char* const* lines) {
    const DialogLayout l = layout_of(row, col, button_count, buttons, line_count, lines);
    int* button_x = allocate_array<int>(button_count);

    TextWindow* w = window_open(l.top, l.left, l.bottom, l.right, ui_colours.normal, box_standard);
    for (int k = 0; k < line_count; ++k) {
        if (has_title && k == 0) {
            put_centred(l.top + 1, col, lines[0]);
            // The two end cells replace parts of the side frame, joining the separator to it.
            put_cell(l.top + 2, l.left, 195, ui_colours.normal);
            fill_rect(l.top + 2, l.left + 1, l.top + 2, l.right - 1, 196, ui_colours.normal);
            put_cell(l.top + 2, l.right, 180, ui_colours.normal);
        } else {
            put_centred(l.top + k + 2, col, lines[k]);
        }
    }
    // A default outside 1..button_count falls back to the first button.
    int current = default_button >= 1 && default_button <= button_count ? default_button - 1 : 0;
    int x = col - l.buttons_width / 2;
    for (int i = 0; i < button_count; ++i) {
        button_x[i] = x;
        draw_button(l, buttons[i], x, i == current);
        x += length_of(buttons[i].label) + 5;
    }

    // The box's answer: 27, or the index of the chosen button.
    int chosen = -1;
    {
        pc::AnswerWait answer(line_count > 0 ? lines[0] : "a dialog button");
        while (chosen < 0) {
            int code = wait_key_or_click();
            if (code == input_click) {
                const int r = mouse_state.row, c = mouse_state.col;
                if (r >= l.bottom - 3 && r <= l.bottom - 1 && c >= l.left && c <= l.right) {
                    // Reset to -1 so that a click in a gap between buttons is told apart from a
                    // hit and ignored.
                    code = -1;
                    for (int i = 0; i < button_count && code < 0; ++i)
                        if (c >= button_x[i] && c <= button_x[i] + length_of(buttons[i].label) + 3)
                            code = hotkey_letter(buttons[i].label, buttons[i].hotkey);
                    if (code < 0) continue;
                } else if (esc_closes && (r < l.top || r > l.bottom || c < l.left || c > l.right)) {
                    code = key_escape;
                } else {
                    continue;
                }
            } else if (code == key_enter) {
                if (button_count < 1) continue;
                code = hotkey_letter(buttons[current].label, buttons[current].hotkey);
            } else if (code == key_escape) {
                if (!esc_closes) continue;
            } else if (code == key_f1) {
                if (button_count > 0 && buttons[current].help) buttons[current].help();
                continue;
            } else if (code == key_left || code == key_right) {
                if (button_count > 1) {
                    // Adding button_count keeps the left step from going negative: with 3 buttons,
                    // 0 goes to (0 - 1 + 3) % 3 = 2.
                    const int next = code == key_left ? (current - 1 + button_count) % button_count
                                                      : (current + 1) % button_count;
                    draw_button(l, buttons[current], button_x[current], false);
                    current = next;
                    draw_button(l, buttons[current], button_x[current], true);
                }
                continue;
            } else if (code < 32 || code > 127) {
                continue;
            }

            if (code == key_escape) {
                // button_count is one past the last index, so it can stand for ESC without
                // clashing with a button.
                chosen = button_count;
                break;
            }
            const int letter = fold_upper(code);
            // The first match wins; a letter no button has leaves chosen at -1 and the loop waits
            // again.
            for (int i = 0; i < button_count && chosen < 0; ++i)
                if (hotkey_letter(buttons[i].label, buttons[i].hotkey) == letter) chosen = i;
        }
    }
    window_close(w);
    pc::dos::free(button_x);

    if (chosen == button_count) return key_escape;
    // The window is gone by now, so the action can draw or open a box of its own on the restored
    // screen.
    if (buttons[chosen].action) {
        buttons[chosen].action();
        return 0;
    }
    return hotkey_letter(buttons[chosen].label, buttons[chosen].hotkey);
}
