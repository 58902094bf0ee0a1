/*
 * Builds the list of emulated serial ports and the PS/2 device from environment variables, and
 * refuses settings that clash or make no sense. The eight COM ports come first, then the UARTs
 * whose base address is part of the variable's name, then the PS/2 port; the same parser splits
 * their values. The caller passes in the lookup and the variable names, so the environment can be
 * replaced. check_not_own_terminal works on the finished settings and so comes after
 * read_serial_settings.
 */
#include "host/serial_settings.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "host/device_file.h"

extern char** environ;

namespace host {

namespace {

// An array rather than a pointer, so that sizeof less the closing NUL is the length of the prefix.
constexpr const char uart_prefix[] = "ORVICAL_UART_";
constexpr const char ps2_default[] = "/dev/serio_raw0";

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// One port's value: "none" (absent: returns true with `present` false),
// "loopback", or a path, each optionally followed by ",irqN".
bool parse_port_value(const std::string& variable, const std::string& value, bool allow_irq,
                      bool& present, std::string& device, int& irq, std::string& error) {
    present = false;
    // -1 means that no IRQ was named, and the caller puts in its default. `device` is written only
    // when the port is present.
    irq = -1;
    std::string head = value;
    // The first comma splits the value: "/dev/ttyS0,irq5" gives that path and "irq5". A path with
    // a comma in it therefore cannot be given.
    size_t comma = value.find(',');
    if (comma != std::string::npos) {
        head = value.substr(0, comma);
        std::string tail = value.substr(comma + 1);
        if (!allow_irq) {
            error =
                variable + ": unexpected \"," + tail + "\" (the PS/2 port has no IRQ to choose)";
            return false;
        }
        int n = -1;
        // The length allows one or two digits, so the number stays small.
        if (tail.size() > 3 && tail.compare(0, 3, "irq") == 0 && tail.size() <= 5) {
            n = 0;
            for (size_t i = 3; i < tail.size(); ++i) {
                if (tail[i] < '0' || tail[i] > '9') {
                    n = -1;
                    break;
                }
                n = n * 10 + (tail[i] - '0');
            }
        }
        // Catches the -1 of a malformed tail as well as a number out of range.
        if (n < 2 || n > 15) {
            error = variable + ": bad IRQ \"" + tail + "\" (use ,irq2 to ,irq15)";
            return false;
        }
        irq = n;
    }
    if (head == "none") {
        if (irq >= 0) {
            error = variable + ": an absent port takes no IRQ";
            return false;
        }
        return true;
    }
    // A path must be absolute. This also refuses an empty head, as in ",irq5".
    if (head != "loopback" && (head.empty() || head[0] != '/')) {
        error = variable + ": expected a device path, loopback or none, not \"" + head + "\"";
        return false;
    }
    present = true;
    device = head;
    return true;
}

bool parse_hex_base(const std::string& digits, uint16_t& base) {
    // Four digits at most keep the value within 16 bits. "2E8" runs 2, 2 * 16 + 14 = 46, 46 * 16 +
    // 8 = 744, which is 0x2E8.
    if (digits.empty() || digits.size() > 4) return false;
    unsigned v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        v = v * 16 + unsigned(d);
    }
    base = uint16_t(v);
    return true;
}

} // namespace

std::vector<std::string> environment_names() {
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        size_t eq = entry.find('=');
        // For an entry without '=', `eq` is npos and the whole entry is taken as the name.
        names.push_back(entry.substr(0, eq));
    }
    return names;
}

