// Simulated controllers plugged into the machine's ports: each one sits on
// the endpoint side of a UART's line, or on the 8042's aux port, and speaks
// bytes at its own line settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/serial_ports.h"
#include "sim/config.h"
#include "sim/controller.h"

namespace pc {

class SimulatedControllers {
  public:
    class Attachment {
      public:
        virtual ~Attachment() = default;
        virtual sim::Controller& controller() = 0;
    };

    SimulatedControllers() = default;
    ~SimulatedControllers();
    SimulatedControllers(const SimulatedControllers&) = delete;
    SimulatedControllers& operator=(const SimulatedControllers&) = delete;

    size_t size() const { return attached_.size(); }
    sim::Controller& controller(size_t i) { return attached_[i]->controller(); }
    // True when a controller hangs at `base` (0x60: the mouse port).
    bool occupies(uint16_t base) const;

    std::vector<std::unique_ptr<Attachment>> attached_;
    std::vector<uint16_t> bases_;
    // The controllers' sensors as the machine's touch screen (set while
    // any controller is attached).
    std::unique_ptr<TouchScreen> touch_screen_;
};

// Attaches each configured controller: on a COM or custom port a UART is
// added at its base with its IRQ; on the mouse port it takes the aux port.
// Their sensors become the machine's touch screen: every graphics mode that
// begins tells them the picture's size, and the display's pointer pressed
// on a graphics screen is a finger on all of them.
// Returns null with `error` set when two controllers want the same port.
std::unique_ptr<SimulatedControllers>
attach_simulated_controllers(Machine& machine, SerialPorts& ports,
                             const std::vector<sim::ControllerConfig>& configs, std::string& error);

} // namespace pc
