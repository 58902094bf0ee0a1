// What a full controller search costs. A controller on the last candidate
// of the search (COM2 at 1200 baud, 8O1) makes every attempt before it time
// out. Reported: the virtual time of the search against the sum of the
// reply time-outs of those attempts (the search should cost little more),
// and the wall time the virtual clock needs per virtual second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/run_options.h"
#include "common/state.h"
#include "host/clock.h"
#include "link/channel.h"
#include "link/protocol.h"
#include "link/search.h"
#include "link/timer.h"
#include "pc/machine.h"
#include "pc/pit.h"
#include "pc/serial_ports.h"
#include "pc/sim_attach.h"
#include "sim/config.h"

namespace {

// Reply time-outs of every attempt that fails before the last candidate,
// in ticks: all serial attempts of the first pass but the last one (the
// mouse-port attempts fail at once without a device there).
unsigned timeout_ticks_before_last_candidate() {
    unsigned ticks = 0;
    const int attempts_per_rate = 2 * line_control_count;
    for (uint16_t rate : baud_table)
        ticks += attempts_per_rate * reply_timeout_for_rate(rate);
    return ticks - reply_timeout_for_rate(baud_table[baud_count - 1]);
}

void BM_SearchEndingOnLastCandidate(benchmark::State& state) {
    double virtual_s = 0, wall_s = 0;
    int found = 0;
    for (auto _ : state) {
        pc::MachineConfig config;
        config.clock = std::make_shared<host::VirtualClock>();
        config.output = std::make_shared<host::CapturedOutput>();
        pc::Machine machine(config);
        pc::SerialPorts ports(machine);
        std::vector<sim::ControllerConfig> configs;
        std::string error;
        sim::parse_config("model=QS3,port=COM2,baud=1200,format=8O1", configs, error);
        auto sims = pc::attach_simulated_controllers(machine, ports, configs, error);
        if (!sims) {
            state.SkipWithError(error.c_str());
            return;
        }
        port_config = PortConfig{};
        timer_hook_install();

        const uint64_t start_us = machine.now_us();
        const auto wall_start = std::chrono::steady_clock::now();
        found = find_ctrlr(nullptr, nullptr);
        wall_s +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        virtual_s += double(machine.now_us() - start_us) / 1e6;

        channel_close(0);
        timer_hook_remove();
        if (found != 1 || port_config.line_control != 0x0B || port_config.baud_div10 != 120) {
            state.SkipWithError("the controller was not found on the last candidate");
            return;
        }
    }
    const double iterations = double(state.iterations());
    const double timeouts_s = double(pc::tick_time_us(timeout_ticks_before_last_candidate())) / 1e6;
    state.counters["virtual_s"] = virtual_s / iterations;
    state.counters["timeouts_s"] = timeouts_s;
    state.counters["virtual_over_timeouts"] = virtual_s / iterations / timeouts_s;
    state.counters["wall_s_per_virtual_s"] = wall_s / virtual_s;
}
BENCHMARK(BM_SearchEndingOnLastCandidate)->Unit(benchmark::kMillisecond);

} // namespace
