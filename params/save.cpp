/*
 * Writes edited parameters to the controller or puts an earlier set back, with the questions and
 * messages around it. save_prompt asks and calls save_parameters, which writes working_block and
 * then follows the controller to its new line settings. The two restore routines check for a
 * controller, ask, cover the screen, let the transport code do the work and report its result.
 * Only Y starts a write; N and Esc both leave the controller as it is.
 */
#include "params/save.h"

#include "common/run_options.h"
#include "common/state.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/messages.h"
#include "link/timer.h"
#include "params/transport.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

// Ticks the "Saving" message stays up at least.
constexpr uint16_t saving_message_ticks = 9;
// Ticks the "unchanged" notice waits for a key.
constexpr uint16_t unchanged_notice_ticks = 26;

const MenuItem yes_no[] = {{"Yes", 0, nullptr, nullptr, 0, nullptr},
                           {"No", 0, nullptr, nullptr, 0, nullptr}};
const MenuItem ok_only[] = {{"OK", 0, nullptr, nullptr, 0, nullptr}};

// Returns Y, N or key_escape and asks again on other answers; callers compare with Y only, so Esc
// acts as No.
int ask_yes_no(int line_count, const char* const* lines) {
    int answer;
    do {
        answer = dialog_box_lines(13, 40, 2, 1, 0, yes_no, 1, line_count, lines);
    } while (answer != key_escape && answer != 'N' && answer != 'Y');
    return answer;
}

void clear_work_rows() {
    fill_rect(1, 1, 24, 80, ' ', uint8_t(screen_attr));
}

// Keeps the whole screen for the time of a restore and shows what is going
// on in the middle of it.
TextWindow* restore_screen(const char* text) {
    // The caller has to close the returned window to end the restore display.
    TextWindow* kept = window_open(1, 1, 25, 80, 0);
    clear_work_rows();
    put_centred(10, 40, text);
    return kept;
}

} // namespace

int save_parameters() {
    show_status_message("Saving Operating Parameters ...");
    // Reset before the write, so the time spent writing counts towards the 9 ticks and a slow
    // write adds no further wait.
    display_ticks = 0;
    // Noted before the write, because follow_block1_write is given the settings the line had
    // beforehand.
    const uint16_t baud = port_config.baud_div10, line = port_config.line_control;
    const int written = write_block1(working_block) == 1;
    while (display_ticks < saving_message_ticks) {
    }
    show_status_message(nullptr);
    if (follow_block1_write(written, baud, line, line)) {
        // Undoes the clearing done by the edit routines when the data rate or line format was
        // changed.
        controller_found = 1;
        return 1;
    }
    show_timed_error("ERROR Writing Controller Parameters");
    return 0;
}

void save_prompt() {
    const char* const lines[] = {"Operating Parameters have changed.",
                                 "Do you wish to save their new values?"};
    const int answer = ask_yes_no(2, lines);
    clear_work_rows();
    if (answer == 'Y') {
        put_centred(10, 40, "Saving Operating Parameters ...");
        if (save_parameters()) show_timed_error("Operating Parameters saved");
        return;
    }
    put_centred(10, 40, "Operating Parameters unchanged");
    put_centred(22, 40, "Press any key to continue");
    display_ticks = 0;
    // The wait ends once the count passes 26, or sooner on a key, which is taken from the buffer
    // so that the next reader does not get it.
    while (display_ticks <= unchanged_notice_ticks) {
        if (key_available()) {
            get_key();
            break;
        }
    }
}

void restore_original() {
    if (!require_controller()) return;
    const uint8_t type = controller_info.type;
    // For these two types the notice comes first; Esc and O both just dismiss it, and the real
    // choice follows in the question below.
    if (type == type_zrb || type == type_zrb_px8) {
        const char* const notice[] = {"This controller only supports restoring",
                                      "calibration and communication parameters."};
        int answer;
        do {
            answer = dialog_box_lines(13, 40, 1, 1, 0, ok_only, 1, 2, notice);
        } while (answer != key_escape && answer != 'O');
    }
    show_status_message(nullptr);
    const char* const question[] = {"Do you wish to restore original",
                                    "touch screen operating parameters,",
                                    "discarding all modifications", "including calibration?"};
    if (ask_yes_no(4, question) != 'Y') {
        show_status_message("Operating Parameters unchanged");
        return;
    }
    TextWindow* kept = restore_screen("Restoring Original Parameters ...");
    const int restored = write_original_parameters();
    show_timed_error(restored ? "Original Parameters Loaded"
                              : "ERROR Restoring Original Parameters");
    // Closed only after the result box, so the outcome appears over the cleared screen.
    window_close(kept);
}

void restore_factory() {
    if (!require_controller()) return;
    show_status_message(nullptr);
    const char* const question[] = {"Do you wish to restore",
                                    "Factory Default Operating Parameters?"};
    if (ask_yes_no(2, question) != 'Y') {
        show_status_message("Operating Parameters unchanged");
        return;
    }
    // From here on it works as restore_original does, with the factory defaults as the source and
    // no notice for special types.
    TextWindow* kept = restore_screen("Restoring Factory Default Parameters ...");
    const int restored = restore_factory_defaults();
    show_timed_error(restored ? "Factory Default Parameters Loaded"
                              : "ERROR Restoring Factory Default Parameters");
    window_close(kept);
}
