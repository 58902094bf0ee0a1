#include "pc/serial_ports.h"

#include <algorithm>
#include <cstdio>

#include "host/aux_raw.h"
#include "host/host_source.h"
#include "host/serial_tty.h"
#include "pc/loopback.h"
#include "pc/machine.h"

namespace pc {

namespace {
constexpr uint8_t irq12 = 12;
// How soon to try again when a host device did not take all output.
constexpr uint64_t output_retry_us = 1000;
// How far ahead of the line's time bytes from a host tty are put on the
// wire: a few frames, and never less than a couple of the gaps between the
// machine's looks at its host sources (every 2 ms while the program is
// busy), so that the wire does not run dry while input waits. What the wire
// cannot carry yet stays in the kernel's buffer: a peer that sends faster
// than the line overruns there, not in our memory.
constexpr unsigned tty_read_ahead_frames = 4;
constexpr uint64_t tty_read_ahead_min_us = 5000;
// Bytes from the host's PS/2 device the 8042 may hold waiting: it takes one
// each time its output buffer has been read, at the device's pace.
constexpr size_t aux_read_ahead = 4;

host::TtyFormat tty_format(const LineSettings& s) {
    host::TtyFormat f;
    f.baud = s.baud();
    f.data_bits = s.data_bits;
    switch (s.parity) {
    case Parity::none:
        f.parity = 'N';
        break;
    case Parity::odd:
        f.parity = 'O';
        break;
    case Parity::even:
        f.parity = 'E';
        break;
    case Parity::mark:
        f.parity = 'M';
        break;
    case Parity::space:
        f.parity = 'S';
        break;
    }
    f.stop_bits = s.stop_bits;
    return f;
}
} // namespace

// A host tty behind a UART. It runs at whatever the UART is set to: each
// change of rate or format is applied to the tty, and a break the UART
// holds on its line is held on the tty's. The host's receiver marks a bad
// byte without saying whether its parity or its stop bit was wrong, so a
// marked byte reaches the UART as a frame with wrong parity when the line
// has parity, and as one with its stop bit low when it has none; a break
// the host saw arrives as a frame all low.
class SerialPorts::TtyEndpoint final : public LinePeer, public host::HostSource {
  public:
    TtyEndpoint(SerialLine& line, Machine& machine, std::unique_ptr<host::SerialTty> tty,
                std::string name, std::shared_ptr<std::vector<std::string>> diagnostics)
        : line_(&line), machine_(machine), tty_(std::move(tty)), name_(std::move(name)),
          diagnostics_(std::move(diagnostics)) {
        line_->attach(LineSide::endpoint, this);
        line_->set_modem_lines(LineSide::endpoint, modem_cts | modem_dsr | modem_dcd);
        peer_settings_changed(line_->settings(LineSide::uart));
    }

    void detach() {
        if (line_) line_->attach(LineSide::endpoint, nullptr);
        line_ = nullptr;
        tty_->close();
    }

    void receive(const LineByte& byte) override {
        // The all-low frame of a break is no byte: the break itself went
        // out through peer_break_changed.
        if (byte.break_condition) return;
        tty_->write(&byte.value, 1);
    }

    void peer_break_changed(bool on) override { tty_->set_break(on); }

    void peer_settings_changed(const LineSettings& settings) override {
        if (!line_) return;
        line_->set_settings(LineSide::endpoint, settings);
        std::string error;
        if (!tty_->apply(tty_format(settings), error) && error != last_error_) {
            last_error_ = error;
            diagnostics_->push_back(name_ + ": " + error);
        }
    }

    void peer_modem_changed(uint8_t lines) override {
        tty_->set_modem_outputs(lines & modem_dtr, lines & modem_rts);
    }

    void poll() override {
        if (!line_) return;
        bool was_silent = tty_->silent();
        buffer_.clear();
        tty_->read_available(buffer_, read_budget());
        bool has_parity = line_->settings(LineSide::endpoint).parity != Parity::none;
        for (const host::TtyByte& b : buffer_) {
            FrameFaults faults;
            faults.all_low = b.break_condition;
            faults.wrong_parity = b.error && has_parity;
            faults.stop_low = b.error && !has_parity;
            line_->send(LineSide::endpoint, b.value, faults);
        }
        tty_->flush_output();
        if (tty_->silent() && !was_silent)
            diagnostics_->push_back(name_ + ": " + tty_->path() + " stopped answering (" +
                                    tty_->failure() + "); the line is silent");
    }

