#include "link/commands.h"

#include "common/run_options.h"
#include "common/state.h"
#include "link/channel.h"
#include "link/identify.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "link/search.h"
#include "link/timer.h"
#include "params/save.h"
#include "ui/screen.h"

uint8_t output_format = 0;

namespace {

constexpr int16_t channel = 0;
constexpr int status_ok = '0';
constexpr uint16_t line_8n1 = 0x03;
// Ticks the transmit ring may take to drain before a line change; far more
// than a command line needs at 1200 baud.
constexpr uint16_t drain_ticks = 18;

// What save_settings_for_test kept for restore_settings_after_test.
struct TestSettings {
    uint16_t saved; // 1 from a save to the restore that follows it
    uint8_t type;   // the controller it was taken from
    uint16_t line_control;
    uint8_t bytes[3];
};
TestSettings test_settings;

// Positions in block 1 that the tests of a model change, and how many.
struct KeptBytes {
    const int* positions;
    int count;
};
constexpr int qs_kept[] = {24, 25, 26};
constexpr int qs3v_kept[] = {19, 10};

KeptBytes kept_bytes(uint8_t type) {
    if (type == type_qs) return {qs_kept, 3};
    if (type == type_qs3v) return {qs3v_kept, 2};
    return {nullptr, 0};
}

int command_accepted(const char* text) {
    send_command(text, 1);
    return receive_status() == status_ok;
}

// A search of the current port (every rate and format when the one in use
// fails) without progress displays. Only a controller found counts: an
// Escape during the search is not one.
int found_again() {
    return find_ctrlr(nullptr, nullptr) == 1;
}

// Writes block 1 from `block` and makes sure the controller can still be
// talked to; the search tries `expected_line_control` first.
int write_block1_and_follow(ParamBlock& block, uint16_t expected_line_control) {
    const uint16_t baud = port_config.baud_div10, line = port_config.line_control;
    const int written = write_block1(block) == 1;
    return follow_block1_write(written, baud, line, expected_line_control);
}

void copy_block(ParamBlock& to, const ParamBlock& from) {
    to = from;
}

} // namespace

int follow_block1_write(int written, uint16_t baud_before, uint16_t line_before,
                        uint16_t expected_line_control) {
    if (written && command_accepted("Z")) return 1;
    port_config.line_control = expected_line_control;
    if (!found_again()) return 0;
    return written || port_config.baud_div10 != baud_before ||
           port_config.line_control != line_before;
}

int ensure_controller() {
    for (int i = 0; i < 5; ++i) {
        if (command_accepted("Z")) {
            controller_found = 1;
            return 1;
        }
        const int r = find_ctrlr(nullptr, nullptr);
        if (r == 1) {
            controller_found = 1;
            return 1;
        }
        if (r == key_escape) break;
        channel_flush_rx(channel);
    }
    // The search has closed the channel: there is no controller to talk to.
    controller_found = 0;
    return 0;
}

int wait_null_ok() {
    for (int i = 0; i < 10; ++i) {
        channel_flush_rx(channel);
        if (command_accepted("Z")) return 1;
    }
    return 0;
}

int read_parameters(ParamBlock& block) {
    reset_controller();
    wait_null_ok();
    const int r = read_block1(block);
    if (r == 1) return 1;
    show_status_message(nullptr);
    const char* const lines[] = {r == -2 ? "\xFE Touch Screen Unknown \xFE"
                                         : "\xFE Touch Screen Error \xFE",
                                 "Unable to read controller", "operating parameters.    ", nullptr};
    show_error_lines(lines);
    return 0;
}

int restore_factory_defaults() {
    controller_found = 0;
    status_valid = 1;
    for (int i = 0; i < 5; ++i) {
        // The factory line settings hold once the answer has gone: an
        // accepted "RD" counts when the controller answers afterwards, at
        // the settings in use or wherever the search finds it.
        const int accepted = command_accepted("RD");
        if ((accepted && command_accepted("Z")) || found_again()) {
            // The factory report format is Tablet in stream mode.
            if (accepted) output_format = 0;
            controller_found = 1;
            return 1;
        }
        channel_flush_rx(channel);
    }
    return 0;
}

