// A host device that sends more than its line carries: a tty peer writing
// as fast as a pty takes it, a PS/2 device that never runs dry. What the
// wire or the 8042 cannot take yet stays with the host, so memory stays
// flat and the program still answers Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/fd_channel.h"
#include "host/serial_settings.h"
#include "link/channel.h"
#include "pc/kbc8042.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/serial_line.h"
#include "pc/serial_ports.h"
#include "tests/support/pty_pair.h"

extern char** environ;

namespace {

using Pty = test::MasterPty;

// Real time only guards against a hang: every loop ends as soon as the
// program or the kernel has done its part.
bool before_guard(std::chrono::steady_clock::time_point start) {
    return std::chrono::steady_clock::now() - start < std::chrono::seconds(60);
}

// Bytes waiting in a terminal's input queue.
int queued_in(int fd) {
    int n = -1;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

TEST(TtyFlood, WhatTheWireCannotCarryYetStaysInTheKernel) {
    pc::Machine machine(pc::MachineConfig{}); // virtual clock
    auto ports = std::make_unique<pc::SerialPorts>(machine);
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    // A second descriptor on the terminal shows its input queue.
    int watch = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(watch, 0);
    ports->add_host_uart(host::UartPortSetting{0x3F8, 4, pty.slave, "TEST"});
    ASSERT_TRUE(ports->diagnostics().empty()) << ports->diagnostics()[0];
    ASSERT_EQ(
        channel_open(0, &channel_area.block, 0x3F8, 4, 960, 0x03, channel_rx_size, channel_tx_size),
        0);

    // Far more than the read-ahead, less than the terminal's queue holds;
    // every value, so that 0xFF goes through its mark.
    const int total = 2000;
    std::string sent;
    for (int i = 0; i < total; ++i)
        sent.push_back(char((i * 7) & 0xFF));
    ASSERT_EQ(::write(pty.master, sent.data(), sent.size()), ssize_t(sent.size()));
    // The terminal queues a 0xFF twice (its mark for a real 0xFF).
    const int queued_total = total + int(std::count(sent.begin(), sent.end(), char(0xFF)));
    auto start = std::chrono::steady_clock::now();
    while (queued_in(watch) < queued_total && before_guard(start)) {
    }
    ASSERT_EQ(queued_in(watch), queued_total);

    // Bytes on their way: taken from the kernel, not yet in the driver's
    // ring. A few frames of read-ahead and the UART's FIFO at most (and
    // the second bytes of the marks taken so far).
    const int most_in_flight = 40;
    const pc::LineSettings line = pc::LineSettings::from_baud(9600);
    const uint64_t t0 = machine.now_us();
    std::string got;
    int worst_in_flight = 0;
    while (int(got.size()) < total && machine.now_us() - t0 < uint64_t(total) * 2000) {
        pc::idle();
        int in_flight = queued_total - queued_in(watch) - int(got.size()) - channel_rx_count(0);
        worst_in_flight = std::max(worst_in_flight, in_flight);
        for (int16_t b; (b = channel_read(0)) >= 0;)
            got.push_back(char(b));
    }
    EXPECT_LE(worst_in_flight, most_in_flight);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "held-back bytes must still all arrive, in order";
    EXPECT_EQ(channel_area.block.line_errors, 0);
    // ... and no faster than the line carries them.
    EXPECT_GE((machine.now_us() - t0) * 1000000, uint64_t(total - 1) * line.frame_time_ps());
    channel_close(0);
    ports.reset();
    ::close(watch);
}

// /dev/zero through the system calls, but a reader that asks for more than
// `stop_after` bytes in all is told the device has nothing (so that a reader
// without a limit comes back instead of reading for ever).
class EndlessDevice final : public host::FdIo {
  public:
    explicit EndlessDevice(size_t stop_after) : stop_after_(stop_after) {}
    size_t served = 0;
    ssize_t read(int fd, uint8_t* buffer, size_t size) override {
        if (served >= stop_after_) {
            errno = EAGAIN;
            return -1;
        }
        ssize_t n = FdIo::read(fd, buffer, std::min(size, stop_after_ - served));
        if (n > 0) served += size_t(n);
        return n;
    }

  private:
    size_t stop_after_;
};

TEST(AuxFlood, DeviceBytesAreTakenAtThe8042sPace) {
    using namespace pc::kbc;
    constexpr size_t held_most = 4; // waiting in the 8042, beside its output buffer
    EndlessDevice device(1 << 20);
    pc::Machine machine(pc::MachineConfig{});
    pc::SerialPorts ports(machine, device);
    ports.add_host_ps2("/dev/zero", "TEST");
    ASSERT_TRUE(ports.diagnostics().empty()) << ports.diagnostics()[0];

    // The aux interface is off: nothing is taken, and the device waits.
    for (int i = 0; i < 50; ++i)
        pc::idle();
    EXPECT_LE(ports.kbc().aux_bytes_waiting(), held_most);
    EXPECT_LE(device.served, held_most + 1);

    // On, with the output buffer read as soon as it fills: a byte per byte
    // time on the cable, and no further ahead.
    ports.kbc().write_command(cmd_enable_aux);
    const uint64_t t0 = machine.now_us(), span_us = 200000;
    const size_t served_before = device.served;
    size_t taken = 0;
    while (machine.now_us() - t0 < span_us) {
        if (ports.kbc().read_status() & status_aux_obf) {
            ports.kbc().read_data();
            ++taken;
        }
        pc::idle();
        ASSERT_LE(ports.kbc().aux_bytes_waiting(), held_most);
    }
    const size_t pace = span_us / pc::Kbc8042::aux_byte_time_us;
    EXPECT_GE(taken, pace * 9 / 10);
    EXPECT_LE(taken, pace + held_most + 1);
    EXPECT_LE(device.served - served_before, taken + held_most + 1);
}

// The built program on the virtual clock with a flooding device: flooded
// through the search and at the menu; the last Escape must end the run
// within a second of virtual time, or the final wait fails it.
constexpr const char* flood_script = "sleep 20000\n"
                                     "key Esc\n"
                                     "wait \"Controller NOT Found!\" 5000\n"
                                     "key Esc\n"
                                     "sleep 5000\n"
                                     "key Esc\n"
                                     "wait \"the run should have ended\" 1000\n";

// The run is stopped once its resident memory passes this: far above a
// normal run (a few MiB, some tens under the sanitizers), far below what a
// reader that takes everything reaches within the run.
constexpr long memory_limit_kib = 256 * 1024;

using test::proc_field;

struct FloodRun {
    int exit_status = -1; // -1: did not exit by itself
    bool over_limit = false;
    bool hung = false;
    long peak_kib = 0;
    long bytes_read = 0; // by the program, last seen
};

FloodRun run_flooded(const std::map<std::string, std::string>& settings, int peer) {
    char dir_template[] = "/tmp/orvical-flood-XXXXXX";
    const char* dir = ::mkdtemp(dir_template);
    if (!dir) return {};
    const std::string script = std::string(dir) + "/script";
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return {};
    std::fputs(flood_script, f);
    std::fclose(f);

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    env["ORVICAL_SIM"] = "none";
    env["ORVICAL_DISPLAY"] = "headless";
    env["ORVICAL_CLOCK"] = "virtual";
    env["ORVICAL_SCRIPT"] = script;
    env["ORVICAL_DRIVE_C"] = std::string(dir) + "/c";
    env["ORVICAL_PS2"] = "none";
    for (int n = 1; n <= 8; ++n)
        env["ORVICAL_COM" + std::to_string(n)] = "none";
    for (auto& [k, v] : settings)
        env[k] = v;
    std::vector<std::string> entries;
    for (auto& [k, v] : env)
        entries.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& s : entries)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    FloodRun run;
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        char* argv[] = {const_cast<char*>(ORVICAL_BINARY), nullptr};
        ::execve(ORVICAL_BINARY, argv, envp.data());
        ::_exit(127);
    }
    std::vector<uint8_t> chunk(4096);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = uint8_t(i);
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
            break;
        }
        long rss = proc_field(pid, "status", "VmRSS:");
        run.peak_kib = std::max({run.peak_kib, rss, proc_field(pid, "status", "VmHWM:")});
        run.bytes_read = std::max(run.bytes_read, proc_field(pid, "io", "rchar:"));
        bool stop = false;
        if (rss > memory_limit_kib) stop = run.over_limit = true;
        if (!before_guard(start)) stop = run.hung = true;
        if (stop) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        if (peer < 0) {
            ::poll(nullptr, 0, 1); // look again in a millisecond
            continue;
        }
        // The peer: as much as the terminal takes; what the program sends
        // back is read and dropped.
        pollfd p{peer, POLLIN | POLLOUT, 0};
        ::poll(&p, 1, 1);
        uint8_t scratch[4096];
        if ((p.revents & POLLIN) && ::read(peer, scratch, sizeof scratch) < 0) {
        }
        if (p.revents & POLLOUT) {
            [[maybe_unused]] ssize_t n = ::write(peer, chunk.data(), chunk.size());
        }
    }
    std::remove(script.c_str());
    std::string remove_dir = "rm -rf '" + std::string(dir) + "'";
    [[maybe_unused]] int r = std::system(remove_dir.c_str());
    return run;
}

