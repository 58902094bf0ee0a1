/*
 * Runs the full-screen parameter list. modify_parameters makes sure of a controller, settles the
 * finger or pen set where there are two, reads the parameters into working_block and hands over to
 * parameter_editor. That picks the table for the block, draws it and loops on keys, calling the
 * current row's edit routine with flag 1 to change a value and flag 0 to show it. Changes collect
 * in working_block, and its changed bit decides whether save_prompt runs on leaving.
 */
#include "params/editor.h"

#include <cstdio>
#include <cstring>

#include "common/state.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "params/save.h"
#include "pc/pc.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/window.h"

uint16_t editing_finger = 1;

namespace {

constexpr uint8_t highlight_attr = 0x30;
constexpr int title_size = 81;

const MenuItem finger_or_pen[] = {{"Finger", 0, nullptr, nullptr, 0, nullptr},
                                  {"Pen", 0, nullptr, nullptr, 0, nullptr}};

bool pen_and_finger() {
    return has_pen_and_finger_sets(controller_info.type);
}

// The value area of a row: what the highlight covers.
void mark_value(const ParamDescriptor* row, uint8_t attr) {
    // The highlight is as many cells wide as the row's width and ends at column + 35: column 3
    // with width 7 gives cells 32 to 38.
    fill_attr(row->row, row->column + 36 - row->width, row->row, row->column + 35, attr);
    row->edit(row, 0);
}

// The rows of a table the screen shows, in table order.
int visible_rows(const ParamDescriptor* table, const ParamDescriptor** rows, int most) {
    // Rows without an edit routine are left out, so the highlight can never stop on one; a null
    // label ends the table.
    int count = 0;
    for (const ParamDescriptor* p = table; p->label != nullptr && count < most; ++p)
        if (p->edit != nullptr) rows[count++] = p;
    return count;
}

// A line of `length` cells: `left`, then `inner` for every inner cell, then
// `right`.
void framed_line(char* line, int length, char left, char inner, char right) {
    // Needs a length of at least 2, or the memset size would wrap round, and a buffer of length +
    // 1 for the terminator.
    line[0] = left;
    std::memset(line + 1, inner, size_t(length - 2));
    line[length - 1] = right;
    line[length] = '\0';
}

} // namespace

void draw_parameter_screen(const ParamDescriptor* table) {
    const ControllerInfo& info =
        working_block.controller != nullptr ? *working_block.controller : controller_info;
    // The set is named only for a controller that has two, because editing_finger keeps its last
    // value for the others too.
    const char* set = !pen_and_finger() ? "" : editing_finger ? "(Finger) " : "(Pen) ";
    char title[title_size];
    // The octal codes here and in the frame lines are the double-line box characters of code page
    // 437.
    std::snprintf(title, sizeof title, "\272  %s Operating Parameters %s \272", info.model_name,
                  set);
    put_centred(3, 40, title);
    // Measured on the finished title, so the lines above and below have the same length and,
    // centred on the same column, meet its side bars.
    const int length = int(std::strlen(title));
    char line[title_size];
    framed_line(line, length, '\311', '\315', '\273');
    put_centred(2, 40, line);
    framed_line(line, length, '\310', '\315', '\274');
    put_centred(4, 40, line);

    char identity[title_size];
    // An empty unit type drops the UT part instead of leaving a blank after the equals sign.
    if (info.unit_type[0] == '\0')
        std::snprintf(identity, sizeof identity, "OI = %s, Block Rev. %c", info.output_identity,
                      working_block.block_revision);
    else
        std::snprintf(identity, sizeof identity, "OI = %s, UT = %s, Block Rev. %c",
                      info.output_identity, info.unit_type, working_block.block_revision);
    put_centred(5, 40, identity);

    for (const ParamDescriptor* p = table; p->label != nullptr; ++p) {
        if (p->edit == nullptr) continue;
        put_string(p->row, p->column, p->label);
        p->edit(p, 0);
    }
}

void show_all_values(const ParamDescriptor* table) {
    for (const ParamDescriptor* p = table; p->label != nullptr; ++p)
        if (p->edit != nullptr) p->edit(p, 0);
}

void parameter_editor() {
    show_status_message(nullptr);
    TextWindow* kept = window_open(1, 1, 25, 80, 0);
    const int cursor_was_visible = cursor_visible();
    cursor_hide();
    fill_rect(1, 1, 24, 80, ' ', uint8_t(screen_attr));

    // Null means the block has no table; the error box has been shown by then, and only the cursor
    // and window steps at the end remain.
    const ParamDescriptor* table = get_parmset_pointer(working_block);
    if (table != nullptr) {
        draw_parameter_screen(table);
        put_string(24, 2, "ENTER to modify parameter");
        put_string(24, 48, "ESCape to return to Main Menu");

        constexpr int most_rows = 64;
        const ParamDescriptor* rows[most_rows];
        const int count = visible_rows(table, rows, most_rows);
        int current = 0;
        if (count > 0) mark_value(rows[current], highlight_attr);
        for (bool leaving = false; !leaving;) {
            KeyCode key;
            {
                // The inner block ends this object's life once the key is read, before the row's
                // own routine starts waiting for input.
                pc::AnswerWait answer("a parameter to change");
                while (!key_available()) {
                }
                // Done only when a key has come, so the message left by the last edit stays
                // readable until then.
                show_status_message(nullptr);
                key = get_key();
            }
            if (key == key_enter && count > 0) {
                rows[current]->edit(rows[current], 1);
                // One edit can alter another row, as choosing Tablet changes the line format, so
                // the values are all shown again.
                show_all_values(table);
            } else if (key == key_escape) {
                if (working_block.state & block_changed) save_prompt();
                status_valid = 1;
                leaving = true;
            } else if ((key == key_up || key == key_down) && count > 0) {
                mark_value(rows[current], uint8_t(screen_attr));
                // Adding count - 1 steps back without going negative: with 8 rows, Up from 0 gives
                // 7, and Down from 7 gives 0. The count test above keeps the remainder from
                // dividing by zero.
                current = key == key_up ? (current + count - 1) % count : (current + 1) % count;
                mark_value(rows[current], highlight_attr);
            }
        }
    }

    if (cursor_was_visible) cursor_show();
    window_close(kept);
}

void modify_parameters() {
    if (!require_controller()) return;
    const bool sets = pen_and_finger();
    if (sets) {
        const char* const lines[] = {"Please Select Finger or Pen Parameters"};
        int answer;
        do {
            answer = dialog_box_lines(13, 40, 2, 1, 0, finger_or_pen, 1, 1, lines);
        } while (answer != key_escape && answer != 'F' && answer != 'P');
        show_status_message(answer == 'P' ? "Selected PEN" : "Selected FINGER");
        // Esc counts as Finger here, since only P selects the pen set.
        editing_finger = answer == 'P' ? 0 : 1;
        send_command(editing_finger ? "FO" : "PO", 1);
        receive_status();
    }
    if (read_parameters(working_block)) {
        parameter_editor();
        // An edit of the line settings may have cleared controller_found, also when the user then
        // chose not to save.
        ensure_controller();
    }
    // Uses the answer taken at the start and runs even when the parameters could not be read,
    // since the FO or PO command had already been sent.
    if (sets) {
        send_command("PF", 1);
        receive_status();
    }
}