int write_original_parameters() {
    // Without the blocks read when the controller was found there is
    // nothing to write back, and writing the empty images would destroy
    // the controller's settings.
    if (!originals_read || !(original_block.state & block_valid)) return 0;
    const uint8_t type = controller_info.type;
    if (type == type_px7 || type == type_zrb_px8) {
        if (!(original_pen_block.state & block_valid)) return 0;
        send_command("PO", 1);
        receive_status();
        copy_block(working_block, original_pen_block);
        const int pen_written = save_parameters();
        // Back to the finger set either way, so that nothing later reads or
        // writes the pen set by mistake.
        send_command("FO", 1);
        receive_status();
        if (!pen_written) return 0;
    }
    copy_block(working_block, original_block);
    return save_parameters();
}

int ensure_8n1() {
    const uint8_t type = controller_info.type;
    if (type == type_qs3 || type == type_px7 || type == type_zrb_px8) return 1;
    // The mouse port has no line format to change.
    if (port_config.base == ps2_port_base) return 1;
    if (port_config.line_control == line_8n1) return 1;
    // The controller changes its format at the CR and does not answer.
    send_command("PN81", 1);
    reply_ticks = 0;
    while (channel_tx_count(channel) > 0 && reply_ticks < drain_ticks) {
    }
    wait_ticks(reply_timeout);
    if (found_again()) return 1;
    controller_found = 0;
    return 0;
}

int set_output_format(uint8_t code) {
    const uint8_t format = code & 0x0F, mode = uint8_t(code >> 4);
    if (format >= report_format_count || mode >= report_mode_count) return 0;
    if (format == report_tablet && !ensure_8n1()) return 0;
    if (!command_accepted(report_formats[format].format_command)) return 0;
    output_format = uint8_t((output_format & 0xF0) | format);
    if (!command_accepted(report_formats[mode].mode_command)) return 0;
    output_format = uint8_t((output_format & 0x0F) | (mode << 4));
    if (mode == report_stream) {
        send_command("MT", 1);
        receive_status();
    }
    return 1;
}

int save_settings_for_test() {
    test_settings.saved = 0;
    if (read_block1(working_block) != 1) return 0;
    test_settings.type = controller_info.type;
    test_settings.line_control = port_config.line_control;
    const KeptBytes kept = kept_bytes(controller_info.type);
    for (int i = 0; i < kept.count; ++i)
        test_settings.bytes[i] = working_block.data[kept.positions[i]];
    test_settings.saved = 1;
    return 1;
}

int restore_settings_after_test() {
    const uint8_t type = controller_info.type;
    // One save serves one restore.
    const bool saved = test_settings.saved && test_settings.type == type;
    test_settings.saved = 0;
    if (type == type_qs3 || type == type_px7) return 1;
    if (type == type_zrb || type == type_zrb_px8) {
        please_wait(0);
        const int found = found_again();
        please_wait(1);
        controller_found = found;
        return 1;
    }
    const KeptBytes kept = kept_bytes(type);
    if (kept.count == 0) return 0;
    // Without a save of this controller's settings there is nothing true
    // to put back.
    if (!saved) return 0;
    for (int i = 0; i < kept.count; ++i)
        working_block.data[kept.positions[i]] = test_settings.bytes[i];
    please_wait(0);
    // The block puts the line format back, so the controller is looked for
    // at the remembered one first.
    const int restored = write_block1_and_follow(working_block, test_settings.line_control);
    please_wait(1);
    if (restored) {
        controller_found = 1;
        return 1;
    }
    show_timed_error("ERROR Writing Controller Parameters");
    controller_found = 0;
    return 0;
}

void reset_touch_screen() {
    if (!require_controller()) return;
    show_status_message("Resetting touch screen ...");
    if (reset_controller()) {
        show_status_message("Touch screen controller was reset.");
        return;
    }
    show_status_message("Unable to reset touch screen controller.");
    if (!run_options.quiet) {
        beep(175, 100);
        const char* const lines[] = {"\xFE Touch Screen Reset Error \xFE",
                                     "Unable to reset touch screen controller.", nullptr};
        show_error_lines(lines);
    }
    controller_found = 0;
    status_valid = 1;
}