    // While the wire is booked past half the read-ahead the descriptor is
    // not waited on (it may be readable all the time); the wait ends instead
    // when the wire has room again.
    void fds(std::vector<int>& fds) override {
        if (line_ && tty_->fd() >= 0 && wire_has_room()) fds.push_back(tty_->fd());
    }
    uint64_t deadline_us() override {
        if (!line_) return host::never_us;
        uint64_t now = machine_.now_us();
        uint64_t deadline = tty_->output_pending() ? now + output_retry_us : host::never_us;
        if (tty_->fd() >= 0 && frame_us() > 0 && !wire_has_room())
            deadline = std::min(deadline, now + booked_us() - read_ahead_us() / 2);
        return deadline;
    }

  private:
    // One frame of the endpoint's transmitter, rounded up; 0 when it does
    // not send.
    uint64_t frame_us() const {
        return (line_->settings(LineSide::endpoint).frame_time_ps() + 999999) / 1000000;
    }
    uint64_t read_ahead_us() const {
        return std::max(tty_read_ahead_min_us, tty_read_ahead_frames * frame_us());
    }
    // How long the wire is taken from now by frames already put on it.
    uint64_t booked_us() const {
        return line_->transmitter_free_us(LineSide::endpoint) - machine_.now_us();
    }
    bool wire_has_room() const { return frame_us() > 0 && booked_us() <= read_ahead_us() / 2; }
    // Bytes the wire can take within the read-ahead.
    size_t read_budget() const {
        uint64_t frame = frame_us(), ahead = read_ahead_us(), booked = booked_us();
        if (frame == 0 || booked >= ahead) return 0;
        return size_t((ahead - booked) / frame);
    }

    SerialLine* line_;
    Machine& machine_;
    std::unique_ptr<host::SerialTty> tty_;
    std::string name_;
    std::shared_ptr<std::vector<std::string>> diagnostics_;
    std::string last_error_;
    std::vector<host::TtyByte> buffer_;
};

// A host raw PS/2 device behind the 8042's aux port.
class SerialPorts::AuxRawEndpoint final : public host::HostSource {
  public:
    AuxRawEndpoint(Kbc8042& kbc, Machine& machine, std::unique_ptr<host::AuxRaw> device)
        : kbc_(&kbc), machine_(machine), device_(std::move(device)) {
        kbc_->connect_aux([this](uint8_t byte) { device_->write(byte); });
    }

    void detach() {
        if (kbc_) kbc_->connect_aux(nullptr);
        kbc_ = nullptr;
        device_->close();
    }

    void poll() override {
        if (!kbc_) return;
        buffer_.clear();
        size_t waiting = kbc_->aux_bytes_waiting();
        if (waiting < aux_read_ahead) device_->read_available(buffer_, aux_read_ahead - waiting);
        for (uint8_t b : buffer_)
            kbc_->aux_device_sends(b);
        device_->flush_output();
    }

    // With the 8042's queue full the descriptor is not waited on: room comes
    // when the controller takes a byte, in a scheduled event, and the machine
    // polls its sources after every wait.
    void fds(std::vector<int>& fds) override {
        if (kbc_ && device_->fd() >= 0 && kbc_->aux_bytes_waiting() <= aux_read_ahead / 2)
            fds.push_back(device_->fd());
    }
    uint64_t deadline_us() override {
        return kbc_ && device_->output_pending() ? machine_.now_us() + output_retry_us
                                                 : host::never_us;
    }

