// The single controller commands the other parts combine: checking that the
// controller still answers, reading block 1 with the standard error box,
// factory defaults, writing the original parameters back, forcing 8N1,
// choosing the report format and mode, bracketing a test so that what it
// changes is put back, and the Tools menu's Reset.
#pragma once

#include <cstdint>

#include "params/transport.h"

// Low nibble: the report format last set; high nibble: the report mode
// last set. The touch report decoder reads the format.
extern uint8_t output_format;

// One row per report format and mode, indexed by the nibbles of
// output_format. Calibrated raw output (format 5) has no mode; the mode
// columns of that row are null.
struct ReportFormatRow {
    const char* format_command;
    const char* format_name;
    const char* mode_command;
    const char* mode_name;
};
inline constexpr int report_format_count = 6;
inline constexpr int report_mode_count = 5;
inline constexpr ReportFormatRow report_formats[report_format_count] = {
    {"FT", "Tablet", "MS", "Stream"},   {"FD", "Decimal", "MDU", "Down/Up"},
    {"FH", "Hex", "MP", "Point"},       {"FZ", "Zone", "MQ", "Polled"},
    {"FB", "Binary", "MI", "Inactive"}, {"CR", "Calib Raw", nullptr, nullptr},
};
inline constexpr uint8_t report_tablet = 0;
inline constexpr uint8_t report_binary = 4;
inline constexpr uint8_t report_calibrated_raw = 5;
inline constexpr uint8_t report_stream = 0;

// After a write of block 1 (`written`: acknowledged) from the line settings
// baud_before and line_before: 1 when the controller can be talked to. A
// block that changes the data rate or line format is acknowledged at the
// old settings and then takes hold, so when "Z" goes unanswered the channel
// follows it with a search of the port, `expected_line_control` first. A
// write whose answer was lost counts only when the controller turns up at
// other settings afterwards (the new ones took hold); one found at the
// settings it had refused the block.
int follow_block1_write(int written, uint16_t baud_before, uint16_t line_before,
                        uint16_t expected_line_control);
// Makes sure the controller answers on the current connection, searching
// for it again (same port first) when it does not: 1 answering (and
// controller_found set), 0 lost (controller_found cleared).
int ensure_controller();
// Up to ten probes with "Z" until one is answered "0": 1, else 0.
int wait_null_ok();
// Resets the controller and reads block 1 into `block`: 1, or 0 after the
// error box.
int read_parameters(ParamBlock& block);
// "RD" up to five times: 1 when accepted or the controller was found again
// afterwards (its line settings become the factory ones), else 0.
int restore_factory_defaults();
// Writes the blocks read when the controller was first found back to it
// (the pen set first on the pen-and-finger models): 1, or 0 when a write
// failed or there are no originals to write.
int write_original_parameters();
// Switches the controller's line format to 8N1 when it is not already and
// finds it again: 1 reachable, 0 lost.
int ensure_8n1();
// `code` = mode x 16 + format. Sends the format command and then the mode
// command: 1 when both were accepted, else 0 (output_format keeps what was
// accepted).
int set_output_format(uint8_t code);
// Reads block 1 into working_block and keeps the line format and the bytes
// a test may change: 1, or 0 when the read failed.
int save_settings_for_test();
// Puts back what save_settings_for_test kept: 1 restored (or nothing to
// restore), 0 failed or not possible for this model.
int restore_settings_after_test();
// Tools, Reset.
void reset_touch_screen();