TEST(FloodedProgram, MemoryStaysFlatAndEscapeStillEndsTheRun) {
    struct Case {
        const char* name;
        const char* ps2;
        bool tty_peer;
    } cases[] = {
        {"PS/2 device that never runs dry", "/dev/zero", false},
        {"PS/2 device sending noise", "/dev/urandom", false},
        {"tty peer writing as fast as the pty takes it", "none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        std::map<std::string, std::string> settings{{"ORVICAL_PS2", c.ps2}};
        if (c.tty_peer) {
            ASSERT_FALSE(pty.slave.empty());
            settings["ORVICAL_COM1"] = pty.slave;
        }
        FloodRun run = run_flooded(settings, c.tty_peer ? pty.master : -1);
        EXPECT_FALSE(run.over_limit) << "resident memory passed " << memory_limit_kib << " KiB";
        EXPECT_FALSE(run.hung);
        EXPECT_EQ(run.exit_status, 0) << "peak resident " << run.peak_kib << " KiB";
        // The program kept reading the flood: a 9600-baud line carries some
        // 19 KB in the run's 20 virtual seconds and its other reads come to
        // under 7 KB. The bound asks for a few KB of the line only, since on
        // the virtual clock how much of the flood is there to read depends on
        // how often this loop gets to refill the pty.
        if (c.tty_peer) {
            EXPECT_GT(run.bytes_read, 10000);
        }
    }
}

} // namespace
