// The command exchange with the controller on channel 0. A command line is
// SOH, the command text, CR; the controller answers with SOH, one status
// character ("0" accepted, "1" refused) or a text, CR. Every wait is
// bounded by reply_timeout timer ticks.
#pragma once

#include <cstdint>

inline constexpr uint8_t soh_byte = 0x01;
inline constexpr uint8_t cr_byte = 0x0D;

// Ticks a reply may take. 15 until the search sets it for the data rate.
extern uint16_t reply_timeout;

// Discards whatever is still waiting in the receive ring (so a late reply to
// an earlier command cannot be taken for this one), then sends SOH when the
// low byte of `with_soh` is non-zero, the text and CR.
void send_command(const char* text, int with_soh);

// The status character of a reply frame, or 0 when none arrived within
// reply_timeout. A malformed frame is dropped and the wait starts again;
// once a receive ring's worth of bytes has been dropped the wait gives up,
// so that a line full of noise cannot hold the caller for ever.
int receive_status();

// Collects a text reply into `buffer` without SOH and CR, zero-terminated:
// 1 on success; 0 on time-out or when `max_count` characters arrived
// before the end of the reply (the buffer then has no terminating zero).
int receive_reply(char* buffer, int max_count);

// Sends "R" until the controller answers "0": 1, or 0 after ten tries.
int reset_controller();

// Value of the hexadecimal digits at the start of `text` (wraps at 16 bits).
uint16_t parse_hex(const char* text);

// Value 0-255 of the two upper-case hexadecimal digits at the start of
// `text`. A character that is no such digit counts as 0.
int hex_pair_value(const char* text);
// True when `c` is one of the characters hex_pair_value decodes as itself
// ("0"-"9", "A"-"F").
bool is_reply_hex_digit(char c);
