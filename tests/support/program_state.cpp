/*
 * Puts the program's globals back by plain assignment, one after another, once the channels are
 * closed and the timer hook is out. Nothing is found automatically: a global added to the program
 * needs its own line here, or its value carries over into the next run. The scratch machine is
 * destroyed before the assignments start, so they have the last word over whatever the closing
 * calls changed.
 */
#include "tests/support/program_state.h"

#include <gtest/gtest.h>

#include "app/menu_tree.h"
#include "app/options.h"
#include "calibration/data_files.h"
#include "calibration/four_point.h"
#include "calibration/targets.h"
#include "common/state.h"
#include "frequency/frequency.h"
#include "frequency/results.h"
#include "graphics/video.h"
#include "link/channel.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "link/status.h"
#include "link/terminal.h"
#include "link/timer.h"
#include "params/editor.h"
#include "params/transport.h"
#include "pc/machine.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace test {

void fresh_program_state() {
    // A failed ASSERT returns from this function only: nothing is reset, and the calling test goes
    // on unless it checks for the failure.
    ASSERT_EQ(pc::current_machine(), nullptr) << "call before the test makes its machine";
    {
        // A run that was cut short (a failed test script) leaves its timer
        // hook and channel in. Taking them out on a scratch machine clears the
        // program's own record of them, so the next run installs afresh.
        pc::Machine scratch{pc::MachineConfig{}};
        for (int16_t c = 0; c < channel_count; ++c)
            if (channel_table[c] != nullptr) channel_close(c);
        timer_hook_remove();
    }

    port_config = PortConfig{};
    run_options = RunOptions{};
    controller_found = 0;
    status_valid = 0;
    exit_requested = 0;
    originals_read = 0;
    screen_attr = 0;
    status_line_attr = 0;
    // Some start values are not zero, such as this -1, the reply_timeout of 15 and the
    // calibration_screen below, so clearing everything to zero would not do.
    frequency_result = -1;
    chosen_label[0] = '\0';
    noise_state = NoiseCheckState{};
    // These two fields are set after the whole record is assigned, which would otherwise wipe
    // them.
    noise_state.current = no_current_row;
    noise_state.restore_command = "PF";
    // A leading NUL makes each buffer an empty C string; the bytes behind it stay as they were.
    finger_reply[0] = pen_reply[0] = '\0';
    for (float& sum : pass_sums)
        sum = 0.0f;
    controller_info = ControllerInfo{};
    output_format = 0;
    // The three blocks all take the address of the one controller_info, so they share that record
    // rather than each having a copy.
    working_block = ParamBlock{&controller_info, 0, 0, {}};
    original_block = ParamBlock{&controller_info, 0, 0, {}};
    original_pen_block = ParamBlock{&controller_info, 0, 0, {}};
    editing_finger = 1;
    terminal_packet = TerminalPacket{};
    reply_timeout = 15;
    reply_ticks = 0;
    display_ticks = 0;
    calibration_ticks = 0;
    graphics_mode = 0;
    adapter_code = 0;
    font_loaded = 0;
    font_info = FontInfo{};
    video_modes_listed = 0;

    please_wait_window = nullptr;
    status_window = nullptr;
    // Only the item count of this entry is reset; its other fields are left alone.
    main_menu_bar[2].item_count = 0;
    last_bar = nullptr;
    bar_columns = nullptr;
    bar_letters = nullptr;
    // The loop variable is a reference to the pointer, so the slots of the array are cleared and
    // not copies of them.
    for (TextWindow*& w : cascade_stack)
        w = nullptr;
    cascade_depth = 0;
    ui_colours = UiColours{};
    screen_state = ScreenState{};
    mouse_state = MouseState{};
    background_window = nullptr;
    four_point = FourPointState{};
    sample_ring = SampleRing{};
    finger_mode = 0;
    stored_set_search = StoredSetSearch{};
    calibration_screen = CalibrationScreen{640, 480, 1};
    shown_target = ShownTarget{};
}

} // namespace test
