// What a peer that sends faster than the line costs: the built program on
// the real clock with COM1 on a pty whose far end writes as fast as it can,
// and at 2 and 10 times the rate of a 9600-baud line (a pty carries what is
// written at once, so the peer paces its writes to the rate it stands for).
// The program is sent to its main menu at the start (Escape ends the search,
// a second closes its dialog) and sits there flooded; then one more Escape
// ends it. Each run shows, beside its goal:
//   rss_growth_MiB   peak resident memory at the end over that after the
//                    first seconds (goal below 1 MiB)
//   cpu_per_wall_s   the program's CPU seconds per wall second while flooded
//                    (goal below 0.1)
//   escape_s         from the last Escape to the program's exit (goal below 1)
// and, for information, the peak resident memory, the rate the peer got its
// bytes into the terminal (the kernel's buffers take a while to fill) and
// the rate the program read them at (a 9600-baud line carries 960 bytes a
// second).
//
// ORVICAL_FLOOD_SECONDS sets the wall time of each run (30 by default), so
// that a quick run is possible.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/pty_pair.h"

namespace {

constexpr double goal_rss_growth_mib = 1.0;
constexpr double goal_cpu_per_wall_s = 0.1;
constexpr double goal_escape_s = 1.0;
constexpr double line_bytes_per_s = 960; // 9600 baud, 10 bits a frame

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double wall_seconds() {
    const char* text = std::getenv("ORVICAL_FLOOD_SECONDS");
    double s = text ? std::atof(text) : 30.0;
    return s > 0 ? s : 30.0;
}

long status_kib(pid_t pid, const char* field) {
    return test::proc_field(pid, "status", field);
}

// User and system time of `pid` in seconds.
double cpu_seconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char text[1024] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // Fields after the command name, which ends with the last ')': state is
    // the 3rd field, utime the 14th and stime the 15th.
    const char* p = std::strrchr(text, ')');
    if (!p) return -1;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
        2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Bytes `pid` has read so far: from the tty, and the few keys.
long bytes_read(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/io", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[128];
    long value = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "rchar:", 6) == 0) value = std::atol(line + 6);
    std::fclose(f);
    return value;
}

struct Child {
    pid_t pid = -1;
    int keys = -1; // the program's standard input
};

Child start_program(const std::string& com1, const std::string& drive_c) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORVICAL_", 8) != 0) entries.emplace_back(*e);
    entries.push_back("ORVICAL_SIM=none");
    entries.push_back("ORVICAL_DISPLAY=headless");
    entries.push_back("ORVICAL_CLOCK=real");
    entries.push_back("ORVICAL_PS2=none");
    entries.push_back("ORVICAL_DRIVE_C=" + drive_c);
    entries.push_back("ORVICAL_COM1=" + com1);
    for (int n = 2; n <= 8; ++n)
        entries.push_back("ORVICAL_COM" + std::to_string(n) + "=none");
    std::vector<char*> envp;
    for (std::string& s : entries)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int keys[2];
    if (::pipe(keys) != 0) return {};
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(keys[0], 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(keys[1]);
        char* argv[] = {const_cast<char*>(ORVICAL_BINARY), nullptr};
        ::execve(ORVICAL_BINARY, argv, envp.data());
        ::_exit(127);
    }
    ::close(keys[0]);
    c.keys = keys[1];
    return c;
}

