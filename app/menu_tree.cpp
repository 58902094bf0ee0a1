/*
 * Holds the tables behind the main menu bar and shows the two Help boxes. File, Settings and Help
 * are constant tables, while Tools starts with a count of 0 and is filled by build_tools_menu,
 * which therefore has to run before the bar is used. The Help actions gather their lines and pass
 * them to ok_box.
 */
#include "app/menu_tree.h"

#include <cstring>

#include "app/options.h"
#include "app/startup.h"
#include "calibration/actions.h"
#include "frequency/results.h"
#include "graphics/colour_tests.h"
#include "graphics/draw_test.h"
#include "graphics/video.h"
#include "link/commands.h"
#include "link/messages.h"
#include "link/search.h"
#include "link/terminal.h"
#include "params/editor.h"
#include "params/save.h"

namespace {

const MenuItem ok_button[] = {{"OK", 0, nullptr, nullptr, 0, nullptr}};

// Shows the dialog again until it returns 27, the Escape code, or 'O', the first letter of the
// only button; any other result reopens it.
void ok_box(int line_count, const char* const* lines) {
    int result;
    do {
        result = dialog_box_lines(13, 40, 1, 1, 0, ok_button, 1, line_count, lines);
    } while (result != 27 && result != 'O');
}

const MenuItem file_items[] = {
    {"Find Touch Screen", 0, find_touch_screen, nullptr, 0, nullptr},
    {"Exit", 1, request_exit, nullptr, 0, nullptr},
};

const MenuItem settings_items[] = {
    {"Modify", 0, modify_parameters, nullptr, 0, nullptr},
    {"Original", 0, restore_original, nullptr, 0, nullptr},
    {"Factory", 0, restore_factory, nullptr, 0, nullptr},
};

constexpr int tools_count = 10;
MenuItem tools_items[tools_count];

const MenuItem help_items[] = {
    {"Support", 0, support_box, nullptr, 0, nullptr},
    {"About", 0, about_box, nullptr, 0, nullptr},
};

} // namespace

// The third value of each entry is the length of its table, written by hand, so it has to change
// with the table.
MenuBarEntry main_menu_bar[main_menu_entries] = {
    {"File", 0, 2, file_items},
    {"Settings", 0, 3, settings_items},
    {"Tools", 0, 0, tools_items},
    {"Help", 0, 2, help_items},
};

void build_tools_menu() {
    // The number after a label is an index into it: 10 falls on the '2' or '4' of the
    // calibrations, 6 on 'B' or 'P', 9 on 'F'. The ten characters picked out this way are all
    // different.
    const MenuItem tools[tools_count] = {
        {"Calibrate 2 point", 10, two_point_action, nullptr, 0, nullptr},
        {"Calibrate 4 point", 10, four_point_action, nullptr, 0, nullptr},
        {"Color Bars", 6, colour_bars_action, nullptr, 0, nullptr},
        {"Color Purity", 6, colour_purity_action, nullptr, 0, nullptr},
        {"Draw", 0, draw_action, nullptr, 0, nullptr},
        {"Noise Check", 0, noise_check_action, nullptr, 0, nullptr},
        {"Reset", 0, reset_touch_screen, nullptr, 0, nullptr},
        {"Constant Freq Check", 9, constant_frequency_check, nullptr, 0, nullptr},
        {"Terminal", 0, terminal_action, nullptr, 0, nullptr},
        {"Video Mode", 0, video_mode_picker, nullptr, 0, nullptr},
    };
    int copied = 0;
    for (const MenuItem& item : tools)
        tools_items[copied++] = item;
    // Index 2 is the Tools entry; reordering the bar without changing it would give the count to
    // another menu.
    main_menu_bar[2].item_count = int16_t(copied);
}

void about_box() {
    const char* lines[] = {program_short_name, program_title, program_version, maker_notice};
    ok_box(4, lines);
}

void support_box() {
    const char* lines[] = {"Product support", "Read the README that came with ORVICAL,",
                           "or ask the installer", "of your touch screen.",
                           "Have the status screen ready."};
    ok_box(5, lines);
}
