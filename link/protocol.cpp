/*
 * Frames commands for the controller on channel 0 and reads its answers. A command is an optional
 * SOH, the text and CR; its answer is read as a three-byte status or as text ended by CR or a zero
 * byte. Sending flushes received bytes first, so an answer must be read before the next command.
 * The waits share reply_ticks and reply_timeout.
 */
#include "link/protocol.h"

#include "link/channel.h"
#include "link/timer.h"

uint16_t reply_timeout = 15;

namespace {

constexpr int16_t channel = 0;
constexpr int reset_attempts = 10;
// A status wait gives up after dropping this many malformed bytes.
constexpr unsigned most_dropped_bytes = channel_rx_size;

// Digit values by (character - '0'): '0'-'9', the seven characters between
// '9' and 'A', then 'A'-'F'.
constexpr uint8_t digit_value[23] = {0, 1, 2, 3, 4, 5,  6,  7,  8,  9,  0, 0,
                                     0, 0, 0, 0, 0, 10, 11, 12, 13, 14, 15};

int pair_digit(char c) {
    const int index = static_cast<unsigned char>(c) - '0';
    if (index < 0 || index >= static_cast<int>(sizeof digit_value)) return 0;
    return digit_value[index];
}

} // namespace

void send_command(const char* text, int with_soh) {
    channel_flush_rx(channel);
    if ((with_soh & 0xFF) != 0) channel_write(soh_byte, channel);
    for (const char* p = text; *p != '\0'; ++p)
        channel_write(static_cast<uint8_t>(*p), channel);
    channel_write(cr_byte, channel);
}

// Returns the byte between SOH and CR, or 0 when none came in time. Leading bytes other than SOH
// are dropped singly, so x, SOH, '0', CR yields '0' on the second pass. Drops restart the timer,
// so the drop limit is what ends a wait on constant noise.
int receive_status() {
    unsigned dropped = 0;
    reply_ticks = 0;
    // Asking for the count is this loop's one poll; a second one (reading
    // the counter) would let time run on past the end of the wait.
    while (reply_ticks.raw() < reply_timeout) {
        if (channel_rx_count(channel) < 3) continue;
        if (channel_read(channel) != soh_byte) {
            if (++dropped >= most_dropped_bytes) break;
            reply_ticks = 0;
            continue;
        }
        const int16_t status = channel_read(channel);
        if (channel_read(channel) == cr_byte) return status;
        dropped += 3;
        if (dropped >= most_dropped_bytes) break;
        reply_ticks = 0;
    }
    return 0;
}

// One timeout covers the whole reply. A size of 10 holds nine characters: a tenth returns 0 before
// the end is seen, and after a 0 the buffer may lack a terminator.
int receive_reply(char* buffer, int max_count) {
    if (max_count <= 0) return 0;
    int stored = 0;
    reply_ticks = 0;
    while (channel_rx_count(channel) < 3)
        if (reply_ticks.raw() >= reply_timeout) return 0;
    for (;;) {
        int16_t c;
        while ((c = channel_read(channel)) < 0)
            if (reply_ticks >= reply_timeout) return 0;
        if (c == cr_byte || c == 0) {
            buffer[stored] = '\0';
            return 1;
        }
        if (c == soh_byte) continue;
        buffer[stored++] = static_cast<char>(c);
        if (stored >= max_count) return 0;
    }
}

int reset_controller() {
    for (int attempt = 0; attempt < reset_attempts; ++attempt) {
        send_command("R", 1);
        if (receive_status() == '0') return 1;
        channel_flush_rx(channel);
    }
    return 0;
}

// Stops at the first character that is no hex digit and keeps the low 16 bits: "12345" gives
// 0x2345.
uint16_t parse_hex(const char* text) {
    uint16_t value = 0;
    for (const char* p = text;; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return value;
        }
        value = static_cast<uint16_t>(value * 16 + digit);
    }
}

// "1F" gives 1 * 16 + 15 = 31; a lone "A" gives 160, its terminator counting as 0. Lower-case
// letters count as 0 too.
int hex_pair_value(const char* text) {
    if (text[0] == '\0') return 0;
    return pair_digit(text[0]) * 16 + pair_digit(text[1]);
}

bool is_reply_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
