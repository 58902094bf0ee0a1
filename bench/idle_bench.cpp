// What waiting costs: CPU seconds per wall-clock second while the program
// sits at its main menu waiting for a key, on the real clock. The DOS
// program spun at 100%; this one blocks in poll(2) between timer ticks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "app/startup.h"
#include "host/clock.h"
#include "host/headless.h"
#include "pc/machine.h"

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_MainMenuWaitRealClock(benchmark::State& state) {
    const auto wait = std::chrono::milliseconds(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        pc::MachineConfig config;
        config.clock = std::make_shared<host::RealClock>();
        config.display = std::make_shared<host::HeadlessDisplay>(fds[0], false);
        config.output = std::make_shared<host::CapturedOutput>();
        pc::Machine machine(config);
        char name[] = "orvical";
        char* argv[] = {name, nullptr};

        double cpu_start = cpu_seconds();
        auto wall_start = std::chrono::steady_clock::now();
        std::thread user([&] {
            std::this_thread::sleep_for(wait);
            ssize_t n = write(fds[1], "\x1b", 1); // Escape on the menu bar ends the program
            (void)n;
            close(fds[1]);
        });
        int status = pc::run_program(machine, orvical_main, 1, argv);
        user.join();
        close(fds[0]);
        cpu += cpu_seconds() - cpu_start;
        wall +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        if (status != 0) state.SkipWithError("the program did not end normally");
    }
    state.counters["cpu_s_per_wall_s"] = cpu / wall;
}

} // namespace

BENCHMARK(BM_MainMenuWaitRealClock)
    ->Arg(2000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
