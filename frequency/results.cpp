/*
 * Turns noise figures into a ranking and sets the operating frequency chosen from it. The
 * functions share noise_state: a measuring pass leaves a figure in its rows, the ranking writes
 * row numbers into order, and the list and the sorted column read the rows through order. A
 * ranking must therefore come before choose_frequency or show_pass_results. Both actions save the
 * screen, then the settings, measure, offer the choice and undo the two saves in reverse order.
 * The constant check also adds up the figures of repeated passes and ranks the sums at the end.
 */
#include "frequency/results.h"

#include <cstdio>

#include "common/run_options.h"
#include "common/state.h"
#include "frequency/noise_check.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/messages.h"
#include "link/timer.h"
#include "pc/pc.h"
#include "ui/dialog.h"
#include "ui/fields.h"
#include "ui/screen.h"
#include "ui/window.h"

float pass_sums[most_frequency_rows];

namespace {

constexpr int item_chars = 30;

void clear_work_rows() {
    fill_rect(1, 1, 24, 80, ' ', uint8_t(screen_attr));
}

// Rows 1 to 25 as they were before an action took the screen.
TextWindow* save_screen() {
    return window_open(1, 1, 25, 80, 0);
}

const MenuItem ok_button[] = {{"OK", 0, nullptr, nullptr, 0, nullptr}};

void show_current_message() {
    put_centred(5, 40, "It is the current operating frequency");
}

} // namespace

// A bubble sort of row numbers; the figures themselves stay in place. During the constant check a
// waiting key makes it return at once, with order as the previous ranking left it.
void analyse_results(const float* figures) {
    NoiseCheckState& s = noise_state;
    if (s.continuous && key_available()) return;
    progress_box("Analyzing data...", progress_draw);
    for (int i = 0; i < s.count; ++i)
        s.order[i] = int16_t(i);
    // A key can end the sort half way. Since order is only ever changed by swaps, it still names
    // every row once and stays usable as an index.
    for (int p = 0; p <= s.count - 2; ++p) {
        if (s.continuous && key_available()) break;
        // After p passes the last p places are final, so the range shrinks. Figures 3, 1, 2 turn
        // order 0, 1, 2 into 1, 0, 2 and then 1, 2, 0 in the first pass. The strict comparison
        // keeps equal rows from being swapped.
        for (int j = 0; j <= s.count - p - 2; ++j)
            if (figures[s.order[j]] > figures[s.order[j + 1]]) {
                const int16_t t = s.order[j];
                s.order[j] = s.order[j + 1];
                s.order[j + 1] = t;
            }
        // Two cells a pass: 5 rows take 4 passes and 8 cells, and the finishing call below draws
        // what is left of the bar.
        progress_box(nullptr, progress_step);
        progress_box(nullptr, progress_step);
        wait_ticks(2);
    }
    progress_box(nullptr, progress_finish);
}

void analyse_list() {
    // Only the first count entries are filled, which is enough because order holds only row
    // numbers below count.
    float figures[most_frequency_rows];
    for (int i = 0; i < noise_state.count; ++i)
        figures[i] = noise_state.rows[i].noise;
    analyse_results(figures);
}

// The result is a place in the ranking, not a row number. With order 2, 0, 1, line B shows row 0
// and returns 2; the callers then pass on place 1.
int choose_frequency() {
    NoiseCheckState& s = noise_state;
    static char texts[most_frequency_rows][item_chars];
    PickItem items[most_frequency_rows];
    for (int i = 0; i < s.count; ++i) {
        const FrequencyRow& row = s.rows[s.order[i]];
        // Five rows are tagged Best, up arrow, bar, down arrow, Worst. With three rows or fewer
        // the arrows are left out, and a single row is Best.
        const char* tag = i == 0                            ? "Best"
                          : i == s.count - 1                ? "Worst"
                          : s.count > 3 && i == 1           ? " \x18"
                          : s.count > 3 && i == s.count - 2 ? " \x19"
                                                            : " \xB3";
        std::snprintf(texts[i], item_chars, "%c. %s kHz%c%c     %s", 'A' + i, row.label,
                      (row.marks & frequency_rejected) ? 7 : ' ',
                      (row.marks & frequency_current) ? 4 : ' ', tag);
        items[i] = PickItem{texts[i], 0, nullptr};
    }
    put_centred(4, 40, "Select Frequency");
    put_centred(23, 40, "Press Enter to select or ESCape to return");
    return pick_list(6, 26, s.count, items, 1);
}

// The key is tested again after the pass, so a pass during which one was pressed is not ranked and
// order keeps the previous ranking.
void next_pass(int test) {
    if (key_available()) return;
    if (test)
        test_frequencies();
    else
        pre_scan();
    if (!key_available()) analyse_list();
}

