// Throughput of the channel.
//
// With an in-process peer at 19200 baud: bytes per virtual second with the
// virtual clock (and how fast the host gets through them), and the CPU the
// PC uses per wall-clock second on the real clock while it receives.
//
// Over a real pty pair at each rate from 1200 to 19200 baud: the program's
// channel on a machine with the real clock, a host tty on the pty's slave
// side, and the bench on the master side. Sending: the program writes as
// fast as its transmit ring takes bytes, the bench reads what arrives.
// Receiving: the bench writes one byte per frame time on its own schedule,
// the program reads what arrives. Each figure is the bytes that got through
// per second from the first byte to the last, against the line's rate of
// baud / 10 bytes per second (8N1: ten bits a frame), with the bytes lost
// and the bytes that arrived wrong.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/clock.h"
#include "host/serial_settings.h"
#include "link/channel.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/serial_ports.h"
#include "tests/support/scripted_peer.h"

namespace {

constexpr uint16_t base = 0x3F8;
constexpr uint8_t irq = 4;
constexpr uint16_t line_control_8n1 = 0x03;
constexpr double bits_per_frame = 10; // start, 8 data, stop

// Goals.
constexpr double goal_min_percent_of_line = 99;
constexpr double goal_bytes_lost = 0;
constexpr double goal_max_cpu_s_per_wall_s_receiving = 0.05;

using SteadyClock = std::chrono::steady_clock;

double seconds_between(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// --- an in-process peer ----------------------------------------------------------

struct PeerRig {
    explicit PeerRig(std::shared_ptr<host::Clock> clock) {
        pc::MachineConfig config;
        config.clock = std::move(clock);
        config.output = std::make_shared<host::CapturedOutput>();
        machine = std::make_unique<pc::Machine>(config);
        ports = std::make_unique<pc::SerialPorts>(*machine);
        pc::SerialLine* line = ports->add_uart(base, irq);
        peer = std::make_unique<pc::ScriptedPeer>(
            *line, [m = machine.get()] { return m->now_us(); }, pc::LineSettings::from_baud(19200));
        channel_open(0, &channel_area.block, base, irq, 1920, line_control_8n1, channel_rx_size,
                     channel_tx_size);
    }
    ~PeerRig() {
        channel_close(0);
        peer.reset();
        ports.reset();
        machine.reset();
    }
    // Receives `n` bytes sent back to back; returns how many arrived.
    size_t receive(size_t n) {
        peer->send(std::string(n, 'R'));
        size_t got = 0;
        uint64_t give_up = machine->now_us() + n * 600 + 100000;
        while (got < n && machine->now_us() < give_up) {
            if (channel_rx_count(0) > 0)
                while (channel_read(0) >= 0)
                    ++got;
        }
        return got;
    }
    std::unique_ptr<pc::Machine> machine;
    std::unique_ptr<pc::SerialPorts> ports;
    std::unique_ptr<pc::ScriptedPeer> peer;
};

void BM_VirtualClock19200(benchmark::State& state) {
    const size_t n = 4096;
    size_t total = 0;
    uint64_t virtual_us = 0;
    for (auto _ : state) {
        PeerRig rig(std::make_shared<host::VirtualClock>());
        uint64_t t0 = rig.machine->now_us();
        total += rig.receive(n);
        virtual_us += rig.machine->now_us() - t0;
    }
    const double line_bytes_per_s = 19200 / bits_per_frame;
    state.SetItemsProcessed(int64_t(total)); // bytes per wall second
    state.counters["virtual_bytes_per_s"] = double(total) * 1e6 / double(virtual_us);
    state.counters["pct_of_line"] =
        double(total) * 1e6 / double(virtual_us) / line_bytes_per_s * 100;
    state.counters["goal_min_pct"] = goal_min_percent_of_line;
}
BENCHMARK(BM_VirtualClock19200)->Unit(benchmark::kMillisecond);

void BM_RealClockCpuWhileReceiving(benchmark::State& state) {
    const size_t n = 480; // a quarter of a second on the wire
    double cpu = 0, wall = 0;
    size_t total = 0;
    for (auto _ : state) {
        PeerRig rig(std::make_shared<host::RealClock>());
        double c0 = cpu_seconds();
        auto w0 = SteadyClock::now();
        total += rig.receive(n);
        cpu += cpu_seconds() - c0;
        wall += seconds_between(w0, SteadyClock::now());
    }
    state.counters["cpu_s_per_wall_s"] = cpu / wall;
    state.counters["goal_max_cpu"] = goal_max_cpu_s_per_wall_s_receiving;
    state.counters["bytes_per_wall_s"] = double(total) / wall;
}
BENCHMARK(BM_RealClockCpuWhileReceiving)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- over a pty pair ----------------------------------------------------------------

// Every byte value, in an order that changes from one byte to the next.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t((i * 37 + i / 256) & 0xFF);
    return bytes;
}

struct Tally {
    size_t lost = 0;
    size_t wrong = 0;
};

Tally compare(const std::vector<uint8_t>& sent, const std::vector<uint8_t>& got) {
    Tally t;
    t.lost = got.size() < sent.size() ? sent.size() - got.size() : 0;
    for (size_t i = 0; i < sent.size() && i < got.size(); ++i)
        if (got[i] != sent[i]) ++t.wrong;
    if (got.size() > sent.size()) t.wrong += got.size() - sent.size();
    return t;
}

class PtyRig {
  public:
    // The machine's UART at `baud` with a host tty on the slave side.
    bool open(uint32_t baud, std::string& error) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            error = "no pty";
            return false;
        }
        pc::MachineConfig config;
        config.clock = std::make_shared<host::RealClock>();
        config.output = std::make_shared<host::CapturedOutput>();
        machine_ = std::make_unique<pc::Machine>(config);
        ports_ = std::make_unique<pc::SerialPorts>(*machine_);
        ports_->add_host_uart(host::UartPortSetting{base, irq, ptsname(master_), "BENCH"});
        if (!ports_->diagnostics().empty()) {
            error = ports_->diagnostics()[0];
            return false;
        }
        if (channel_open(0, &channel_area.block, base, irq, uint16_t(baud / 10), line_control_8n1,
                         channel_rx_size, channel_tx_size) != 0) {
            error = "the channel did not open";
            return false;
        }
        return true;
    }
    ~PtyRig() {
        channel_close(0);
        ports_.reset();
        machine_.reset();
        if (master_ >= 0) ::close(master_);
    }
    int master() const { return master_; }

  private:
    int master_ = -1;
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<pc::SerialPorts> ports_;
};

