// What a controller search costs, on the virtual clock.
//
// The search goes through two passes of: the mouse port, then for each
// data rate (9600, 2400, 4800, 19200, 1200 baud) COM1 and COM2, each with
// the nine line formats. An attempt where nothing answers waits out the
// reply time-out of its rate: 2, 3, 2, 2 and 18 timer ticks. The mouse-port
// attempts fail at once with no device there.
//
// Two searches: one ending on the last candidate of the first pass (COM2 at
// 1200 baud, 8O1, the last format), so every attempt before it times out;
// and one where no controller answers at all. Reported: the virtual time of
// the search against the sum of those time-outs, worked out here from the
// numbers above (the search should cost little more), and the wall time
// the virtual clock needs per virtual second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/run_options.h"
#include "common/state.h"
#include "host/clock.h"
#include "link/channel.h"
#include "link/search.h"
#include "link/timer.h"
#include "pc/machine.h"
#include "pc/serial_ports.h"
#include "pc/sim_attach.h"
#include "sim/config.h"

namespace {

// The timer tick: 65536 counts of the 1193182 Hz timer input.
constexpr double tick_s = 65536.0 / 1193182.0;

constexpr int passes = 2;
constexpr int serial_ports = 2;
constexpr int formats = 9;
constexpr int rates = 5;
// Reply time-outs in ticks at 9600, 2400, 4800, 19200 and 1200 baud.
constexpr int timeout_ticks[rates] = {2, 3, 2, 2, 18};

constexpr int ticks_of_one_rate(int rate) {
    return serial_ports * formats * timeout_ticks[rate];
}

// The first pass up to the last candidate: every attempt of the first four
// rates, then at 1200 baud all of COM1 and all of COM2 but its last format.
constexpr int ticks_before_last_candidate() {
    int ticks = 0;
    for (int rate = 0; rate < rates - 1; ++rate)
        ticks += ticks_of_one_rate(rate);
    return ticks + ticks_of_one_rate(rates - 1) - timeout_ticks[rates - 1];
}
static_assert(ticks_before_last_candidate() == 468);

constexpr int ticks_of_whole_search() {
    int ticks = 0;
    for (int rate = 0; rate < rates; ++rate)
        ticks += ticks_of_one_rate(rate);
    return passes * ticks;
}
static_assert(ticks_of_whole_search() == 972);

// Goal: the search's time is its time-outs, within 1 %; one tick more or
// less on any rate's time-out moves the figure by more than that.
constexpr double goal_min_ratio = 0.99;
constexpr double goal_max_ratio = 1.01;

struct Figures {
    double virtual_s = 0;
    double wall_s = 0;
};

// Runs one search on a fresh machine with COM1 and COM2 present and a
// simulated controller where `sim` says (none when empty). False when the
// outcome is not `found`.
bool search_once(const std::string& sim, int found, Figures& f, std::string& error) {
    pc::MachineConfig config;
    config.clock = std::make_shared<host::VirtualClock>();
    config.output = std::make_shared<host::CapturedOutput>();
    pc::Machine machine(config);
    pc::SerialPorts ports(machine);
    std::unique_ptr<pc::SimulatedControllers> sims;
    if (!sim.empty()) {
        std::vector<sim::ControllerConfig> configs;
        if (!sim::parse_config(sim, configs, error)) return false;
        sims = pc::attach_simulated_controllers(machine, ports, configs, error);
        if (!sims) return false;
    }
    if (!ports.line_at(0x3F8)) ports.add_uart(0x3F8, 4);
    if (!ports.line_at(0x2F8)) ports.add_uart(0x2F8, 3);
    port_config = PortConfig{};
    timer_hook_install();

    const uint64_t start_us = machine.now_us();
    const auto wall_start = std::chrono::steady_clock::now();
    const int result = find_ctrlr(nullptr, nullptr);
    f.wall_s +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    f.virtual_s += double(machine.now_us() - start_us) / 1e6;

    channel_close(0);
    timer_hook_remove();
    if (result != found) {
        error = found ? "the controller was not found" : "a controller was found";
        return false;
    }
    if (found && (port_config.line_control != 0x0B || port_config.baud_div10 != 120)) {
        error = "the controller was not found on the last candidate";
        return false;
    }
    return true;
}

void report(benchmark::State& state, const Figures& f, int timeout_ticks_total) {
    const double iterations = double(state.iterations());
    const double timeouts_s = timeout_ticks_total * tick_s;
    state.counters["virtual_s"] = f.virtual_s / iterations;
    state.counters["timeouts_s"] = timeouts_s;
    state.counters["virtual_over_timeouts"] = f.virtual_s / iterations / timeouts_s;
    state.counters["goal_min"] = goal_min_ratio;
    state.counters["goal_max"] = goal_max_ratio;
    state.counters["wall_s_per_virtual_s"] = f.wall_s / f.virtual_s;
}

void BM_SearchEndingOnLastCandidate(benchmark::State& state) {
    Figures f;
    for (auto _ : state) {
        std::string error;
        if (!search_once("model=QS3,port=COM2,baud=1200,format=8O1", 1, f, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    report(state, f, ticks_before_last_candidate());
}
BENCHMARK(BM_SearchEndingOnLastCandidate)->Unit(benchmark::kMillisecond);

void BM_SearchWithNoController(benchmark::State& state) {
    Figures f;
    for (auto _ : state) {
        std::string error;
        if (!search_once("", 0, f, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    report(state, f, ticks_of_whole_search());
}
BENCHMARK(BM_SearchWithNoController)->Unit(benchmark::kMillisecond);

} // namespace
