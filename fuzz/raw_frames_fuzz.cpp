// What a controller may stream during the noise check: a device on COM1
// sends the input as it is, once channel 0 is open at 19200 8N1 on the
// virtual clock, and the program reads it as raw frames and as the prompts
// of the register dialogue.
//
// Input: one header byte, then the bytes the device sends. Header bits 0-1
// pick the controller the frames are read for: a QS3, a QS3 whose unit type
// carries 'R' (12-byte long frames), a ZR-B, a QS. Bit 2 runs the register
// dialogue first. Whatever comes:
// - every read ends, and within the time the bytes take plus the byte
//   time-out (no frame that never completes holds it);
// - a frame read reports 1 or 0, and a decoded frame has a 4-bit status,
//   2 aux bits and readings in the range of its format;
// - the noise figure of whatever was read is a finite number, 0 or more.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "frequency/noise_check.h"
#include "host/clock.h"
#include "link/channel.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "pc/machine.h"
#include "pc/serial_line.h"
#include "pc/serial_ports.h"
#include "tests/support/scripted_peer.h"

namespace {

[[noreturn]] void failed(const char* condition, int line) {
    std::fprintf(stderr, "raw_frames_fuzz.cpp:%d: %s does not hold\n", line, condition);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : failed(#condition, __LINE__))

constexpr uint16_t com1_base = 0x3F8;
constexpr uint8_t com1_irq = 4;
constexpr uint16_t baud_19200_div10 = 1920;
constexpr uint16_t line_8n1 = 0x03;
constexpr size_t most_bytes = 4096;
constexpr int most_frames = 64;
// 10 bits a character at 19200 baud, and the byte time-out of 55 ticks
// with room for the tick it starts in.
constexpr uint64_t char_us = 521;
constexpr uint64_t byte_timeout_us = 56 * 54925;

const auto memory = std::make_shared<pc::Memory>();

struct Controller {
    uint8_t type;
    uint8_t flags;
};
constexpr Controller controllers[4] = {
    {type_qs3, 0}, {type_qs3, unit_flag_r}, {type_zrb, unit_flag_r}, {type_qs, 0}};

void check_frame(uint8_t type) {
    const NoiseSample& s = noise_frame;
    CHECK(s.status <= 0x0F && s.aux_bits <= 3);
    for (int32_t v : s.channel) {
        if (type == type_zrb)
            CHECK(v >= 0);
        else
            CHECK(v >= 0 && v <= 1023);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > most_bytes) return 0;
    const Controller c = controllers[data[0] & 3];
    const bool dialogue = data[0] & 4;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    pc::MachineConfig cfg;
    cfg.clock = std::make_shared<host::VirtualClock>();
    cfg.output = std::make_shared<host::CapturedOutput>();
    cfg.memory = memory;
    auto machine = std::make_unique<pc::Machine>(cfg);
    auto ports = std::make_unique<pc::SerialPorts>(*machine);
    pc::SerialLine* line = ports->add_uart(com1_base, com1_irq);
    CHECK(line != nullptr);
    pc::Machine* m = machine.get();
    auto peer = std::make_unique<pc::ScriptedPeer>(*line, [m] { return m->now_us(); });
    timer_hook_install();
    channel_close(0);
    CHECK(channel_open(0, &channel_area.block, com1_base, com1_irq, baud_19200_div10, line_8n1,
                       channel_rx_size, channel_tx_size) == 0);
    controller_info = ControllerInfo{};
    controller_info.type = c.type;
    controller_info.flags = c.flags;
    reply_timeout = 12;

    const uint64_t start_us = m->now_us();
    peer->send(stream);
    const uint64_t bound_us = (stream.size() + 1) * char_us + byte_timeout_us;
    if (dialogue) {
        const int r = write_register(0x01, 0x0C);
        CHECK(r == 0 || r == 1);
        CHECK(m->now_us() - start_us <= bound_us);
    }
    int frames = 0;
    for (; frames < most_frames && frames < noise_samples; ++frames) {
        const uint64_t before_us = m->now_us();
        const int r = read_raw_frame();
        CHECK(r == 0 || r == 1);
        CHECK(m->now_us() - before_us <= bound_us);
        if (r == 0) break;
        check_frame(c.type);
        noise_sample_buffer[frames] = noise_frame;
    }
    if (frames > 0) {
        const float figure = noise_figure(frames);
        CHECK(std::isfinite(figure) && figure >= 0.0f);
    }

    channel_close(0);
    timer_hook_remove();
    peer.reset();
    ports.reset();
    machine.reset();
    return 0;
}
