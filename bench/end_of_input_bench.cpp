// What waiting costs once piped input has ended: the last key sits in the
// keyboard buffer, the pipe behind it is closed, and the machine waits two
// seconds of real time without the program taking the key (a program busy
// with something else, polling its timer). A closed pipe stays readable; a
// display that kept watching it would wake every wait at once and spin.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/headless.h"
#include "host/output_sink.h"
#include "pc/machine.h"

namespace {

constexpr double goal_cpu_seconds = 0.05; // over the two seconds of waiting
constexpr auto waiting = std::chrono::seconds(2);

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_WaitAfterInputEndedRealClock(benchmark::State& state) {
    double cpu = 0;
    double waits = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        if (write(fds[1], "\x1b", 1) != 1) state.SkipWithError("write failed");
        close(fds[1]);
        pc::MachineConfig config;
        config.clock = std::make_shared<host::RealClock>();
        config.display = std::make_shared<host::HeadlessDisplay>(fds[0], false);
        config.output = std::make_shared<host::CapturedOutput>();
        pc::Machine machine(config);

        double cpu_start = cpu_seconds();
        auto end = std::chrono::steady_clock::now() + waiting;
        while (std::chrono::steady_clock::now() < end) {
            machine.idle();
            ++waits;
        }
        cpu += cpu_seconds() - cpu_start;
        if (machine.keys_buffered() != 1) state.SkipWithError("the key did not arrive");
        close(fds[0]);
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["goal_cpu_s_below"] = goal_cpu_seconds;
    state.counters["waits"] = waits / double(state.iterations());
}

} // namespace

BENCHMARK(BM_WaitAfterInputEndedRealClock)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