// Shows the figures of the pass already finished, then measures the next one while they stay on
// the screen. The first call shows the pass made by run_noise_check.
void show_pass_results(float* sums, int test) {
    NoiseCheckState& s = noise_state;
    TextWindow* saved = save_screen();
    clear_work_rows();
    put_centred(2, 40,
                test ? "Noise Check Frequency Test Results"
                     : "Noise Check Frequency Pre-Scan Results");
    put_centred(23, 40, "Press any key to return");
    // Counted before the averages are worked out, so the divisor includes the figures added below:
    // 2.0 and then 4.0 give 6.0 / 2 = 3.0 on the second screen.
    ++s.pass_count;

    char line[48];
    put_string(4, 20, "\xDA\xC4\xC4\xC4 Unsorted \xC4\xC4\xC4\xBF");
    for (int i = 0; i < s.count; ++i) {
        const FrequencyRow& row = s.rows[i];
        sums[i] += row.noise;
        std::snprintf(line, sizeof line, "%s kHz =% 8.3f %c", row.label, double(row.noise),
                      (row.marks & frequency_current) ? 4 : ' ');
        put_string(5 + i, 20, line);
    }
    put_string(4, 44, "\xDA\xC4\xC4\xC4\xC4 Sorted \xC4\xC4\xC4\xC4\xBF     GPA ");
    for (int k = 0; k < s.count; ++k) {
        // The sums are indexed by row, not by rank. The order comes from the latest pass alone, so
        // the averages beside it need not ascend.
        const int r = s.order[k];
        const FrequencyRow& row = s.rows[r];
        const float average = sums[r] / float(s.pass_count);
        std::snprintf(line, sizeof line, "%s kHz =% 8.3f %c %6.3f", row.label, double(row.noise),
                      (row.marks & frequency_current) ? 4 : ' ', double(average));
        put_string(5 + k, 44, line);
    }
    next_pass(test);
    window_close(saved);
}

void noise_check_action() {
    if (!require_controller()) return;
    show_status_message(nullptr);
    if (!noise_check_intro(controller_info.type)) return;
    TextWindow* saved = save_screen();
    clear_work_rows();
    // From here on every path must reach the restoring calls at the end; the early returns above
    // come before anything is saved.
    save_settings_for_test();
    set_output_format(0);
    int16_t r = run_noise_check(1);
    clear_work_rows();
    if (r != noise_success) {
        report_noise_check_error(r);
    } else {
        // Picking the frequency already in use brings the list back; success, an error or Escape
        // ends the loop. A frequency_only run always takes place 1, so it must not repeat, or it
        // would never end.
        do {
            const int choice = run_options.frequency_only ? 1 : choose_frequency();
            if (choice == 0) break;
            r = set_operating_frequency(choice - 1);
            if (r == noise_already_current) {
                show_current_message();
            } else if (r != noise_success) {
                report_noise_check_error(r);
            } else {
                clear_work_rows();
                dialog_box(13, 40, 1, 1, 0, ok_button, 1, 2, "We recommend that you calibrate your",
                           "touch screen after stabilizing the cursor.");
            }
        } while (r == noise_already_current && !run_options.frequency_only);
    }
    restore_settings_after_test();
    window_close(saved);
}

void constant_frequency_check() {
    NoiseCheckState& s = noise_state;
    if (!require_controller()) return;
    show_status_message(nullptr);
    // Set before the measurement because the ranking looks for a key only while this is on. The
    // early return below has to clear it again.
    s.continuous = 1;
    s.pass_count = 0;
    for (float& sum : pass_sums)
        sum = 0.0f;
    if (!noise_check_intro(controller_info.type)) {
        s.continuous = 0;
        s.pass_count = 0;
        return;
    }
    TextWindow* saved = save_screen();
    clear_work_rows();
    save_settings_for_test();
    set_output_format(0);
    int16_t r = run_noise_check(1);
    clear_work_rows();
    if (r != noise_success) {
        report_noise_check_error(r);
    } else {
        clear_work_rows();
        {
            // The passes go on until a key ends them.
            pc::AnswerWait wait("a key to end the constant check");
            while (!key_available())
                show_pass_results(pass_sums, 1);
        }
        // The key that ended the passes must be taken out first: continuous is still set, and a
        // waiting key would make analyse_results return without ranking the sums.
        while (key_available())
            get_key();
        // Every row has been added up over the same number of passes, so ranking the sums gives
        // the same order as ranking the averages.
        analyse_results(pass_sums);
        clear_work_rows();
        s.continuous = 0;
        s.pass_count = 0;
        do {
            const int choice = choose_frequency();
            if (choice == 0) break;
            r = set_operating_frequency(choice - 1);
            if (r == noise_already_current)
                show_current_message();
            else if (r != noise_success)
                report_noise_check_error(r);
            else
                clear_work_rows();
        } while (r == noise_already_current);
    }
    // Needed for the error branch, which skips the resets above.
    s.continuous = 0;
    s.pass_count = 0;
    restore_settings_after_test();
    window_close(saved);
}
