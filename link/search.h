// Finding the controller: channel 0 is opened with one candidate port, data
// rate and line format after the other, and probed with "Z" until a clean
// "0" comes back. The File menu's Find Touch Screen action wraps the search
// with progress messages, reset, identification and the first reading of
// the controller's original parameters.
#pragma once

#include <cstdint>

#include "common/run_options.h"

// UART line-control values in search order: 8N1 7N2 8N2 7E1 7E2 8E1 7O1
// 7O2 8O1.
inline constexpr int line_control_count = 9;
inline constexpr uint16_t line_control_table[line_control_count] = {0x03, 0x06, 0x07, 0x1A, 0x1E,
                                                                    0x1B, 0x0A, 0x0E, 0x0B};

// What the search covers. port_kinds: 0 mouse port and serial ports, 1
// serial ports only, 2 mouse port only. With last_com 2 each COM port is
// tried with its own IRQ only, otherwise with every IRQ of irq_table.
struct SearchSettings {
    uint16_t passes;
    uint16_t port_kinds;
    uint16_t first_com;
    uint16_t last_com;
};
inline constexpr SearchSettings search_settings{2, 0, 1, 2};

// One attempt, for the detailed progress display. A base of 0 means the
// port could not be opened.
struct AttemptInfo {
    uint16_t base;
    int16_t port_index; // as PortConfig::port_index
    uint16_t irq;
    uint16_t baud;  // data rate in baud
    char format[4]; // "N81", ...
};

using ProgressDisplay = void (*)(const char* text); // null: next step
using DetailDisplay = void (*)(const AttemptInfo* attempt);

// Consecutive "1" answers to the probe after which an attempt counts as
// failed.
inline constexpr int most_refused_probes = 16;

// Ticks the controller may take to answer at a data rate (rate / 10).
uint16_t reply_timeout_for_rate(uint16_t baud_div10);

// 1 found (channel 0 stays open with the setting, PortConfig holds it), 27
// when Escape was pressed, 0 not found.
int find_ctrlr(ProgressDisplay progress, DetailDisplay detail);
// One attempt; the same results.
int try_port(uint16_t base, uint16_t irq, uint16_t baud_div10, uint16_t line_control,
             ProgressDisplay progress, DetailDisplay detail);

// The menu action: search, reset, identify, read the originals once per
// run, and report.
void find_touch_screen();

// "Polling  |", the bar turning once per call; a text starts it afresh.
void show_polling_spinner(const char* text);
// One line per attempt; with "//" each one waits for a key.
void show_polling_detail(const AttemptInfo* attempt);
// "... Touch Controller found on ...", on standard output in quiet mode.
void show_found_message();
