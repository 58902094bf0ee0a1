// What waiting costs: CPU seconds per wall-clock second of the program while
// it waits for a key, on the real clock, in the terminal display, as a user
// runs it. The built program runs on a pty of its own with a simulated
// controller on COM1; once the first search has found it and the status
// window says so, the program waits for a key at the main menu, in the File
// pull-down (Alt+F) or in the About box (Help, About), and the bench
// measures there. The DOS program spun at 100%; this one blocks in the
// host's poll between the events it is due.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_pty.h"

namespace {

// Goal: less than half a percent of one CPU while waiting.
constexpr double goal_max_cpu_s_per_wall_s = 0.005;

constexpr double measured_s = 3;
constexpr double settle_s = 1; // for what a screen change still sends

std::string scratch_dir() {
    char dir[] = "/tmp/orvical-idle-bench-XXXXXX";
    return mkdtemp(dir) ? dir : "/tmp";
}

// Where the program waits, reached with `keys` from the main menu; `shown`
// is on the screen once it is there.
struct Place {
    const char* keys;
    const char* shown;
};

void measure_waiting(benchmark::State& state, Place place) {
    for (auto _ : state) {
        const std::string drive_c = scratch_dir();
        std::vector<std::pair<std::string, std::string>> env = {
            {"ORVICAL_DISPLAY", "terminal"},
            {"ORVICAL_CLOCK", "real"},
            {"ORVICAL_SIM", "model=QS3,port=COM1,baud=9600,format=8N1"},
            {"ORVICAL_PS2", "none"},
            {"ORVICAL_DRIVE_C", drive_c},
            {"TERM", "xterm-256color"},
        };
        for (int n = 2; n <= 8; ++n) // never the host's own serial devices
            env.emplace_back("ORVICAL_COM" + std::to_string(n), "none");
        test::ProgramOnPty program(ORVICAL_BINARY, env);
        if (!program.error().empty()) {
            state.SkipWithError(program.error().c_str());
            return;
        }
        if (!program.wait_for("Connection ......... COM1", 30)) {
            state.SkipWithError(
                ("the first search did not end:\n" + program.screen().dump()).c_str());
            return;
        }
        program.read_for(settle_s);
        if (*place.keys) {
            program.type(place.keys);
            if (!program.wait_for(place.shown, 10)) {
                state.SkipWithError(
                    (std::string(place.shown) + " did not show:\n" + program.screen().dump())
                        .c_str());
                return;
            }
            program.read_for(settle_s);
        }

        const double cpu_start = program.cpu_seconds();
        const auto wall_start = std::chrono::steady_clock::now();
        const size_t bytes = program.read_for(measured_s);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        const double cpu = program.cpu_seconds() - cpu_start;
        if (!program.screen().contains(place.shown)) {
            state.SkipWithError("the program left its wait");
            return;
        }
        program.stop();
        state.SetIterationTime(wall);
        state.counters["cpu_s_per_wall_s"] = cpu / wall;
        state.counters["goal_max"] = goal_max_cpu_s_per_wall_s;
        state.counters["output_bytes_per_s"] = double(bytes) / wall;
    }
}

void BM_WaitAtMainMenu(benchmark::State& state) {
    measure_waiting(state, {"", "Connection ......... COM1"});
}
// Keys as the terminal sends them: Alt+F is Escape and "f".
constexpr char alt_f[] = "\x1b"
                         "f";
constexpr char alt_h_about[] = "\x1b"
                               "h"
                               "a";

void BM_WaitInPullDown(benchmark::State& state) {
    measure_waiting(state, {alt_f, "Find Touch Screen"});
}
void BM_WaitInDialogBox(benchmark::State& state) {
    measure_waiting(state, {alt_h_about, "║ OK ║"}); // only the About box has a button
}

} // namespace

BENCHMARK(BM_WaitAtMainMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitInPullDown)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitInDialogBox)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
