// What a host sends a simulated controller: any byte stream, some bytes with
// line errors. The controller must answer in whole frames. With bit 6 of the
// first byte a touch plays meanwhile: its reports come outside frames, so
// then only the output's end is checked.
#include <cstddef>
#include <cstdint>

#include "sim/config.h"
#include "sim/controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the model and the port.
    sim::ControllerConfig config;
    config.model = static_cast<sim::Model>(data[0] % sim::model_count);
    if (data[0] & 0x80) config.port = sim::PortPlace{sim::PortKind::ps2, 0x60, 12, 0};
    sim::Controller controller(config);
    const bool touching = (data[0] & 0x40) != 0;
    if (touching) controller.touch(static_cast<uint16_t>(data[0] * 16), 1024, 3, 0);
    bool in_frame = false;
    uint64_t now = 0;
    auto take_due = [&] {
        uint8_t b;
        while (controller.next_output(now, b)) {
            if (controller.on_mouse_port() && (b == sim::aux_ack || b == sim::aux_resend)) continue;
            if (touching) continue;
            if (b == sim::soh) {
                if (in_frame) __builtin_trap();
                in_frame = true;
            } else if (b == sim::cr) {
                if (!in_frame) __builtin_trap();
                in_frame = false;
            } else if (!in_frame) {
                __builtin_trap();
            }
        }
    };
    // Then pairs: a byte and its flags (bit 0: line error; the rest: how
    // many character times pass before it).
    for (size_t i = 1; i + 1 < size; i += 2) {
        now += controller.char_us(now) * (1 + (data[i + 1] >> 1));
        take_due();
        controller.receive(data[i], data[i + 1] & 1, now);
    }
    // Output held by an XOFF may stop inside a frame; let it go.
    if (controller.on_mouse_port()) controller.receive(sim::xon, false, now += 1000);
    while (controller.next_output_time_us() != sim::no_output_us) {
        now = controller.next_output_time_us();
        take_due();
    }
    if (in_frame) __builtin_trap();
    return 0;
}
