// Throughput of the channel at 19200 baud: with the virtual clock, bytes per
// virtual second against the line's limit of 1920 B/s (and how fast the
// host gets through them); with the real clock, the CPU the PC uses per
// wall-clock second while it waits for received bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "host/clock.h"
#include "link/channel.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/serial_ports.h"
#include "tests/support/scripted_peer.h"

namespace {

constexpr uint16_t base = 0x3F8;
constexpr uint8_t irq = 4;

struct Rig {
    explicit Rig(std::shared_ptr<host::Clock> clock) {
        pc::MachineConfig config;
        config.clock = std::move(clock);
        config.output = std::make_shared<host::CapturedOutput>();
        machine = std::make_unique<pc::Machine>(config);
        ports = std::make_unique<pc::SerialPorts>(*machine);
        pc::SerialLine* line = ports->add_uart(base, irq);
        peer = std::make_unique<pc::ScriptedPeer>(
            *line, [m = machine.get()] { return m->now_us(); }, pc::LineSettings::from_baud(19200));
        channel_open(0, &channel_area.block, base, irq, 1920, 0x03, channel_rx_size,
                     channel_tx_size);
    }
    ~Rig() {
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

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_VirtualClock19200(benchmark::State& state) {
    const size_t n = 4096;
    size_t total = 0;
    uint64_t virtual_us = 0;
    for (auto _ : state) {
        Rig rig(std::make_shared<host::VirtualClock>());
        uint64_t t0 = rig.machine->now_us();
        total += rig.receive(n);
        virtual_us += rig.machine->now_us() - t0;
    }
    state.SetItemsProcessed(int64_t(total)); // bytes per wall second
    state.counters["virtual_bytes_per_s"] = double(total) * 1e6 / double(virtual_us);
    state.counters["line_limit_bytes_per_s"] = 1920;
}
BENCHMARK(BM_VirtualClock19200)->Unit(benchmark::kMillisecond);

void BM_RealClockCpuWhileReceiving(benchmark::State& state) {
    const size_t n = 480; // a quarter of a second on the wire
    double cpu = 0, wall = 0;
    size_t total = 0;
    for (auto _ : state) {
        Rig rig(std::make_shared<host::RealClock>());
        double c0 = cpu_seconds();
        auto w0 = std::chrono::steady_clock::now();
        total += rig.receive(n);
        cpu += cpu_seconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    state.counters["cpu_s_per_wall_s"] = cpu / wall;
    state.counters["bytes_per_wall_s"] = double(total) / wall;
}
BENCHMARK(BM_RealClockCpuWhileReceiving)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
