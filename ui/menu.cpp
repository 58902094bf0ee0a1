/*
 * Runs a menu bar with pull-downs and cascading lists. menu_run draws the bar, turns a key or
 * click into an entry index and passes it to run_pulldown; an item with children continues in
 * menu_cascade, which calls itself for deeper levels. Both wait for input through
 * highlight_and_wait. menu_bar_draw fills bar_columns and bar_letters, which the hit tests and Alt
 * keys read, so it has to run first. Windows still open below a cascade sit on cascade_stack and
 * are closed, last one first, before an action runs.
 */
#include "ui/menu.h"

#include <cstring>

#include "pc/dos.h"
#include "pc/pc.h"

// Address of the bar drawn last, which menu_bar_draw compares to skip a redraw.
const MenuBarEntry* last_bar = nullptr;
int16_t* bar_columns = nullptr;
// Hot-key letters in bar order with a closing NUL, so a letter's position in the string is its
// entry index.
char* bar_letters = nullptr;
TextWindow* cascade_stack[cascade_max_depth] = {};
// Number of used slots; the slots below it hold windows that close_cascade_stack has yet to close.
int cascade_depth = 0;

namespace {

// Letters in the order of their keys' scan codes: Alt+Q is 256 + 0x10.
constexpr char alt_letters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";

int length_of(const char* text) {
    return static_cast<int>(std::strlen(text));
}

int item_letter(const MenuItem& item) {
    return hotkey_letter(item.label, item.hotkey);
}

struct CursorState {
    int row, col, visible;
};

CursorState cursor_save() {
    return {cursor_row(), cursor_col(), cursor_visible()};
}

// Can show the cursor but does not hide it; callers hide it themselves before drawing.
void cursor_restore(const CursorState& c) {
    cursor_move(c.row, c.col);
    if (c.visible) cursor_show();
}

// Highlights the item on `line_row` over columns first..last, waits for one
// key or click and takes the highlight off again. A click goes to on_click,
// which gives a code or -1 to ignore it. Enter gives the item's hot-key
// letter and F1 calls its help; ESC is passed on only with esc_passes; any
// other key is passed on.
template <typename ClickFn>
int highlight_and_wait(int line_row, int first, int last, int hot_col, const MenuItem& item,
                       bool esc_passes, ClickFn on_click) {
    // Attribute 0 saves the cells without drawing over them, so closing bar brings back the plain
    // line.
    TextWindow* bar = window_open(line_row, first, line_row, last, 0);
    fill_attr(line_row, first, line_row, last, ui_colours.selected);
    put_attr(line_row, hot_col, ui_colours.selected_hotkey);

    int code = -1;
    {
        pc::AnswerWait answer("a menu item");
        while (code < 0) {
            const int got = wait_key_or_click();
            if (got == input_click) {
                code = on_click(mouse_state.row, mouse_state.col);
            } else if (got == key_enter) {
                code = item_letter(item);
            } else if (got == key_f1) {
                if (item.help) item.help();
            } else if (got != key_escape || esc_passes) {
                code = got;
            }
        }
    }
    window_close(bar);
    return code;
}

// Closes every window of the cascade stack, the one opened last first.
void close_cascade_stack() {
    while (cascade_depth > 0) {
        --cascade_depth;
        cascade_stack[cascade_depth] = window_close(cascade_stack[cascade_depth]);
    }
}

// extra widens the hit area to the right. A 4-letter label at column 3 covers 3 to 6, and with
// extra 1 also 7. Reads bar_columns, so the bar must have been drawn.
int bar_entry_at(int count, const MenuBarEntry* bar, int col, int extra) {
    for (int i = 0; i < count; ++i)
        if (col >= bar_columns[i] && col < bar_columns[i] + length_of(bar[i].label) + extra)
            return i;
    return -1;
}

// One pull-down under bar entry e, from opening to the item's action.
// Returns when the menu is done with.
void run_pulldown(int row, int count, const MenuBarEntry* bar, int e) {
    // Each pass opens one entry; the left and right keys or a click on the bar change e and start
    // another pass.
    for (;;) {
        const MenuBarEntry& entry = bar[e];
        if (entry.item_count == 1) {
            if (entry.items[0].action) entry.items[0].action();
            return;
        }
        if (entry.item_count < 1) return; // nothing to pull down

        const int v = bar_columns[e];
        const int n = entry.item_count;
        const int label_len = length_of(entry.label);
        // Starting from the label's length keeps the tab's right edge, v + label_len, left of the
        // box border d.
        int h = label_len;
        for (int i = 0; i < n; ++i)
            if (length_of(entry.items[i].label) > h) h = length_of(entry.items[i].label);
        const int d = v + h + 1;

        // Covers the bar row for the tab, and one row and two columns past the box, where its
        // shadow falls, so one close restores everything.
        TextWindow* pulldown = window_open(row, v - 2, row + 3 + n, d + 2, 0);
        draw_box(row + 1, v - 2, row + 2 + n, d, ui_colours.normal, box_standard);
        // The entry's label becomes a tab joined to the box.
        put_char(row, v - 1, 179);
        put_char(row, v + label_len, 179);
        put_char(row + 1, v - 1, 193);
        put_char(row + 1, v + label_len, 193);
        for (int i = 0; i < n; ++i)
            put_hotkey_label(row + 2 + i, v, entry.items[i].hotkey, entry.items[i].label);

        int k = 0;
        int next_entry = -1;
        for (;;) {
            const MenuItem& current = entry.items[k];
            const int code = highlight_and_wait(
                row + 2 + k, v - 1, d - 1, v + current.hotkey, current, true, [&](int r, int c) {
                    // On the bar row a hit gives menu_click_code plus the entry index, and a miss
                    // is ignored. Below it, a click that is not on an item closes the menu.
                    if (r == row) {
                        const int j = bar_entry_at(count, bar, c, 1);
                        return j < 0 ? -1 : menu_click_code + j;
                    }
                    if (r >= row + 2 && r <= row + 1 + n && c >= v - 1 && c <= d - 1)
                        return item_letter(entry.items[r - row - 2]);
                    return static_cast<int>(key_escape);
                });

            if (code >= menu_click_code && code < menu_click_code + count) {
                next_entry = code - menu_click_code;
                break;
            }
            if (code == key_escape) {
                window_close(pulldown);
                return;
            }
            if (code == key_up) {
                k = (k - 1 + n) % n;
            } else if (code == key_down) {
                k = (k + 1) % n;
            } else if (code == key_left || code == key_right) {
                // count - 1 is one step left modulo count: with 4 entries, 0 goes to (0 + 3) % 4 =
                // 3.
                const int step = code == key_left ? count - 1 : 1;
                next_entry = e;
                // Entries without a pull-down are passed over.
                for (int tries = 0; tries < count; ++tries) {
                    next_entry = (next_entry + step) % count;
                    // The search ends at the latest back at e, which has more than one item.
                    if (bar[next_entry].item_count != 1) break;
                }
                break;
            } else if (code >= 32 && code <= 127) {
                const int letter = fold_upper(code);
                int found = -1;
                for (int i = 0; i < n && found < 0; ++i)
                    if (item_letter(entry.items[i]) == letter) found = i;
                if (found < 0) continue;
                const MenuItem& item = entry.items[found];
                if (item.action) {
                    window_close(pulldown);
                    item.action();
                } else if (item.children && item.child_count > 0) {
                    // menu_cascade takes over pulldown as its parent and closes it, so it is not
                    // closed here. Depth 0 starts a fresh chain.
                    cascade_depth = 0;
                    menu_cascade(row + 2 + found, d + 1, item.child_count, item.children, 1,
                                 pulldown);
                } else {
                    window_close(pulldown);
                }
                return;
            }
        }
        window_close(pulldown);
        e = next_entry;
    }
}

} // namespace

