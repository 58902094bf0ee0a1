// What the /F run's noise check and frequency setting cost on a QS3 (ten
// frequencies, pre-scan and test pass), on the virtual clock, at 9600 and
// 19200 baud.
//
// The lower bound is what cannot be saved: every character of the
// dialogue at the line rate (start, 8 data bits, stop: 10 bits a
// character, one after the other, as the dialogue goes back and forth) and
// the waits the program makes on the timer tick. A wait of n ticks ends at
// the nth tick after it began, so it takes at least n - 1 tick periods.
// What the controller takes to answer is not counted.
//
// Measured from the moment the controller has taken the check's first
// command after its settings were kept ("FT") to the end of the program;
// reported beside the bound, and the wall time the whole /F run takes on
// the virtual clock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "host/headless.h"
#include "pc/machine.h"
#include "pc/serial_ports.h"
#include "pc/sim_attach.h"
#include "sim/config.h"

namespace {

// The timer tick: 65536 counts of the 1193182 Hz timer input.
constexpr double tick_s = 65536.0 / 1193182.0;
constexpr int bits_per_char = 10;

constexpr int rows = 10;
constexpr int frames_per_row = 100;
constexpr int frame_chars = 7;

// Characters of one exchange: a command line is SOH, text, CR; a status
// reply SOH, one character, CR.
constexpr int command(int text_chars) {
    return 1 + text_chars + 1;
}
constexpr int status_reply = 3;
// Block 1 of the QS3: 26 bytes, two hexadecimal characters each.
constexpr int block_line = 26 * 2 + 1;
// "QW" and its prompts "Register= " and "Value= ", the two answers "NN" CR,
// and the closing CR and status.
constexpr int register_write = command(2) + 10 + 3 + 7 + 3 + 1 + status_reply;
constexpr int reset = command(1) + status_reply;
constexpr int block_write = command(3) + status_reply + block_line + status_reply;
constexpr int raw_start = command(2) + status_reply;
constexpr int flow_byte = 1; // XON or XOFF
// Stopping the stream: XOFF, the reset, XON.
constexpr int raw_stop = flow_byte + reset + flow_byte;

// From the answer to "FT": "MS" and "MT" finish the report format, then
// block 1 is read again ("GP1": its code, the data line, the closing code).
constexpr int settings_chars = status_reply + 2 * (command(2) + status_reply) + command(3) +
                               status_reply + block_line + 1 + status_reply;
// The pre-scan: the stream, XOFF, for each row two register writes, XON,
// 100 frames, XOFF; then the stream stopped.
constexpr int pre_scan_chars =
    raw_start + flow_byte +
    rows * (2 * register_write + flow_byte + frames_per_row * frame_chars + flow_byte) + raw_stop;
// The test pass: for each row a reset, the block, a reset, the stream, 100
// frames, the stream stopped; then the frequency put back and a reset.
constexpr int test_pass_chars =
    rows * (reset + block_write + reset + raw_start + frames_per_row * frame_chars + raw_stop) +
    block_write + reset;
// The best frequency written.
constexpr int setting_chars = block_write;
constexpr int total_chars = settings_chars + pre_scan_chars + test_pass_chars + setting_chars;

// Waits in ticks: the pre-scan lets the line fall quiet for 2 ticks before
// each row and waits 4 when it stops the stream; the test pass waits 4 at
// each stop; the ranking waits 2 after each of its 9 sorting passes, which
// fill 18 of the 20 cells of its bar, and 2 for each of the 2 left.
constexpr int pre_scan_waits = rows * 2 + 4;
constexpr int test_pass_waits = rows * 4;
constexpr int ranking_waits = (rows - 1) * 2 + 2 * 2;
// Each of these is one wait of that many ticks.
constexpr int wait_count = rows + 1 + rows + (rows - 1) + 2;
constexpr int total_wait_ticks = pre_scan_waits + test_pass_waits + ranking_waits;
static_assert(total_wait_ticks == 86);

double lower_bound_s(int baud) {
    return double(total_chars) * bits_per_char / baud +
           double(total_wait_ticks - wait_count) * tick_s;
}

// Goals: the check costs at most this much over its lower bound, and the
// whole run on the virtual clock this much wall time. On top of the bound
// come some 5 to 6 s whatever the rate: the controller's answers (3 ms
// after a command, 25 ms after each of the 32 resets, 40 ms after each of
// the 12 blocks), every wait running on to its whole tick, and the second
// wait the line gets when characters were still on their way after XOFF.
constexpr double goal_max_over_bound = 1.6;
constexpr double goal_max_wall_s = 0.5;

struct Figures {
    double check_s = 0;
    double wall_s = 0;
    int status = 0;
    std::string error;
};

Figures run_once(int baud) {
    Figures f;
    pc::MachineConfig config;
    config.clock = std::make_shared<host::VirtualClock>();
    config.output = std::make_shared<host::CapturedOutput>();
    config.display = std::make_shared<host::HeadlessDisplay>(host::Script{});
    pc::Machine machine(config);
    pc::SerialPorts ports(machine);
    std::vector<sim::ControllerConfig> configs;
    const std::string sim = "model=QS3,port=COM1,baud=" + std::to_string(baud);
    if (!sim::parse_config(sim, configs, f.error)) return f;
    auto sims = pc::attach_simulated_controllers(machine, ports, configs, f.error);
    if (!sims) return f;

    std::vector<std::string> strings{"orvical", "/F", "/C1", "/B" + std::to_string(baud)};
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const auto wall_start = std::chrono::steady_clock::now();
    f.status = pc::run_program(machine, orvical_main, int(strings.size()), argv.data());
    f.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();

    uint64_t start_us = 0;
    for (const sim::LoggedLine& l : sims->controller(0).log())
        if (l.framed && l.text == "FT") {
            start_us = l.at_us;
            break;
        }
    if (start_us == 0) f.error = "the check did not start";
    f.check_s = double(machine.now_us() - start_us) / 1e6;
    return f;
}

void BM_FrequencyRun(benchmark::State& state) {
    const int baud = int(state.range(0));
    Figures total;
    for (auto _ : state) {
        Figures f = run_once(baud);
        if (!f.error.empty() || f.status != 9) {
            state.SkipWithError(f.error.empty() ? "the run did not set 41.9 kHz" : f.error.c_str());
            return;
        }
        total.check_s += f.check_s;
        total.wall_s += f.wall_s;
    }
    const double n = double(state.iterations());
    const double bound = lower_bound_s(baud);
    state.counters["check_virtual_s"] = total.check_s / n;
    state.counters["lower_bound_s"] = bound;
    state.counters["over_bound"] = total.check_s / n / bound;
    state.counters["goal_max_over_bound"] = goal_max_over_bound;
    state.counters["run_wall_s"] = total.wall_s / n;
    state.counters["goal_max_wall_s"] = goal_max_wall_s;
}
BENCHMARK(BM_FrequencyRun)->Arg(9600)->Arg(19200)->Unit(benchmark::kMillisecond);

} // namespace
