#include "params/transport.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "link/channel.h"
#include "link/protocol.h"
#include "link/timer.h"

ParamBlock working_block{&controller_info, 0, 0, {}};
ParamBlock original_block{&controller_info, 0, 0, {}};
ParamBlock original_pen_block{&controller_info, 0, 0, {}};

namespace {

constexpr int16_t channel = 0;
constexpr uint16_t acknowledge_ticks = 36;
constexpr uint16_t drain_gap_ticks = 9;
// A reply being skipped is never longer than a block's data line.
constexpr int most_drained_chars = 256;

constexpr int block1_text_size = 82;
constexpr int block_text_size = 128;
constexpr int block2_bytes = 50;
constexpr int block4_bytes = 60;
constexpr int block_array_bytes = 64;

// Layouts of block 1 (see block1_layout for which model uses which).
constexpr BlockRun layout_l1[] = {{8, 2}, {12, 1}, {14, 2}, {26, 1}, {-1, -1}};
constexpr BlockRun layout_l2[] = {{8, 2}, {14, 1}, {16, 2}, {26, 1}, {-1, -1}};
constexpr BlockRun layout_l3[] = {{8, 2}, {26, 1}, {-1, -1}};
constexpr BlockRun layout_l4[] = {{4, 2},  {6, 1},  {10, 2}, {16, 1}, {18, 2},
                                  {20, 1}, {24, 2}, {32, 1}, {40, 2}, {-1, -1}};
constexpr BlockRun layout_l5[] = {{12, 2}, {14, 1}, {18, 2}, {34, 1}, {38, 2}, {-1, -1}};
constexpr BlockRun layout_l6[] = {{12, 2}, {14, 1}, {18, 2}, {32, 1}, {38, 2}, {-1, -1}};
constexpr BlockRun layout_l7[] = {{12, 2}, {14, 1}, {18, 2}, {24, 1}, {-1, -1}};

// Checks that `text` holds at least `bytes` pairs of digits and nothing
// else before its end. The characters between '9' and 'A' count as digits
// (they decode as 0); anything else spoils the line.
bool hex_line_ok(const char* text, int bytes) {
    const int length = static_cast<int>(std::strlen(text));
    if (length < 2 * bytes) return false;
    for (int i = 0; i < 2 * bytes; ++i)
        if (text[i] < '0' || text[i] > 'F') return false;
    return true;
}

// Writes a data line: its characters and a CR, waiting for room in the
// transmit ring when it is full.
void write_data_line(const char* text) {
    auto put = [](uint8_t byte) {
        reply_ticks = 0;
        while (channel_write(byte, channel) == 0)
            if (reply_ticks >= reply_timeout) return;
    };
    for (const char* p = text; *p != '\0'; ++p)
        put(static_cast<uint8_t>(*p));
    put(cr_byte);
}

// Waits up to 36 ticks for a "0" among the reply codes that come in.
bool acknowledged() {
    unsigned waited = 0;
    reply_ticks = 0;
    // The count is the poll of this loop; the counter is only looked at.
    while (waited + reply_ticks.raw() < acknowledge_ticks) {
        if (channel_rx_count(channel) < 3) continue;
        waited += reply_ticks.raw();
        const int code = receive_status();
        waited += reply_ticks.raw();
        reply_ticks = 0;
        if (code == '0') return true;
    }
    return false;
}

} // namespace

void bind_param_blocks() {
    for (ParamBlock* b : {&working_block, &original_block, &original_pen_block}) {
        b->controller = &controller_info;
        b->state = 0;
    }
}

const BlockRun* block1_layout(uint8_t type, uint8_t block_revision) {
    switch (type) {
    case type_qs3:
    case type_qs3v:
        return block_revision == 'A' ? layout_l1 : nullptr;
    case type_ov620:
        return block_revision == 'A' ? layout_l2 : nullptr;
    case type_zrb:
        return block_revision == 'A' ? layout_l3 : nullptr;
    case type_px7:
    case type_zrb_px8:
        return block_revision == 'A' ? layout_l4 : nullptr;
    case type_qs:
    case type_k4:
        if (block_revision == 'E') return layout_l5;
        if (block_revision == 'B') return layout_l6;
        if (block_revision == 'A') return layout_l7;
        return nullptr;
    default:
        return nullptr;
    }
}

int block1_layout_size(const BlockRun* layout) {
    int size = 0;
    for (const BlockRun* run = layout; run->end >= 0; ++run)
        size = run->end;
    return size;
}

bool words_high_first(uint8_t type) {
    return type == type_qs3 || type == type_qs3v || type == type_ov620 || type == type_zrb;
}

