/*
 * Reads one touch report from channel 0 and turns it into coordinates. read_touch_report takes the
 * format from output_format, gathers bytes until a packet is full, starting afresh at each sync
 * byte, and then decodes it. wait_touch_report repeats this until a report or a key arrives.
 */
#include "link/touch_report.h"

#include <cstdlib>

#include "link/channel.h"
#include "link/commands.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "ui/screen.h"

namespace {

// Ticks a packet's next byte may take (about 3 seconds).
constexpr uint16_t report_byte_ticks = 55;

constexpr uint8_t status_first = 0x19;
constexpr uint8_t status_more = 0x1C;
constexpr uint8_t status_no_report = 0x17;

int packet_length(uint8_t format) {
    switch (format) {
    case report_tablet:
    case report_binary:
    case report_raw_calibration:
        return 5;
    case 1: // Decimal
    case 2: // Hex
        return 9;
    default:
        return 0;
    }
}

bool is_sync(uint8_t format, uint8_t byte) {
    if (format == report_tablet || format == report_raw_calibration) return (byte & 0x80) != 0;
    return byte < 0x20 && byte != cr_byte;
}

// The three characters at `p` as text.
void three_chars(const uint8_t* p, char out[4]) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<char>(p[i]);
    out[3] = '\0';
}

uint16_t decimal_coordinate(const uint8_t* p) {
    char text[4];
    three_chars(p, text);
    int32_t v = std::atoi(text);
    // Stretches 0-999 to 0-1023 and doubles it: 500 gives 512 and so 1024, and 999 gives 2046.
    return static_cast<uint16_t>(v * 1023 / 999 * 2);
}

uint16_t hex_coordinate(const uint8_t* p) {
    char text[4];
    three_chars(p, text);
    return static_cast<uint16_t>(parse_hex(text) * 2);
}

uint16_t tablet_coordinate(uint8_t low, uint8_t high, bool signed_11) {
    auto v = static_cast<uint16_t>(high * 16 + (low >> 3));
    // Bit 10 is the sign of an 11-bit value; copying it upwards turns 0x7FF into 0xFFFF, which is
    // -1 in 16 bits.
    if (signed_11 && (v & 0x400)) v |= 0xF800;
    return v;
}

uint16_t binary_coordinate(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>(((high & 0x1F) * 32 + (low & 0x1F)) * 2);
}

} // namespace

int read_touch_report(uint16_t* x, uint16_t* y, uint16_t* touching) {
    const uint8_t format = output_format & 0x0F;
    const int length = packet_length(format);
    if (length == 0) return 0;

    uint8_t p[9];
    int index = 0;
    while (index < length) {
        // The limit applies to each byte, not to the packet. Only -1 keeps the wait going; another
        // negative result ends it, as does a key.
        reply_ticks = 0;
        int16_t byte;
        while ((byte = channel_read(0)) < 0) {
            if (byte != -1 || key_available() || reply_ticks >= report_byte_ticks) return 0;
        }
        // A start in mid-packet leaves at most length - 1 old bytes, so the next sync byte arrives
        // before they could count as a full packet.
        if (is_sync(format, static_cast<uint8_t>(byte))) index = 0;
        p[index++] = static_cast<uint8_t>(byte);
    }

    switch (format) {
    case report_tablet:
    case report_raw_calibration: {
        bool raw = format == report_raw_calibration;
        *x = tablet_coordinate(p[1], p[2], raw);
        *y = tablet_coordinate(p[3], p[4], raw);
        *touching = (p[0] & 0x40) ? 1 : 0;
        return 1;
    }
    case 1:
        *x = decimal_coordinate(p + 1);
        *y = decimal_coordinate(p + 5);
        break;
    case 2:
        *x = hex_coordinate(p + 1);
        *y = hex_coordinate(p + 5);
        break;
    case report_binary:
        *x = binary_coordinate(p[1], p[2]);
        *y = binary_coordinate(p[3], p[4]);
        break;
    }
    // The coordinates are already stored by now, so they may change even when 0 is returned;
    // `touching` does not.
    if (p[0] == status_no_report) return 0;
    *touching = (p[0] == status_first || p[0] == status_more) ? 1 : 0;
    return 1;
}

// Gives 0 only for a key; after a time-out the wait begins again.
int wait_touch_report(uint16_t* x, uint16_t* y, uint16_t* touching) {
    for (;;) {
        if (read_touch_report(x, y, touching)) return 1;
        if (key_available()) return 0;
    }
}