bool read_serial_settings(const Getenv& getenv, const std::vector<std::string>& names,
                          SerialSettings& out, std::string& error,
                          const std::function<bool(const std::string&)>& exists) {
    // Starts from the defaults; after a failure `out` may hold the ports read so far.
    out = SerialSettings{};
    auto add = [&](const std::string& variable, uint16_t base, uint8_t default_irq,
                   const std::string& value) {
        bool present;
        std::string device;
        int irq;
        if (!parse_port_value(variable, value, true, present, device, irq, error)) return false;
        // Compares addresses, not names, so 2E8 and 02E8 count as the same port. Ports set to none
        // are in the list too: an address given both as a COM port and by its base is an error
        // even if one of the two is none.
        for (auto it = out.uarts.begin(); it != out.uarts.end(); ++it) {
            if (it->base != base) continue;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%X", base);
            error = variable + ": base " + hex + " is already set by " + it->variable;
            return false;
        }
        if (present)
            out.uarts.push_back(
                UartPortSetting{base, uint8_t(irq >= 0 ? irq : default_irq), device, variable});
        else
            out.uarts.push_back(UartPortSetting{base, 0, "", variable}); // taken, absent
        return true;
    };

    for (int n = 0; n < 8; ++n) {
        std::string variable = "ORVICAL_COM" + std::to_string(n + 1);
        const char* v = setting_value(getenv, variable.c_str());
        // An unset COM port gets the host port one number lower: ORVICAL_COM1 falls back to
        // /dev/ttyS0. Whether that device exists is not checked here.
        std::string value = v ? v : "/dev/ttyS" + std::to_string(n);
        if (!add(variable, com_port_bases[n], com_port_irqs[n], value)) return false;
    }
    for (const std::string& name : names) {
        if (name.compare(0, sizeof uart_prefix - 1, uart_prefix) != 0) continue;
        std::string digits = name.substr(sizeof uart_prefix - 1);
        uint16_t base;
        // A UART takes eight consecutive addresses, so the base is a multiple of 8; the highest,
        // FFF8, ends exactly at FFFF. The name is checked before its value is looked up.
        if (!parse_hex_base(digits, base) || base % 8 != 0 || base < 0x100) {
            error = name + ": \"" + digits +
                    "\" is not a UART base address (hex, a multiple of 8, 100 to FFF8)";
            return false;
        }
        const char* v = setting_value(getenv, name.c_str());
        if (!v) continue;
        if (!add(name, base, custom_uart_default_irq, v)) return false;
    }
    // Ports set to none were kept only to find double settings.
    std::erase_if(out.uarts, [](const UartPortSetting& u) { return u.device.empty(); });

    const char* ps2 = setting_value(getenv, "ORVICAL_PS2");
    if (ps2) {
        bool present;
        std::string device;
        int irq;
        if (!parse_port_value("ORVICAL_PS2", ps2, false, present, device, irq, error)) return false;
        // The parser takes "loopback" for either kind of port, so the PS/2 port has to turn it
        // down here.
        if (present && device == "loopback") {
            error = "ORVICAL_PS2: expected a device path or none, not \"loopback\"";
            return false;
        }
        if (present) out.ps2_device = device;
    } else {
        // The default device is used only if it is there. A path the user named is taken without
        // this test.
        bool there = exists ? exists(ps2_default) : path_exists(ps2_default);
        if (there) out.ps2_device = ps2_default;
    }
    return true;
}

bool check_not_own_terminal(const Getenv& getenv, const SerialSettings& settings,
                            std::string& error,
                            const std::function<bool(const std::string&)>& own_terminal) {
    auto refuse = [&](const std::string& variable, const std::string& device) {
        // Only a device from a variable that is set can be refused; one that was filled in as a
        // default passes.
        if (!setting_value(getenv, variable.c_str())) return false;
        if (!(own_terminal ? own_terminal(device) : is_own_terminal(device))) return false;
        error = variable + ": " + device + " is this program's own terminal";
        return true;
    };
    for (const UartPortSetting& u : settings.uarts)
        if (!u.loopback() && refuse(u.variable, u.device)) return false;
    // True means that nothing was refused, while `refuse` itself returns true for a device it
    // turns down.
    return settings.ps2_device.empty() || !refuse(settings.ps2_variable, settings.ps2_device);
}

} // namespace host
