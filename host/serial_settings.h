// Which host devices stand behind the virtual PC's serial and PS/2 ports.
//
//   ORVICAL_COM1 .. ORVICAL_COM8   device of the UART at the COM port's base
//                    (0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x2E0, 0x2F0, 0x3E0, 0x3F0);
//                    default /dev/ttyS0 .. /dev/ttyS7
//   ORVICAL_UART_<hex base>        a UART at any other base, e.g.
//                    ORVICAL_UART_2A8=/dev/ttyUSB0,irq5 (no default)
//   ORVICAL_PS2      device behind the PS/2 mouse port, a raw byte device;
//                    default /dev/serio_raw0 when it exists, else none
//
// A value is a device path (absolute), `loopback` (an echo plug: what the
// UART sends comes back) or `none` (the port is absent). A UART's value may
// end in ",irqN" (N 2 to 15); without it a COM port uses its usual IRQ
// (COM1 to COM7: 4, 3, 5, 7, 9, 10, 11; COM8: 15) and ORVICAL_UART_<base>
// uses IRQ 4. A bad value is an error that names the variable; so is a
// device that is this program's own terminal (the controlling terminal or
// the one on standard input, output or error), where the port's traffic
// would go to the screen and take the keys. A default that turns out to be
// that terminal (a login on /dev/ttyS0) is no error: that port is absent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/settings.h"

namespace host {

inline constexpr uint16_t com_port_bases[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                               0x2E0, 0x2F0, 0x3E0, 0x3F0};
inline constexpr uint8_t com_port_irqs[8] = {4, 3, 5, 7, 9, 10, 11, 15};
inline constexpr uint8_t custom_uart_default_irq = 4;

struct UartPortSetting {
    uint16_t base = 0;
    uint8_t irq = 0;
    std::string device;   // a path, or "loopback"
    std::string variable; // the setting it came from, for messages
    bool loopback() const { return device == "loopback"; }
};

struct SerialSettings {
    std::vector<UartPortSetting> uarts; // ports that are present, by base
    std::string ps2_device;             // empty: no device on the PS/2 port
    std::string ps2_variable = "ORVICAL_PS2";
};

// Names of the variables in the process environment.
std::vector<std::string> environment_names();

// Reads the settings above. `names` lists the environment's variable names
// (to find ORVICAL_UART_*); `exists` tells whether a path exists (for the
// PS/2 default). False with `error` naming the variable on a bad value, e.g.
//   ORVICAL_COM2: bad IRQ "irq1" (use ,irq2 to ,irq15)
bool read_serial_settings(const Getenv& getenv, const std::vector<std::string>& names,
                          SerialSettings& out, std::string& error,
                          const std::function<bool(const std::string&)>& exists = {});

// Refuses a device set in the environment that is this program's own
// terminal (`own_terminal`, by default host::is_own_terminal), e.g.
//   ORVICAL_COM1: /dev/pts/3 is this program's own terminal
// Ports left at their defaults are not looked at here: opening one that is
// the terminal fails, and the port is absent.
bool check_not_own_terminal(const Getenv& getenv, const SerialSettings& settings,
                            std::string& error,
                            const std::function<bool(const std::string&)>& own_terminal = {});

} // namespace host
