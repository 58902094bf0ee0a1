// What waiting costs on the SDL display: CPU seconds per wall-clock second
// of the program while it waits for a key at the main menu, on the real
// clock. SDL gives the machine no descriptor to wait on, so the display asks
// to be read every 10 ms; each wake looks at SDL's queue and compares the
// screen with what the window shows. The program runs on SDL's offscreen
// video driver (no X server needed) and its dummy audio driver, with a
// simulated controller on COM1, and is measured after three seconds, by
// when the first search (about a second) has found it and the program waits
// at the menu.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Goal: less than two percent of one CPU while waiting (a hundred short
// wakes a second).
constexpr double goal_max_cpu_s_per_wall_s = 0.02;

constexpr double settle_s = 3; // the first search, on the real clock
constexpr double measured_s = 3;

// User and system time of `pid` so far, in seconds.
double cpu_seconds(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Fields after the command name in parentheses: state is field 3,
    // utime 14 and stime 15.
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
        2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void BM_SdlWaitAtMainMenu(benchmark::State& state) {
    for (auto _ : state) {
        char dir[] = "/tmp/orvical-sdl-bench-XXXXXX";
        if (!mkdtemp(dir)) {
            state.SkipWithError("no scratch directory");
            return;
        }
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            setenv("ORVICAL_DISPLAY", "sdl", 1);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("ORVICAL_SIM", "model=QS3,port=COM1,baud=9600,format=8N1", 1);
            setenv("ORVICAL_PS2", "none", 1);
            for (int n = 2; n <= 8; ++n) // never the host's own serial devices
                setenv(("ORVICAL_COM" + std::to_string(n)).c_str(), "none", 1);
            setenv("ORVICAL_DRIVE_C", (std::string(dir) + "/c").c_str(), 1);
            execl(ORVICAL_BINARY, ORVICAL_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
        const double cpu_start = cpu_seconds(pid);
        const auto wall_start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(measured_s));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        const double cpu = cpu_seconds(pid) - cpu_start;
        int status = 0;
        bool running = waitpid(pid, &status, WNOHANG) == 0;
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        std::string rm = std::string("rm -rf '") + dir + "'";
        if (std::system(rm.c_str()) != 0) state.SkipWithError("scratch directory left");
        if (!running || cpu_start < 0) {
            state.SkipWithError("the program did not stay up");
            return;
        }
        state.SetIterationTime(wall);
        state.counters["cpu_s_per_wall_s"] = cpu / wall;
        state.counters["goal_max"] = goal_max_cpu_s_per_wall_s;
    }
}

} // namespace

BENCHMARK(BM_SdlWaitAtMainMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