void drain_reply() {
    for (int n = 0; n < most_drained_chars; ++n) {
        int16_t c;
        reply_ticks = 0;
        while ((c = channel_read(channel)) < 0 && reply_ticks < drain_gap_ticks) {
        }
        if (c < 0 || c == cr_byte) break;
    }
    receive_status();
}

int read_block1(ParamBlock& block) {
    block.state = 0;
    send_command("GP1", 1);
    block.block_revision = static_cast<uint8_t>(receive_status());
    if (block.block_revision == 0) return -1;
    if (block.block_revision == '1') return 0;
    const uint8_t type = block.controller->type;
    const BlockRun* layout = block1_layout(type, block.block_revision);
    if (layout == nullptr) {
        drain_reply();
        return -2;
    }

    char text[block1_text_size];
    if (!receive_reply(text, sizeof text)) return -1;
    if (!hex_line_ok(text, block1_layout_size(layout))) return -1;
    // Decoded into a copy that the image takes only once the closing reply
    // has come: a failed read leaves the image as it was.
    uint8_t data[block1_bytes];
    std::memcpy(data, block.data, sizeof data);
    const bool high_first = words_high_first(type);
    int position = 0;
    for (const BlockRun* run = layout; run->end >= 0; ++run) {
        for (; position < run->end; position += run->width) {
            const char* at = text + 2 * position;
            if (run->width == 1) {
                data[position] = static_cast<uint8_t>(hex_pair_value(at));
                continue;
            }
            const int first = hex_pair_value(at);
            const int second = hex_pair_value(at + 2);
            data[position] = static_cast<uint8_t>(high_first ? second : first);
            data[position + 1] = static_cast<uint8_t>(high_first ? first : second);
        }
    }
    if (receive_status() == 0) return -1;
    std::memcpy(block.data, data, sizeof data);
    block.state |= block_valid;
    return 1;
}

int write_block1(ParamBlock& block) {
    block.state = 0;
    const uint8_t type = block.controller->type;
    const BlockRun* layout = block1_layout(type, block.block_revision);
    if (layout == nullptr) return 0;

    char text[block1_text_size];
    const bool high_first = words_high_first(type);
    int position = 0;
    for (const BlockRun* run = layout; run->end >= 0; ++run) {
        for (; position < run->end; position += run->width) {
            char* at = text + 2 * position;
            const size_t room = sizeof text - 2 * static_cast<size_t>(position);
            if (run->width == 1) {
                std::snprintf(at, room, "%02X", block.data[position]);
            } else if (high_first) {
                std::snprintf(at, room, "%02X%02X", block.data[position + 1], block.data[position]);
            } else {
                std::snprintf(at, room, "%02X%02X", block.data[position], block.data[position + 1]);
            }
        }
    }

    send_command("SP1", 1);
    const int code = receive_status();
    if (code == 0 || code == '1') return 0;
    write_data_line(text);
    if (!acknowledged()) return 0;
    block.state |= block_valid;
    return 1;
}

int read_block(int number, uint8_t* bytes) {
    if (number != 2 && number != 4) return 0;
    send_command(number == 2 ? "GP2" : "GP4", 1);
    if (receive_status() != 'A') {
        drain_reply();
        return -2;
    }
    char text[block_text_size];
    if (!receive_reply(text, sizeof text)) return -1;
    // Only whole pairs count, and no more than the array holds.
    int count = static_cast<int>(std::strlen(text)) / 2;
    if (count > block_array_bytes) count = block_array_bytes;
    const int expected = number == 2 ? block2_bytes : block4_bytes;
    if (count < expected || !hex_line_ok(text, count)) return -1;
    // As with block 1, the caller's bytes change only once the closing
    // reply has come.
    if (receive_status() == 0) return -1;
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(hex_pair_value(text + 2 * i));
    return 1;
}

int write_block(int number, const uint8_t* bytes) {
    if (number != 2 && number != 4) return 0;
    const int length = number == 2 ? block2_bytes : block4_bytes;
    char text[block_text_size];
    text[0] = '\0';
    for (int i = 0; i < length; ++i)
        std::snprintf(text + 2 * i, sizeof text - 2 * static_cast<size_t>(i), "%02X", bytes[i]);

    send_command(number == 2 ? "SP2" : "SP4", 1);
    // Without the "A" only the CR goes, and the acknowledgement wait fails.
    if (receive_status() != 'A') text[0] = '\0';
    write_data_line(text);
    return acknowledged() ? 1 : 0;
}
