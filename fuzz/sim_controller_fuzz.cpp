// What a host sends a simulated controller: any byte stream, some bytes with
// line errors. The controller must answer in whole frames. With bit 6 of the
// first byte a touch plays meanwhile, and once the controller has taken "FR"
// or "QW" raw frames or register prompts may follow: they come outside
// frames, so then only the output's end is checked. A raw stream ends at a
// reset; what is left of the output must end after one.
#include <cstddef>
#include <cstdint>
#include <string>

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
    bool loose = touching;
    size_t logged = 0;
    bool in_frame = false;
    uint64_t now = 0;
    auto take_due = [&] {
        for (; logged < controller.log().size(); ++logged) {
            const std::string& text = controller.log()[logged].text;
            if (controller.log()[logged].framed && (text == "FR" || text == "QW")) loose = true;
        }
        uint8_t b;
        while (controller.next_output(now, b)) {
            if (controller.on_mouse_port() && (b == sim::aux_ack || b == sim::aux_resend)) continue;
            if (loose) continue;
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
    controller.receive(sim::xon, false, now += 1000);
    // A raw stream runs until a reset: end the line in progress, then reset.
    if (controller.raw_output())
        for (uint8_t b : {sim::cr, sim::soh, uint8_t('R'), sim::cr})
            controller.receive(b, false, now += controller.char_us(now));
    if (controller.raw_output()) __builtin_trap();
    // Whatever is left ends: the bytes queued before the reset at most.
    for (int left = 1 << 16; controller.next_output_time_us() != sim::no_output_us; --left) {
        if (left == 0) __builtin_trap();
        now = controller.next_output_time_us();
        take_due();
    }
    if (in_frame && !loose) __builtin_trap();
    return 0;
}
