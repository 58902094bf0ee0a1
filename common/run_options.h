// The run's connection and switch records, shared by every part of the
// program: how the touch controller is connected (PortConfig), which path
// the program takes (RunOptions), and the port, IRQ and rate tables they
// are filled from. The switch parser in app/ fills them in; the controller
// link and the actions read them.
#pragma once

#include <cstdint>

// How the controller is connected. All zero at program load; the switch
// parser fills it in and the controller search may complete it.
struct PortConfig {
    uint16_t baud_div10 = 0;   // data rate / 10 (120 ... 1920); 0 = not set
    uint16_t base = 0;         // UART base address; ps2_port_base = PS/2 mouse port; 0 = not set
    uint16_t irq = 0;          // 2 ... 15; 0 = not set
    uint16_t line_control = 0; // UART LCR bits (word length, stop bits, parity); 0 = not set
    uint16_t fixed = 0;        // 1: connection given by a switch (or found); 0: search all
    int16_t port_index = 0;    // set by the search: 0-7 COM1-COM8, 96 mouse port, -1 custom base
};

// The run switches. Reset by every call of parse_command_line.
struct RunOptions {
    uint16_t quiet = 0;                // /Q
    uint16_t calibrate_only = 0;       // /CAL
    uint16_t frequency_only = 0;       // /F
    uint16_t diagnostics = 0;          // //
    uint16_t extended_functions = 0;   // /EX
    uint16_t sensor_linearization = 0; // /L
    uint16_t video_mode = 0;           // /V: graphics mode number, 0 = default
    uint16_t heron_requested = 0;      // /HERON
    uint16_t egret_requested = 0;      // /EGRET
};

extern PortConfig port_config;
extern RunOptions run_options;

// The base address that stands for the PS/2 mouse (auxiliary) port.
inline constexpr uint16_t ps2_port_base = 0x60;
inline constexpr uint16_t ps2_port_irq = 12;
// PortConfig::port_index of the PS/2 mouse port.
inline constexpr int16_t mouse_port_index = 96;

// Line-control bits of PortConfig::line_control.
inline constexpr uint16_t lcr_word_length_mask = 0x03; // 2 = 7 data bits, 3 = 8 data bits
inline constexpr uint16_t lcr_two_stop_bits = 0x04;
inline constexpr uint16_t lcr_parity_enable = 0x08;
inline constexpr uint16_t lcr_even_parity = 0x10;

// UART base address by COM number (index 0 = COM1). /C takes COM1 to COM7;
// the eighth entry only recognises COM8 by its address.
inline constexpr int com_port_count = 8;
inline constexpr uint16_t com_base_table[com_port_count] = {0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                                            0x2E0, 0x2F0, 0x3E0, 0x3F0};
// IRQ candidates of the search, in search order; the first seven are the
// default IRQs of COM1 to COM7.
inline constexpr int irq_count = 9;
inline constexpr uint16_t irq_table[irq_count] = {4, 3, 5, 7, 9, 10, 11, 12, 15};
// Data rates / 10, in search order.
inline constexpr int baud_count = 5;
inline constexpr uint16_t baud_table[baud_count] = {960, 240, 480, 1920, 120};

// Texts shared by the help screen and the title screen.
inline constexpr const char program_short_name[] = "\x04 ORVICAL \x04";
inline constexpr const char program_title[] = "Touch Screen Configuration Utility";
inline constexpr const char program_version[] = "Version 7.3";
inline constexpr const char maker_notice[] = "Copyright (C) The ORVICAL developers";

// COM number (1-8) whose base address is `base`, or 0 when none has it.
int com_number_of_base(uint16_t base);

// The line format as shown to the user: parity letter, data bits, stop bits
// ("N81", "E71", ...).
struct LineFormatText {
    char text[4];
};
LineFormatText line_format_text(uint16_t line_control);
