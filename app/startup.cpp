/*
 * Takes the program from its command line to its exit. orvical_main parses the switches, installs
 * the exit handler and the timer hook, then follows one of three paths chosen from run_options.
 * Each path starts the screen before it looks for the controller. Results travel through shared
 * state such as controller_found and frequency_result, from which both the exit status and the
 * line printed by exit_summary are made.
 */
#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "app/menu_tree.h"
#include "app/options.h"
#include "calibration/actions.h"
#include "common/state.h"
#include "frequency/results.h"
#include "graphics/video.h"
#include "link/channel.h"
#include "link/search.h"
#include "link/status.h"
#include "link/timer.h"
#include "params/transport.h"
#include "pc/dos.h"
#include "pc/pc.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

// In a text attribute the high digit is the background and the low one the foreground: 0x1F is
// white on blue, 0x70 black on grey. Filling starts at row 2, which leaves the menu bar in row 1
// alone.
void colour_work_area() {
    screen_attr = 0x1F;
    fill_attr(2, 1, 24, 80, uint8_t(screen_attr));
    status_line_attr = 0x70;
    fill_attr(25, 1, 25, 80, uint8_t(status_line_attr));
}

// The three lines of the title start at column 20 minus half their length.
void put_title_line(int row, const char* text) {
    put_string(row, 20 - int(std::strlen(text)) / 2, text);
}

void show_title_screen() {
    put_centred(23, 40, maker_notice);
    put_title_line(8, program_short_name);
    put_title_line(9, program_title);
    put_title_line(10, program_version);
}

void start_screen() {
    graphics_probe(run_options.video_mode);
    ui_start();
    mouse_hide();
}

void frequency_path() {
    start_screen();
    colour_work_area();
    find_touch_screen();
    // The same check as Tools, Noise Check; it takes the best frequency.
    if (controller_found) noise_check_action();
}

void calibrate_path() {
    start_screen();
    find_touch_screen();
    if (controller_found) two_point_action();
}

void interactive_path() {
    graphics_probe(run_options.video_mode);
    ui_start();
    cursor_move(2, 1);
    mouse_hide();
    // Must precede the drawing, since the Tools count is 0 until then.
    build_tools_menu();
    menu_bar_draw(1, main_menu_entries, main_menu_bar);
    colour_work_area();
    show_title_screen();
    status_window = window_open(4, 45, 20, 77, 0x71, box_single | box_shadow);
    find_touch_screen();
    // Cleared just before the loop, so a request left from earlier cannot end it after one turn.
    exit_requested = 0;
    int key;
    do {
        // Redrawn before each menu run, so changes made by the last menu action show up.
        if (status_valid) show_status(status_window);
        if (run_options.diagnostics) {
            char text[48];
            std::snprintf(text, sizeof text, "(%u max avail mem)", unsigned(pc::dos::max_avail()));
            put_string(3, 2, text);
        }
        key = menu_run(1, main_menu_entries, main_menu_bar, 0, nullptr);
    } while (key != key_escape && !exit_requested);
    status_window = window_close(status_window);
}

} // namespace

void request_exit() {
    exit_requested = 1;
}

void exit_summary() {
    // The handler is registered for all three paths but prints only for the frequency run.
    if (!run_options.frequency_only) return;
    char label[64];
    if (port_config.port_index < 0) {
        std::snprintf(label, sizeof label, "Custom com port(BaseAddress:%03x Irq:%d) ",
                      port_config.base, port_config.irq);
    } else if (port_config.port_index == mouse_port_index) {
        std::snprintf(label, sizeof label, "Mouse port:");
    } else {
        // port_index counts from 0, so index 0 prints as COM1.
        std::snprintf(label, sizeof label, "COM%d:", port_config.port_index + 1);
    }
    if (!controller_found) {
        pc::dos::puts_stdout("Cannot find controller (status -1)\n");
    } else if (frequency_result == -1) {
        pc::dos::printf_stdout("%s Error setting frequency (status 0)\n", label);
    } else {
        // The status is the result plus one, as in orvical_main's exit status: a result of 2
        // prints and exits as 3, and the -1 above as 0.
        pc::dos::printf_stdout("%s Frequency set to %s kHz (status %d)\n", label, chosen_label,
                               frequency_result + 1);
    }
}

int orvical_main(int argc, char** argv) {
    int exit_status = 0;
    bind_param_blocks();
    originals_read = 0;
    // Leaves before the exit handler and timer hook are installed, so a refused command line has
    // neither to deal with.
    if (!parse_command_line(argc, argv, print_help)) pc::dos::exit(1);
    pc::dos::atexit(exit_summary);
    timer_hook_install();

    // Tested first, so /F wins when /CAL is given as well.
    if (run_options.frequency_only) {
        frequency_path();
        exit_status = controller_found ? frequency_result + 1 : -1;
    } else if (run_options.calibrate_only) {
        calibrate_path();
    } else {
        interactive_path();
    }

    // The serial or PS/2 interface goes back before the timer hook does.
    channel_close(0);
    timer_hook_remove();
    pc::dos::exit(exit_status);
}