// Arg: the peer's rate as a multiple of the line's; 0 writes unpaced.
void BM_FloodedComPort(benchmark::State& state) {
    const double multiple = double(state.range(0));
    const double wall_s = wall_seconds();
    const double settle_s = std::min(2.0, wall_s / 5);
    for (auto _ : state) {
        test::MasterPty pty;
        const int master = pty.master;
        if (master < 0 || pty.slave.empty()) {
            state.SkipWithError("no pty");
            return;
        }
        char dir_template[] = "/tmp/orvical-flood-bench-XXXXXX";
        const char* dir = ::mkdtemp(dir_template);
        if (!dir) {
            state.SkipWithError("no temporary directory");
            return;
        }
        Child child = start_program(pty.slave, std::string(dir) + "/c");
        if (child.pid <= 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        [[maybe_unused]] ssize_t k = ::write(child.keys, "\x1b\x1b", 2);

        // Every value but 0xFF, which the terminal would queue twice.
        std::vector<uint8_t> chunk(4096);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = uint8_t(i % 255);
        const Clock::time_point start = Clock::now();
        size_t written = 0;
        bool settled = false, exited = false;
        long rss_settled_kib = 0, read_settled = 0;
        double cpu_settled = 0;
        int status = 0;
        while (seconds_since(start) < wall_s) {
            if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
                exited = true;
                break;
            }
            if (!settled && seconds_since(start) >= settle_s) {
                settled = true;
                rss_settled_kib = status_kib(child.pid, "VmHWM:");
                cpu_settled = cpu_seconds(child.pid);
                read_settled = bytes_read(child.pid);
            }
            // Unpaced, the peer writes whenever the terminal takes more; paced,
            // what is due by now, looking again a millisecond later.
            size_t want = chunk.size();
            if (multiple > 0) {
                double due = multiple * line_bytes_per_s * seconds_since(start) - double(written);
                want = due >= 1 ? std::min(chunk.size(), size_t(due)) : 0;
            }
            pollfd p{master, short(POLLIN | (want > 0 ? POLLOUT : 0)), 0};
            ::poll(&p, 1, 1);
            uint8_t scratch[4096];
            if ((p.revents & POLLIN) && ::read(master, scratch, sizeof scratch) < 0) {
            }
            if (!(p.revents & POLLOUT)) continue;
            ssize_t n = ::write(master, chunk.data(), want);
            if (n > 0) written += size_t(n);
        }
        if (exited) {
            state.SkipWithError("the program ended while flooded");
            return;
        }
        const double flooded_s = seconds_since(start) - settle_s;
        const long rss_peak_kib = status_kib(child.pid, "VmHWM:");
        const double cpu = cpu_seconds(child.pid) - cpu_settled;
        const long taken = bytes_read(child.pid) - read_settled;

        const Clock::time_point escape = Clock::now();
        [[maybe_unused]] ssize_t e = ::write(child.keys, "\x1b", 1);
        ::close(child.keys); // and no more keys: any further question gets Escape
        while (::waitpid(child.pid, &status, WNOHANG) != child.pid) {
            if (seconds_since(escape) > 10) {
                ::kill(child.pid, SIGKILL);
                ::waitpid(child.pid, &status, 0);
                break;
            }
            uint8_t scratch[4096];
            if (::read(master, scratch, sizeof scratch) < 0) ::poll(nullptr, 0, 1);
        }
        const double escape_s = seconds_since(escape);
        std::string remove_dir = "rm -rf '" + std::string(dir) + "'";
        [[maybe_unused]] int r = std::system(remove_dir.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the program did not end normally after Escape");

        state.counters["rss_peak_MiB"] = double(rss_peak_kib) / 1024;
        state.counters["rss_growth_MiB"] = double(rss_peak_kib - rss_settled_kib) / 1024;
        state.counters["goal_rss_growth_MiB"] = goal_rss_growth_mib;
        state.counters["cpu_per_wall_s"] = cpu / flooded_s;
        state.counters["goal_cpu_per_wall_s"] = goal_cpu_per_wall_s;
        state.counters["escape_s"] = escape_s;
        state.counters["goal_escape_s"] = goal_escape_s;
        state.counters["peer_bytes_per_s"] = double(written) / seconds_since(start);
        state.counters["taken_bytes_per_s"] = double(taken) / flooded_s;
        state.counters["line_bytes_per_s"] = line_bytes_per_s;
    }
}

} // namespace

BENCHMARK(BM_FloodedComPort)
    ->ArgName("peer_rate_x")
    ->Arg(0)
    ->Arg(2)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
