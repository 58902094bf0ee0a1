/*
 * Connects a machine on a virtual clock to a device on a serial line and opens the program's
 * channel 0 on it. LinkRig answers from a queue of fixed replies, while SimRig attaches simulated
 * controllers described by a text. Both install the timer hook before opening the channel, and
 * take everything down from the channel back to the machine, because the parts refer to one
 * another.
 */
#include "tests/support/link_rig.h"

#include <gtest/gtest.h>

#include "host/clock.h"
#include "link/channel.h"
#include "link/timer.h"
#include "pc/pit.h"

namespace test {

LinkRig::LinkRig(uint16_t base, uint8_t irq, uint16_t baud_div10, uint16_t line_control) {
    pc::MachineConfig cfg;
    cfg.clock = std::make_shared<host::VirtualClock>();
    cfg.output = std::make_shared<host::CapturedOutput>();
    machine_ = std::make_unique<pc::Machine>(cfg);
    pc::Machine* m = machine_.get();
    // Holds a plain pointer, so the machine must outlive the line, UART and peer that use this
    // clock.
    auto now = [m] { return m->now_us(); };
    line_ = std::make_unique<pc::SerialLine>(m->scheduler(), now);
    uart_ = std::make_unique<pc::Uart16550>(
        m->scheduler(), now, [m, irq](bool level) { m->pic().set_irq(irq, level); }, *line_);
    uart_->map(m->ports(), base);
    peer_ = std::make_unique<pc::ScriptedPeer>(*line_, now);
    peer_->set_responder([this](const pc::LineByte& byte, pc::ScriptedPeer& peer) {
        // Bytes before the CR get no answer, and each CR uses up one reply.
        if (byte.value != 0x0D || replies_.empty()) return;
        peer.send(replies_.front().bytes, replies_.front().faults);
        replies_.pop_front();
    });
    timer_hook_install();
    // The channel is global, so one left open earlier is closed before it is opened on this UART.
    channel_close(0);
    channel_open(0, &channel_area.block, base, irq, baud_div10, line_control, channel_rx_size,
                 channel_tx_size);
}

LinkRig::~LinkRig() {
    channel_close(0);
    timer_hook_remove();
    // Users go before what they use: the peer and UART refer to the line, and all of them to the
    // machine.
    peer_.reset();
    uart_.reset();
    line_.reset();
    machine_.reset();
}

void LinkRig::run_ticks(unsigned ticks) {
    const uint64_t until = machine_->now_us() + ticks_us(ticks);
    while (machine_->now_us() < until)
        pc::idle();
}

SimRig::SimRig(const std::string& config, bool open, const std::string& drive_c,
               std::shared_ptr<host::Display> display) {
    pc::MachineConfig cfg;
    cfg.display = std::move(display);
    cfg.clock = std::make_shared<host::VirtualClock>();
    cfg.output = output_;
    cfg.drive_c = drive_c;
    cfg.font_dirs = {ORVICAL_FONT_DIR};
    machine_ = std::make_unique<pc::Machine>(cfg);
    ports_ = std::make_unique<pc::SerialPorts>(*machine_);
    std::vector<sim::ControllerConfig> configs;
    std::string error;
    if (!sim::parse_config(config, configs, error)) ADD_FAILURE() << "bad simulation: " << error;
    sims_ = pc::attach_simulated_controllers(*machine_, *ports_, configs, error);
    if (!sims_) {
        ADD_FAILURE() << "cannot attach: " << error;
        // An empty set stands in, so the pointer is not null.
        sims_ = std::make_unique<pc::SimulatedControllers>();
    }
    timer_hook_install();
    channel_close(0);
    // Without a controller there is no front() to take the port from.
    if (open && !configs.empty()) {
        const sim::ControllerConfig& c = configs.front();
        channel_open(0, &channel_area.block, c.port.base, c.port.irq, c.line.baud_div10(),
                     c.line.line_control(), channel_rx_size, channel_tx_size);
    }
}

SimRig::~SimRig() {
    channel_close(0);
    timer_hook_remove();
    sims_.reset();
    ports_.reset();
    machine_.reset();
}

std::vector<std::string> SimRig::commands() {
    std::vector<std::string> out;
    for (const sim::LoggedLine& l : controller().log())
        if (l.framed) out.push_back(l.text);
    return out;
}

uint64_t ticks_us(uint64_t n) {
    // Adding the divisor less one rounds up: at the PC's 1193182 Hz, one tick is 54925.4 us and
    // gives 54926, so a wait never ends short of the tick.
    return (n * 65536ull * 1000000ull + pc::pit_input_hz - 1) / pc::pit_input_hz;
}

} // namespace test