constexpr double seconds_on_the_line = 2;

size_t bytes_for(uint32_t baud) {
    return size_t(double(baud) / bits_per_frame * seconds_on_the_line);
}

// The time a run may take before the bench gives up on the bytes still out.
SteadyClock::time_point give_up_after(SteadyClock::time_point start) {
    return start + std::chrono::duration_cast<SteadyClock::duration>(
                       std::chrono::duration<double>(seconds_on_the_line * 1.5 + 1));
}

void report(benchmark::State& state, uint32_t baud, size_t through, double seconds, Tally t) {
    const double line_bytes_per_s = double(baud) / bits_per_frame;
    const double per_s = seconds > 0 ? double(through) / seconds : 0;
    state.counters["bytes_per_s"] = per_s;
    state.counters["line_bytes_per_s"] = line_bytes_per_s;
    state.counters["pct_of_line"] = per_s / line_bytes_per_s * 100;
    state.counters["goal_min_pct"] = goal_min_percent_of_line;
    state.counters["lost"] = double(t.lost);
    state.counters["wrong"] = double(t.wrong);
    state.counters["goal_lost"] = goal_bytes_lost;
}

void BM_PtySend(benchmark::State& state) {
    const uint32_t baud = uint32_t(state.range(0));
    const std::vector<uint8_t> sent = pattern(bytes_for(baud));
    for (auto _ : state) {
        PtyRig rig;
        std::string error;
        if (!rig.open(baud, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // The bench's side reads whatever arrives, and when.
        std::vector<uint8_t> got;
        SteadyClock::time_point last_arrival{};
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            uint8_t buf[4096];
            while (!stop && got.size() < sent.size()) {
                pollfd p{rig.master(), POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                ssize_t n = ::read(rig.master(), buf, sizeof buf);
                if (n <= 0) continue;
                last_arrival = SteadyClock::now();
                got.insert(got.end(), buf, buf + n);
            }
        });
        const SteadyClock::time_point start = SteadyClock::now();
        const SteadyClock::time_point give_up = give_up_after(start);
        // The program's side: every byte as soon as the ring takes it.
        for (size_t i = 0; i < sent.size() && SteadyClock::now() < give_up;)
            if (channel_write(sent[i], 0) == 1)
                ++i;
            else
                pc::idle();
        while (channel_tx_count(0) > 0 && SteadyClock::now() < give_up) {
        }
        // The last frame's bytes are on their way to the master.
        const auto drained = SteadyClock::now() + std::chrono::milliseconds(200);
        while (SteadyClock::now() < drained)
            pc::idle();
        stop = true;
        reader.join();
        state.SetIterationTime(seconds_between(start, last_arrival));
        report(state, baud, got.size() < sent.size() ? got.size() : sent.size(),
               seconds_between(start, last_arrival), compare(sent, got));
    }
}

void BM_PtyReceive(benchmark::State& state) {
    const uint32_t baud = uint32_t(state.range(0));
    const std::vector<uint8_t> sent = pattern(bytes_for(baud));
    const auto frame = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(bits_per_frame / double(baud)));
    for (auto _ : state) {
        PtyRig rig;
        std::string error;
        if (!rig.open(baud, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const SteadyClock::time_point start = SteadyClock::now();
        // The bench's side: one byte a frame time, on a schedule of its own,
        // so that a late byte does not move the ones after it.
        std::thread writer([&] {
            for (size_t i = 0; i < sent.size(); ++i) {
                std::this_thread::sleep_until(start + frame * i);
                ssize_t n = ::write(rig.master(), &sent[i], 1);
                (void)n;
            }
        });
        std::vector<uint8_t> got;
        SteadyClock::time_point last_arrival = start;
        const SteadyClock::time_point give_up = give_up_after(start);
        while (got.size() < sent.size() && SteadyClock::now() < give_up) {
            if (channel_rx_count(0) <= 0) continue;
            for (int16_t b; (b = channel_read(0)) >= 0;)
                got.push_back(uint8_t(b));
            last_arrival = SteadyClock::now();
        }
        writer.join();
        // Anything still arriving is extra, and counted wrong.
        const auto settle = SteadyClock::now() + std::chrono::milliseconds(200);
        while (SteadyClock::now() < settle) {
            if (channel_rx_count(0) <= 0) continue;
            for (int16_t b; (b = channel_read(0)) >= 0;)
                got.push_back(uint8_t(b));
        }
        Tally t = compare(sent, got);
        if (channel_area.block.line_errors != 0) ++t.wrong;
        state.SetIterationTime(seconds_between(start, last_arrival));
        report(state, baud, got.size() < sent.size() ? got.size() : sent.size(),
               seconds_between(start, last_arrival), t);
    }
}

void line_rates(benchmark::internal::Benchmark* b) {
    for (int baud : {1200, 2400, 4800, 9600, 19200})
        b->Arg(baud);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PtySend)->Apply(line_rates);
BENCHMARK(BM_PtyReceive)->Apply(line_rates);

} // namespace
