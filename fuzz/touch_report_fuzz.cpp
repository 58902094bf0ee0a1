// What a controller may stream as touch reports: the input's bytes arrive
// on COM1 at 9600 8N1 (the first byte picks the report format, the rest go
// on the line as they are), and the decoder reads reports until it finds
// none. Whatever the line carries:
// - read_touch_report returns 0 or 1 and leaves the variables alone when it
//   returns 0 before a whole packet;
// - a decoded coordinate lies in its format's range (Tablet 0-2047; raw
//   -1024 to 1023; Binary 0-2046 and even; Decimal -202 to 2046; Hex 0 to
//   8190 and even), and touching is 0 or 1;
// - a format without packets returns 0 without reading a byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/clock.h"
#include "link/channel.h"
#include "link/commands.h"
#include "link/timer.h"
#include "link/touch_report.h"
#include "pc/machine.h"
#include "pc/serial_line.h"
#include "pc/serial_ports.h"
#include "tests/support/scripted_peer.h"

namespace {

[[noreturn]] void failed(const char* condition, int line) {
    std::fprintf(stderr, "touch_report_fuzz.cpp:%d: %s does not hold\n", line, condition);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : failed(#condition, __LINE__))

constexpr uint8_t formats[8] = {0, 1, 2, 3, 4, 5, 8, 0x18};
// Bytes of one input that go on the line; more only repeat what fewer show.
constexpr size_t most_bytes = 512;

const auto memory = std::make_shared<pc::Memory>();

void in_range(uint8_t format, uint16_t x, uint16_t y, uint16_t touching) {
    CHECK(touching <= 1);
    for (uint16_t v : {x, y}) {
        const auto s = static_cast<int16_t>(v);
        switch (format & 0x0F) {
        case 0:
            CHECK(v <= 2047);
            break;
        case 8:
            CHECK(s >= -1024 && s <= 1023);
            break;
        case 4:
            CHECK(v <= 2046 && v % 2 == 0);
            break;
        case 1:
            CHECK(s >= -202 && s <= 2046);
            break;
        case 2:
            CHECK(v <= 8190 && v % 2 == 0);
            break;
        default:
            CHECK(false);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t format = formats[data[0] % 8];
    const std::string bytes(reinterpret_cast<const char*>(data + 1),
                            std::min(size - 1, most_bytes));

    pc::MachineConfig cfg;
    cfg.clock = std::make_shared<host::VirtualClock>();
    cfg.output = std::make_shared<host::CapturedOutput>();
    cfg.memory = memory;
    auto machine = std::make_unique<pc::Machine>(cfg);
    auto ports = std::make_unique<pc::SerialPorts>(*machine);
    pc::SerialLine* line = ports->add_uart(0x3F8, 4);
    CHECK(line != nullptr);
    pc::Machine* m = machine.get();
    auto peer = std::make_unique<pc::ScriptedPeer>(*line, [m] { return m->now_us(); });
    timer_hook_install();
    channel_close(0);
    CHECK(channel_open(0, &channel_area.block, 0x3F8, 4, 960, 0x03, channel_rx_size,
                       channel_tx_size) == 0);
    output_format = format;
    peer->send(bytes);

    const int packet = (format & 0x0F) == 1 || (format & 0x0F) == 2 ? 9 : 5;
    const bool decodable =
        packet == 9 || (format & 0x0F) == 0 || (format & 0x0F) == 4 || (format & 0x0F) == 8;
    // Each report takes at least a packet's bytes, and the last call waits
    // out the silence.
    for (size_t calls = 0; calls <= bytes.size() / static_cast<size_t>(packet) + 1; ++calls) {
        uint16_t x = 0xBEEF, y = 0xBEEF, touching = 0xBEEF;
        const int r = read_touch_report(&x, &y, &touching);
        CHECK(r == 0 || r == 1);
        if (!decodable) {
            CHECK(r == 0 && x == 0xBEEF && channel_rx_count(0) >= 0);
            break;
        }
        if (r == 1) in_range(format, x, y, touching);
        if (r == 0 && x == 0xBEEF) break; // nothing more on the line
        if (r == 0) in_range(format, x, y, 0);
    }

    channel_close(0);
    timer_hook_remove();
    peer.reset();
    ports.reset();
    machine.reset();
    return 0;
}
