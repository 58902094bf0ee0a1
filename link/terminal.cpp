/*
 * Runs a small terminal on channel 0: typed characters go out, and arriving bytes are shown as
 * text or gathered as tablet reports. A byte with bit 7 set switches to packet mode, in which each
 * further sync byte shows the packet gathered before it; a typed character switches back to text.
 * Afterwards terminal_action has the presence of the controller checked again.
 */
#include "link/terminal.h"

#include "common/state.h"
#include "link/channel.h"
#include "link/commands.h"
#include "link/messages.h"
#include "pc/pc.h"
#include "ui/fields.h"
#include "ui/screen.h"
#include "ui/window.h"

TerminalPacket terminal_packet = {};

namespace {

constexpr int16_t channel = 0;
constexpr uint8_t terminal_attr = 0x1F;
constexpr uint8_t echo_attr = 0x1E;
constexpr uint8_t sync_bit = 0x80;
constexpr int packet_size = sizeof terminal_packet.data;
// One above the buffer's size, so it matches neither length that show_packet accepts. A count that
// reaches it stays there until show_packet clears it.
constexpr uint8_t packet_overflow = packet_size + 1;

const char hint[] = " ZIDOVI TERMINAL \x04 F3 clear  F10 exit";

// A byte of a report that is not a sync byte.
void collect(uint8_t byte) {
    TerminalPacket& p = terminal_packet;
    if (p.count < packet_size)
        p.data[p.count++] = byte;
    else
        p.count = packet_overflow;
}

// At a sync byte: shows the packet collected since the last one.
void show_packet(TextWindow* window) {
    TerminalPacket& p = terminal_packet;
    if (p.count == 4) {
        // Seven high bits and four low bits make an 11-bit value. The largest, 127 * 16 + 15 =
        // 2047, becomes 2047000 >> 11 = 999.
        uint32_t x = uint32_t(p.data[1]) * 16 + (p.data[0] >> 3);
        uint32_t y = uint32_t(p.data[3]) * 16 + (p.data[2] >> 3);
        x = (x * 1000) >> 11;
        y = (y * 1000) >> 11;
        window_printf(window, "[ %3u, %3u ]\n", unsigned(x), unsigned(y));
    } else if (p.count == packet_size) {
        for (int i = 0; i < packet_size; ++i)
            window_printf(window, "%2x ", unsigned(p.data[i]));
    }
    p.count = 0;
}

void put_text_char(TextWindow* window, int ch) {
    window_putc(window, ch);
    // Replies end with CR alone, so the line feed is added here.
    if (ch == '\r') window_putc(window, '\n');
}

} // namespace

void run_terminal() {
    const int cursor_was_visible = cursor_visible();
    text_show(25, 1, 80, hint);
    TextWindow* window = window_open(1, 1, 24, 80, terminal_attr, box_no_frame);
    cursor_show();
    bool packet_mode = false;
    pc::AnswerWait answer("a key for the terminal");
    for (bool leaving = false; !leaving;) {
        if (key_available()) {
            const KeyCode key = get_key();
            if (key == key_f3) {
                window_clear(window);
                channel_flush_rx(channel);
            } else if (key == key_f10) {
                leaving = true;
            } else if (key > 0 && key < 256) {
                channel_write(uint8_t(key), channel);
                put_attr(cursor_row(), cursor_col(), echo_attr);
                put_text_char(window, key);
                // The answer to what was typed is text, so it must not be collected as report
                // data.
                packet_mode = false;
            }
        }
        if (channel_rx_count(channel) == 0) continue;
        const int16_t got = channel_read(channel);
        if (got < 0) continue;
        const uint8_t byte = uint8_t(got);
        if (byte & sync_bit) {
            show_packet(window);
            packet_mode = true;
        } else if (packet_mode) {
            collect(byte);
        } else {
            put_text_char(window, byte);
        }
    }
    channel_flush_rx(channel);
    window_close(window);
    show_status_message(nullptr);
    if (cursor_was_visible)
        cursor_show();
    else
        cursor_hide();
}

void terminal_action() {
    if (!require_controller()) return;
    run_terminal();
    // The user may have changed the controller's settings, so the earlier result no longer counts
    // when ensure_controller runs.
    controller_found = 0;
    status_valid = 1;
    ensure_controller();
}