  private:
    Kbc8042* kbc_;
    Machine& machine_;
    std::unique_ptr<host::AuxRaw> device_;
    std::vector<uint8_t> buffer_;
};

SerialPorts::SerialPorts(Machine& machine, host::FdIo& io)
    : machine_(machine), io_(io),
      kbc_(
          machine.scheduler(), [&machine] { return machine.now_us(); },
          [&machine](bool level) { machine.pic().set_irq(irq12, level); }),
      bios_aux_(machine, kbc_), diagnostics_(std::make_shared<std::vector<std::string>>()) {
    kbc_.map(machine.ports());
    bios_aux_.install();
}

SerialPorts::~SerialPorts() {
    if (aux_endpoint_) aux_endpoint_->detach();
    for (auto& t : ttys_)
        t->detach();
    for (Port& p : ports_) {
        p.endpoint.reset();
        p.uart.reset();
        p.line.reset();
    }
}

std::string SerialPorts::port_name(uint16_t base) {
    char text[32];
    for (int n = 0; n < 8; ++n)
        if (host::com_port_bases[n] == base) {
            std::snprintf(text, sizeof text, "COM%d (%03Xh)", n + 1, base);
            return text;
        }
    std::snprintf(text, sizeof text, "UART at %03Xh", base);
    return text;
}

std::string SerialPorts::trace_name(uint16_t base) {
    char text[16];
    for (int n = 0; n < 8; ++n)
        if (host::com_port_bases[n] == base) {
            std::snprintf(text, sizeof text, "COM%d", n + 1);
            return text;
        }
    std::snprintf(text, sizeof text, "%03Xh", base);
    return text;
}

void SerialPorts::set_trace(host::LineTrace* trace) {
    trace_ = trace;
    for (Port& p : ports_)
        p.uart->set_trace(trace, trace_name(p.base));
    kbc_.set_trace(trace);
}

SerialLine* SerialPorts::add_uart(uint16_t base, uint8_t irq, UartModel model) {
    if (line_at(base)) return nullptr;
    Port p;
    p.base = base;
    p.line =
        std::make_unique<SerialLine>(machine_.scheduler(), [m = &machine_] { return m->now_us(); });
    p.uart = std::make_unique<Uart16550>(
        machine_.scheduler(), [m = &machine_] { return m->now_us(); },
        [m = &machine_, irq](bool level) { m->pic().set_irq(irq, level); }, *p.line, model);
    p.uart->map(machine_.ports(), base);
    if (trace_) p.uart->set_trace(trace_, trace_name(base));
    ports_.push_back(std::move(p));
    return ports_.back().line.get();
}

SerialLine* SerialPorts::line_at(uint16_t base) {
    for (Port& p : ports_)
        if (p.base == base) return p.line.get();
    return nullptr;
}

Uart16550* SerialPorts::uart_at(uint16_t base) {
    for (Port& p : ports_)
        if (p.base == base) return p.uart.get();
    return nullptr;
}

void SerialPorts::add_host_uart(const host::UartPortSetting& setting) {
    std::string name = port_name(setting.base);
    if (line_at(setting.base)) {
        diagnostics_->push_back(name + ": already in use; " + setting.variable + " ignored");
        return;
    }
    if (setting.loopback()) {
        SerialLine* line = add_uart(setting.base, setting.irq);
        ports_.back().endpoint = std::make_shared<EchoEndpoint>(*line);
        return;
    }
    auto tty = std::make_unique<host::SerialTty>(io_);
    std::string error;
    if (!tty->open(setting.device, error)) {
        diagnostics_->push_back(name + ": " + error + "; the port is absent");
        if (tty->permission_denied()) permission_problems_.push_back(name + ": " + error);
        return;
    }
    SerialLine* line = add_uart(setting.base, setting.irq);
    auto endpoint =
        std::make_shared<TtyEndpoint>(*line, machine_, std::move(tty), name, diagnostics_);
    ttys_.push_back(endpoint);
    // The machine keeps its host sources for its whole life; the endpoint
    // goes quiet once detached.
    machine_.add_host_source(endpoint);
}

void SerialPorts::add_host_ps2(const std::string& path, const std::string& variable) {
    auto device = std::make_unique<host::AuxRaw>(io_);
    std::string error;
    if (!device->open(path, error)) {
        diagnostics_->push_back("PS/2 port (" + variable + "): " + error +
                                "; no device on the port");
        if (device->permission_denied())
            permission_problems_.push_back("PS/2 port (" + variable + "): " + error);
        return;
    }
    auto endpoint = std::make_shared<AuxRawEndpoint>(kbc_, machine_, std::move(device));
    aux_endpoint_ = endpoint;
    machine_.add_host_source(endpoint);
}

std::unique_ptr<SerialPorts> attach_serial_devices(Machine& machine,
                                                   const host::SerialSettings& settings) {
    auto ports = std::make_unique<SerialPorts>(machine);
    for (const host::UartPortSetting& u : settings.uarts)
        ports->add_host_uart(u);
    if (!settings.ps2_device.empty())
        ports->add_host_ps2(settings.ps2_device, settings.ps2_variable);
    return ports;
}

} // namespace pc
