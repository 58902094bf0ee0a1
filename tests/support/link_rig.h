// A machine with one UART and a scripted device on its line, for tests of
// the controller dialogue: the device answers each command line (ended by
// CR) with the next reply of its script, or stays silent when the script is
// used up.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/serial_line.h"
#include "pc/serial_ports.h"
#include "pc/sim_attach.h"
#include "pc/uart16550.h"
#include "sim/controller.h"
#include "tests/support/scripted_peer.h"

namespace test {

class LinkRig {
  public:
    // A UART at `base` raising `irq`, the timer hook installed, channel 0
    // open on it at `baud_div10` and `line_control`.
    explicit LinkRig(uint16_t base = 0x2F8, uint8_t irq = 3, uint16_t baud_div10 = 960,
                     uint16_t line_control = 0x03);
    ~LinkRig();
    LinkRig(const LinkRig&) = delete;
    LinkRig& operator=(const LinkRig&) = delete;

    pc::Machine& machine() { return *machine_; }
    pc::ScriptedPeer& peer() { return *peer_; }
    uint64_t now_us() const { return machine_->now_us(); }

    // Replies sent one per received CR, in order.
    void reply(const std::string& bytes, pc::FrameFaults faults = {}) {
        replies_.push_back({bytes, faults});
    }
    size_t replies_left() const { return replies_.size(); }
    // What the device received, as text.
    std::string received() const { return peer_->text(); }
    // Lets virtual time run for `ticks` timer ticks.
    void run_ticks(unsigned ticks);

  private:
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<pc::SerialLine> line_;
    std::unique_ptr<pc::Uart16550> uart_;
    std::unique_ptr<pc::ScriptedPeer> peer_;
    struct Reply {
        std::string bytes;
        pc::FrameFaults faults;
    };
    std::deque<Reply> replies_;
};

// A machine with simulated controllers as ORVICAL_SIM describes them, the
// timer hook installed, and channel 0 open on the first controller's port at
// its own line settings (unless `open` is false); drive C on the host
// directory `drive_c` (none when empty); `display` shows the screens and
// says whether input is left (without one, every wait for an answer gets
// Escape at once).
class SimRig {
  public:
    explicit SimRig(const std::string& config, bool open = true, const std::string& drive_c = "",
                    std::shared_ptr<host::Display> display = nullptr);
    ~SimRig();
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    pc::Machine& machine() { return *machine_; }
    sim::Controller& controller(size_t i = 0) { return sims_->controller(i); }
    pc::SerialPorts& ports() { return *ports_; }
    uint64_t now_us() const { return machine_->now_us(); }
    // The commands the first controller took, without data lines.
    std::vector<std::string> commands();
    // What the program wrote to standard output.
    const std::string& out() const { return output_->out_text(); }

  private:
    std::shared_ptr<host::CapturedOutput> output_ = std::make_shared<host::CapturedOutput>();
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<pc::SerialPorts> ports_;
    std::unique_ptr<pc::SimulatedControllers> sims_;
};

// Virtual time of n timer ticks, rounded up.
uint64_t ticks_us(uint64_t n);

} // namespace test
