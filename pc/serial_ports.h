// The serial and PS/2 hardware of a machine: UARTs at their base addresses,
// each with the line to whatever hangs on it, and the 8042 with the BIOS
// pointing-device services. Endpoints are host devices, an echo plug, or
// anything else that attaches to a UART's line (the simulated controller)
// or to the 8042's aux port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/fd_channel.h"
#include "host/serial_settings.h"
#include "host/trace.h"
#include "pc/bios_aux.h"
#include "pc/kbc8042.h"
#include "pc/serial_line.h"
#include "pc/uart16550.h"

namespace pc {

class Machine;

class SerialPorts {
  public:
    // Maps the 8042 and installs the BIOS services and IRQ 12 handler. Host
    // devices make their system calls through `io` (tests put a fake
    // there to see what reaches a device).
    explicit SerialPorts(Machine& machine, host::FdIo& io = host::FdIo::system());
    ~SerialPorts();
    SerialPorts(const SerialPorts&) = delete;
    SerialPorts& operator=(const SerialPorts&) = delete;

    // A UART at `base` raising `irq`; returns its line, whose endpoint side
    // is free for an endpoint to attach to. A base already taken gives null.
    SerialLine* add_uart(uint16_t base, uint8_t irq, UartModel model = UartModel::uart_16550a);
    SerialLine* line_at(uint16_t base);
    Uart16550* uart_at(uint16_t base);
    Kbc8042& kbc() { return kbc_; }
    BiosAux& bios_aux() { return bios_aux_; }

    // A UART with its host device or echo plug. When the device cannot be
    // opened the UART stays absent and a diagnostic line says why.
    void add_host_uart(const host::UartPortSetting& setting);
    // The host's raw PS/2 device behind the aux port.
    void add_host_ps2(const std::string& path, const std::string& variable);

    // Traces every byte of every line, those of UARTs added later too.
    void set_trace(host::LineTrace* trace);
    // Ports whose device exists but may not be opened by this user, with
    // the usual fix: said on standard error on every run.
    const std::vector<std::string>& permission_problems() const { return permission_problems_; }
    // One line per port that could not be set up ("COM1 (3F8h): /dev/ttyS0:
    // No such file or directory; the port is absent"), and per later
    // trouble with a device.
    const std::vector<std::string>& diagnostics() const { return *diagnostics_; }

  private:
    struct Port {
        uint16_t base;
        std::unique_ptr<SerialLine> line;
        std::unique_ptr<Uart16550> uart;
        std::shared_ptr<LinePeer> endpoint;
    };
    class TtyEndpoint;
    class AuxRawEndpoint;
    static std::string port_name(uint16_t base);
    static std::string trace_name(uint16_t base);
    host::LineTrace* trace_ = nullptr;
    std::vector<std::string> permission_problems_;

    Machine& machine_;
    host::FdIo& io_;
    Kbc8042 kbc_;
    BiosAux bios_aux_;
    std::vector<Port> ports_;
    std::shared_ptr<AuxRawEndpoint> aux_endpoint_;
    std::vector<std::shared_ptr<TtyEndpoint>> ttys_;
    std::shared_ptr<std::vector<std::string>> diagnostics_;
};

// Builds the machine's serial and PS/2 hardware from the settings: every
// UART that is present and the PS/2 device. The result must live as long
// as the machine runs.
std::unique_ptr<SerialPorts> attach_serial_devices(Machine& machine,
                                                   const host::SerialSettings& settings);

} // namespace pc
