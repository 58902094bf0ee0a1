// orvical-sim [config]: serves one simulated controller on a pseudo-terminal.
//
// Prints the terminal's path (its slave side) on standard output, one line,
// then answers whoever opens it until SIGTERM or SIGINT arrives or standard
// input ends. The config is one controller as in ORVICAL_SIM (its port is
// not used; the mouse port is refused).
//
// A pty carries bytes and nothing else: it always has 8 data bits and no
// parity, so the controller serves 8N1 whatever its format says. Its rate
// still counts: characters are sent at the controller's rate, and while the
// other side has the terminal set to a different speed, what it sends
// arrives as characters with line errors, as over a wire.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/pty.h"
#include "host/trace.h"
#include "sim/config.h"
#include "sim/controller.h"

namespace {

// How soon to try again when the terminal did not take all output, and the
// longest wait between two looks at the controller.
constexpr uint64_t output_retry_us = 1000;
constexpr uint64_t longest_wait_us = 1000000;

// The rate the other side has set, in baud; 0 when it is none of the
// controller's rates.
uint32_t controller_rate_of(uint32_t baud) {
    for (uint32_t b : sim::baud_by_code)
        if (b == baud) return b;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 ||
        (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr, "usage: orvical-sim [config]\n"
                             "  config: one controller, e.g. model=QS3,baud=9600,firmware=2.10\n");
        return 2;
    }
    std::vector<sim::ControllerConfig> configs;
    std::string error;
    if (!sim::parse_config(argc == 2 ? argv[1] : "", configs, error)) {
        std::fprintf(stderr, "orvical-sim: %s\n", error.c_str());
        return 2;
    }
    if (configs.empty()) configs.emplace_back();
    if (configs.size() > 1) {
        std::fprintf(stderr, "orvical-sim: serves one controller; the config names %zu\n",
                     configs.size());
        return 2;
    }
    if (configs[0].port.kind == sim::PortKind::ps2) {
        std::fprintf(stderr, "orvical-sim: a controller on the mouse port cannot be served on a "
                             "terminal\n");
        return 2;
    }
    configs[0].line.data_bits = 8;
    configs[0].line.parity = sim::Parity::none;
    configs[0].line.stop_bits = 1;
    sim::Controller controller(configs[0]);

    host::PtyServer pty;
    if (!pty.open(configs[0].line.baud, error)) {
        std::fprintf(stderr, "orvical-sim: %s\n", error.c_str());
        return 1;
    }
    // The same line trace as the program's: "->" what came in from the
    // terminal, "<-" what the controller sent.
    std::unique_ptr<host::LineTrace> trace;
    if (const char* trace_path = std::getenv("ORVICAL_TRACE");
        trace_path != nullptr && *trace_path != '\0') {
        trace = host::LineTrace::open(trace_path, error);
        if (!trace) {
            std::fprintf(stderr, "orvical-sim: ORVICAL_TRACE: %s\n", error.c_str());
            return 2;
        }
    }

    std::printf("%s\n", pty.path().c_str());
    std::fflush(stdout);

    std::vector<uint8_t> output, input;
    while (!pty.stop_requested()) {
        uint64_t now = pty.now_us();
        output.clear();
        uint8_t byte;
        while (controller.next_output(now, byte)) {
            output.push_back(byte);
            if (trace) trace->byte(now, pty.path(), true, byte);
        }
        pty.send(output); // also what the terminal could not take before

        uint64_t wait = longest_wait_us;
        uint64_t next = controller.next_output_time_us();
        if (pty.output_pending())
            wait = output_retry_us;
        else if (next != sim::no_output_us)
            wait = std::min(wait, next > now ? next - now : 0);
        pty.wait(now + wait);

        now = pty.now_us();
        input.clear();
        pty.read_input(input);
        if (input.empty()) continue;
        uint32_t their_baud = controller_rate_of(pty.peer_baud());
        bool garbled = their_baud != 0 && their_baud != controller.line_settings(now).baud;
        for (uint8_t b : input) {
            if (trace) trace->byte(now, pty.path(), false, b, garbled ? host::trace_framing : 0);
            controller.receive(b, garbled, now);
        }
    }
    return 0;
}