int alt_key_letter(int code) {
    // The letters lie in three runs of 10, 9 and 7 keys. 287 falls in the second: 10 + 287 - 286 =
    // 11, which is S.
    if (code >= 272 && code <= 281) return alt_letters[code - 272];
    if (code >= 286 && code <= 294) return alt_letters[10 + code - 286];
    if (code >= 300 && code <= 306) return alt_letters[19 + code - 300];
    return 0;
}

void menu_bar_draw(int row, int count, const MenuBarEntry* bar) {
    // Compares the address only, so changed labels in the same array are not redrawn.
    if (bar == last_bar) return;
    const CursorState cursor = cursor_save();
    if (cursor.visible) cursor_hide();

    pc::dos::free(bar_columns);
    pc::dos::free(bar_letters);
    bar_columns = static_cast<int16_t*>(pc::dos::malloc(sizeof(int16_t) * (count > 0 ? count : 1)));
    bar_letters = static_cast<char*>(pc::dos::malloc(static_cast<size_t>(count) + 1));
    if (bar_columns == nullptr || bar_letters == nullptr) ui_out_of_memory();

    fill_rect(row, 1, row, 80, ' ', ui_colours.normal);
    // Labels start at column 3 with two blanks between them: "File" and "Edit" stand at 3 and 9.
    int c = 3;
    for (int i = 0; i < count; ++i) {
        bar_columns[i] = static_cast<int16_t>(c);
        bar_letters[i] = static_cast<char>(hotkey_letter(bar[i].label, bar[i].hotkey));
        put_hotkey_label(row, c, bar[i].hotkey, bar[i].label);
        c += length_of(bar[i].label) + 2;
    }
    bar_letters[count] = '\0';
    last_bar = bar;
    cursor_restore(cursor);
}

