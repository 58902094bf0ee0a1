/*
 * Draws the program's messages on the text screen: a status row, small one-line boxes and OK
 * dialogs. The timed box and the waiting box share one layout routine, while error lists and the
 * missing-controller notice repeat a dialog until OK or Escape is answered. Quiet mode suppresses
 * the status row and turns error lists into standard output text. Only the waiting box outlives
 * the call that opens it, held in please_wait_window.
 */
#include "link/messages.h"

#include <cstdio>
#include <cstring>

#include "common/run_options.h"
#include "common/state.h"
#include "link/timer.h"
#include "pc/dos.h"
#include "ui/dialog.h"
#include "ui/screen.h"

TextWindow* please_wait_window = nullptr;

namespace {

constexpr int status_row = 25;
constexpr int status_centre = 40;

constexpr uint8_t error_box_attr = 0xE4;     // red on yellow
constexpr uint8_t error_lines_normal = 0x4E; // yellow on red
constexpr uint16_t timed_error_ticks = 27;
constexpr int most_error_lines = 5;

// The small boxes sit on rows 12-14 from column 36 minus half the text's
// length to that column plus the length plus 4; with its shadow a box fits
// the screen for texts of up to 71 characters.
constexpr int small_box_centre = 36;
constexpr int small_box_longest_text = 71;

const MenuItem ok_button[] = {{"OK", 0, nullptr, nullptr, 0, nullptr}};
constexpr int ok_answer = 'O';

// The caller must close the box. Fifteen characters give left 36 - 7 = 29 and right 29 + 15 + 4 =
// 48; 71 give columns 1 to 76, and one more would start at column 0.
TextWindow* open_small_box(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    const int left = small_box_centre - length / 2;
    TextWindow* box = window_open(12, left, 14, left + length + 4, error_box_attr, box_standard);
    window_write_at(box, 1, 2, text);
    return box;
}

} // namespace

void show_status_message(const char* text) {
    if (run_options.quiet) return;
    fill_rect(status_row, 1, status_row, 80, ' ', static_cast<uint8_t>(status_line_attr));
    if (text != nullptr) put_centred(status_row, status_centre, text);
}

void show_timed_error(const char* text) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%.*s", small_box_longest_text, text);
    TextWindow* box = open_small_box(buffer);
    display_ticks = 0;
    // Asking for a key is the poll of this wait.
    while (display_ticks.raw() < timed_error_ticks) {
        if (key_available()) {
            get_key();
            break;
        }
    }
    window_close(box);
}

void print_error_lines(const char* const* lines) {
    pc::dos::puts_stdout("\nERROR:");
    // An empty list has no title to skip, and starting at the second entry would read past its
    // terminator.
    if (lines[0] == nullptr) return;
    for (const char* const* line = lines + 1; *line != nullptr; ++line)
        pc::dos::printf_stdout(" %s", *line);
}

void show_error_lines(const char* const* lines) {
    if (run_options.quiet) {
        print_error_lines(lines);
        return;
    }
    int count = 0;
    while (count < most_error_lines && lines[count] != nullptr)
        ++count;
    // The error colour is set only while the dialog runs; without the restore after the loop it
    // would stay the normal colour.
    const uint8_t kept = ui_colours.normal;
    ui_colours.normal = error_lines_normal;
    int answer;
    do {
        answer = dialog_box_lines(13, 40, 1, 1, 1, ok_button, 1, count, lines);
    } while (answer != key_escape && answer != ok_answer);
    ui_colours.normal = kept;
}

void please_wait(int close_flag) {
    if (close_flag == 0) {
        // A second open would overwrite the only pointer to the first box, leaving nothing to
        // close it with.
        if (please_wait_window == nullptr) please_wait_window = open_small_box("Please Wait ...");
    } else if (please_wait_window != nullptr) {
        please_wait_window = window_close(please_wait_window);
    }
}

int require_controller() {
    if (controller_found) return 1;
    int answer;
    do {
        answer = dialog_box(13, 40, 1, 1, 0, ok_button, 1, 3, "SORRY!",
                            "You must find the touch screen", "before using this function!  ");
    } while (answer != key_escape && answer != ok_answer);
    return 0;
}
