/*
 * Forks a child onto a new pseudo-terminal and talks to it through the master end. Its output
 * moves only while read_for runs, which drains the master into the screen model; wait_for and stop
 * both call it in short slices, so screen() is no newer than the last read. A positive pid_ marks
 * a child that stop() has not collected yet. The destructor stops the child before it closes the
 * master, because stop() still reads from it.
 */
#include "tests/support/program_pty.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

namespace {
constexpr int rows = 25;
constexpr int cols = 80;
} // namespace

std::string TermScreen::dump() const {
    std::string out;
    for (int r = 1; r <= rows; ++r)
        out += row(r) + "\n";
    return out;
}

// --- the program -------------------------------------------------------------------

ProgramOnPty::ProgramOnPty(const std::string& binary,
                           const std::vector<std::pair<std::string, std::string>>& env) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
        error_ = "forkpty failed";
        return;
    }
    // This branch is the child, with the slave as its standard input, output and error. The last
    // argument of setenv lets `env` replace inherited values. When execl fails, _exit leaves
    // without running the exit handlers and buffers copied from the parent, and stop() later
    // returns the 127.
    if (pid_ == 0) {
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

ProgramOnPty::~ProgramOnPty() {
    if (pid_ > 0) stop();
    if (master_ >= 0) ::close(master_);
}

size_t ProgramOnPty::read_for(double seconds) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::duration_cast<clock::duration>(
                                        std::chrono::duration<double>(seconds));
    size_t total = 0;
    char buf[8192];
    for (auto now = clock::now(); now < end; now = clock::now()) {
        // The cast drops fractions of a millisecond, so 1 is added: with 0.4 ms left poll gets 1
        // instead of 0 and sleeps rather than spinning.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
        pollfd p{master_, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the loop condition, where the clock
        // decides.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        // On Linux a read from the master fails with EIO once the slave side is closed, so the end
        // of the program usually arrives as a negative count, not as zero.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break; // the program has gone
        }
        screen_.feed(buf, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
    }
    return total;
}

bool ProgramOnPty::wait_for(const std::string& text, double seconds) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::duration_cast<clock::duration>(
                                        std::chrono::duration<double>(seconds));
    // The screen is checked before the clock, so text that is already there counts even when
    // `seconds` is 0. A failing wait can overrun by about one 0.05 s slice.
    while (!screen_.contains(text)) {
        if (clock::now() >= end) return false;
        read_for(0.05);
    }
    return true;
}

void ProgramOnPty::type(const std::string& bytes) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    (void)n;
}

double ProgramOnPty::cpu_seconds() const {
    // The tick counts of /proc/<pid>/stat are too coarse for a process that
    // sleeps; schedstat gives the nanoseconds on the CPU of each thread.
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    unsigned long long on_cpu_ns = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // The first number in schedstat is the time on the CPU. A thread that ended since the
        // directory was read fails to open or parse and adds nothing.
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long ns = 0;
        if (stat >> ns) on_cpu_ns += ns;
    }
    closedir(dir);
    return double(on_cpu_ns) * 1e-9;
}

int ProgramOnPty::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    // Keep reading, so that the program is never held up writing the
    // terminal's restore.
    for (int tries = 0; tries < 100 && !ended; ++tries) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended) read_for(0.02);
    }
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // Forgetting the pid makes a second stop() return -1 and keeps the destructor from signalling
    // a number the system may have given to another process.
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program ended by SIGTERM (15) gives 143, as a shell would report it.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace test