int menu_run(int row, int count, const MenuBarEntry* bar, KeyCode key, ButtonAction help) {
    menu_bar_draw(row, count, bar);
    const CursorState cursor = cursor_save();

    // A key of 0 means wait here for one; otherwise the caller's key is used.
    int code = key;
    if (code == 0) {
        pc::AnswerWait answer("a menu choice");
        while (code == 0) {
            const int got = wait_key_or_click();
            if (got != input_click) {
                code = got;
            } else if (mouse_state.row == row) {
                const int e = bar_entry_at(count, bar, mouse_state.col, 0);
                if (e >= 0) code = menu_click_code + e;
            }
        }
    }

    if (help && code == key_f1) {
        if (cursor.visible) cursor_hide();
        help();
        cursor_restore(cursor);
        return 0;
    }

    int e = -1;
    if (code >= menu_click_code && code < menu_click_code + count) {
        e = code - menu_click_code;
    } else if (const int letter = alt_key_letter(code); letter != 0) {
        const char* at = std::strchr(bar_letters, letter);
        // An Alt letter no entry has goes back to the caller as an unhandled key; a result of 0
        // means the menu dealt with it.
        if (at == nullptr) return code;
        e = static_cast<int>(at - bar_letters);
    } else {
        return code;
    }

    if (cursor.visible) cursor_hide();
    run_pulldown(row, count, bar, e);
    cursor_restore(cursor);
    return 0;
}

int menu_cascade(int top, int left, int count, const MenuItem* items, int esc_closes,
                 TextWindow* parent) {
    // A parent joins the chain to be closed later; without one a new chain starts.
    if (parent) {
        if (cascade_depth < cascade_max_depth) {
            cascade_stack[cascade_depth++] = parent;
        } else {
            window_close(parent); // deeper than the stack: close it at once
        }
    } else {
        cascade_depth = 0;
    }

    if (count < 1) { // an empty list closes the chain at once
        close_cascade_stack();
        return key_escape;
    }
    int w = 0;
    for (int i = 0; i < count; ++i)
        if (length_of(items[i].label) > w) w = length_of(items[i].label);
    const int bottom = top + count + 1;
    const int right = left + w + 3;
    TextWindow* list = window_open(top, left, bottom, right, ui_colours.normal, box_standard);
    for (int i = 0; i < count; ++i)
        put_hotkey_label(top + 1 + i, left + 2, items[i].hotkey, items[i].label);

    int k = 0;
    for (;;) {
        const MenuItem& current = items[k];
        const int code = highlight_and_wait(
            top + 1 + k, left + 1, left + w + 2, left + 2 + current.hotkey, current, esc_closes,
            [&](int r, int c) {
                if (r > top && r < bottom && c > left && c < right)
                    return item_letter(items[r - top - 1]);
                if (esc_closes && (r < top || r > bottom || c < left || c > right))
                    return static_cast<int>(key_escape);
                // Clicks on the frame and, without esc_closes, outside it are ignored.
                return -1;
            });

        if (code == key_escape) {
            // The list is not on the stack and lies on top of the windows there, so it closes
            // first.
            window_close(list);
            close_cascade_stack();
            return key_escape;
        }
        if (code == key_up) {
            k = (k - 1 + count) % count;
        } else if (code == key_down) {
            k = (k + 1) % count;
        } else if (code >= 32 && code <= 127) {
            const int letter = fold_upper(code);
            for (int i = 0; i < count; ++i) {
                const MenuItem& item = items[i];
                // A matching item with neither action nor children does nothing, and the list
                // stays open.
                if (item_letter(item) != letter) continue;
                if (item.action) {
                    window_close(list);
                    close_cascade_stack();
                    item.action();
                    return 0;
                }
                if (item.children && item.child_count > 0) {
                    // The new list starts on the item's row, one column right of this frame. It
                    // receives list as its parent and closes it, so no close follows here, and the
                    // result is 0 even when the deeper list ends with ESC.
                    menu_cascade(top + i + 1, left + w + 4, item.child_count, item.children, 1,
                                 list);
                    return 0;
                }
            }
        }
    }
}
