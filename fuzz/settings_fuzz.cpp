// The ORVICAL_* settings on any environment. The input's first byte says
// whether standard input and output are terminals (bits 0 and 1) and
// whether the default PS/2 device exists (bit 2); the rest is the
// environment, one NAME=VALUE per line. A name that is neither HOME,
// XDG_DATA_HOME nor already an ORVICAL_ one gets the ORVICAL_ prefix, so
// that "COM2=/dev/ttyUSB0" is ORVICAL_COM2. A later line for the same name
// replaces the earlier one, as in an environment. Whatever the values:
// - a setting that is refused leaves the result alone and the message
//   names an ORVICAL_ variable;
// - an accepted one keeps to what the variables asked for and to the
//   defaults where they are unset: a script means the headless display,
//   the terminal display needs both terminals, headless means the virtual
//   clock unless ORVICAL_CLOCK says otherwise, drive C lies under
//   XDG_DATA_HOME or HOME;
// - every UART has its own base, an IRQ from 2 to 15 and a device path or
//   the echo plug; a COM port left unset is on its usual tty and IRQ; the
//   PS/2 device is a path, the default one only when it exists.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/serial_settings.h"
#include "host/settings.h"

namespace {

[[noreturn]] void failed(const char* condition, int line) {
    std::fprintf(stderr, "settings_fuzz.cpp:%d: %s does not hold\n", line, condition);
    std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : failed(#condition, __LINE__))

constexpr std::string_view prefix = "ORVICAL_";
constexpr char ps2_default[] = "/dev/serio_raw0";

bool starts_with(std::string_view s, std::string_view start) {
    return s.substr(0, start.size()) == start;
}

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

struct Environment {
    std::map<std::string, std::string> values;
    std::vector<std::string> names; // in order of first appearance

    // The value as getenv gives it: unset, or possibly empty.
    const char* get(const char* name) const {
        auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    }
    // The value as the readers see it: empty counts as unset.
    const char* set(const std::string& name) const {
        const char* v = get(name.c_str());
        return v && v[0] ? v : nullptr;
    }
};

Environment parse_environment(std::string_view text) {
    Environment env;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Neither names nor values of an environment hold a NUL.
        line = line.substr(0, line.find('\0'));
        const size_t eq = line.find('=');
        std::string name(line.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1));
        if (name != "HOME" && name != "XDG_DATA_HOME" && !starts_with(name, prefix))
            name = std::string(prefix) + name;
        if (env.values.find(name) == env.values.end()) env.names.push_back(name);
        env.values[name] = value;
    }
    return env;
}

void check_settings(const Environment& env, bool stdin_tty, bool stdout_tty) {
    const host::Getenv getenv = [&env](const char* name) { return env.get(name); };
    host::Settings out;
    out.script_path = "untouched";
    std::string error;
    if (!host::read_settings(getenv, stdin_tty, stdout_tty, out, error)) {
        CHECK(starts_with(error, prefix) && error.find(": ") != std::string::npos);
        CHECK(out.script_path == "untouched");
        return;
    }
    CHECK(error.empty());
    const char* script = env.set("ORVICAL_SCRIPT");
    CHECK(out.script_path == (script ? script : ""));
    if (script) CHECK(out.display == host::DisplayKind::headless);
    if (out.display == host::DisplayKind::terminal) CHECK(stdin_tty && stdout_tty);
    if (const char* display = env.set("ORVICAL_DISPLAY")) {
        const char* shown = out.display == host::DisplayKind::terminal ? "terminal"
                            : out.display == host::DisplayKind::sdl    ? "sdl"
                                                                       : "headless";
        CHECK(std::strcmp(display, shown) == 0);
    }
    if (out.display == host::DisplayKind::sdl) CHECK(!script);
    if (const char* sdl = env.set("ORVICAL_SDL"))
        CHECK(std::strcmp(sdl, out.sdl_fullscreen ? "fullscreen" : "window") == 0);
    else
        CHECK(!out.sdl_fullscreen);
    const char* clock = env.set("ORVICAL_CLOCK");
    CHECK(out.clock_chosen == (clock != nullptr));
    if (clock)
        CHECK(std::strcmp(clock, out.virtual_clock ? "virtual" : "real") == 0);
    else
        CHECK(out.virtual_clock == (out.display == host::DisplayKind::headless));
    if (const char* drive = env.set("ORVICAL_DRIVE_C")) {
        CHECK(out.drive_c == drive);
    } else {
        const char* data_home = env.set("XDG_DATA_HOME");
        const char* home = env.set("HOME");
        const std::string under = data_home && data_home[0] == '/' ? data_home : home ? home : "";
        CHECK(!under.empty() && starts_with(out.drive_c, under));
        CHECK(ends_with(out.drive_c, "/orvical/drive_c"));
    }
}

void check_serial_settings(const Environment& env, bool ps2_exists) {
    const host::Getenv getenv = [&env](const char* name) { return env.get(name); };
    host::SerialSettings out;
    std::string error;
    const bool ok = host::read_serial_settings(getenv, env.names, out, error,
                                               [ps2_exists](const std::string& path) {
                                                   CHECK(path == ps2_default);
                                                   return ps2_exists;
                                               });
    if (!ok) {
        CHECK(starts_with(error, prefix) && error.find(": ") != std::string::npos);
        return;
    }
    CHECK(error.empty());
    std::set<uint16_t> bases;
    for (const host::UartPortSetting& u : out.uarts) {
        CHECK(bases.insert(u.base).second);
        CHECK(u.irq >= 2 && u.irq <= 15);
        CHECK(u.loopback() || (!u.device.empty() && u.device[0] == '/'));
        CHECK(u.device.find(',') == std::string::npos);
        CHECK(starts_with(u.variable, "ORVICAL_COM") || starts_with(u.variable, "ORVICAL_UART_"));
        if (const char* v = env.set(u.variable)) CHECK(starts_with(v, u.device));
    }
    for (int n = 0; n < 8; ++n) {
        const std::string variable = "ORVICAL_COM" + std::to_string(n + 1);
        const host::UartPortSetting* port = nullptr;
        for (const host::UartPortSetting& u : out.uarts)
            if (u.variable == variable) port = &u;
        const char* value = env.set(variable);
        if (value && starts_with(value, "none")) {
            CHECK(port == nullptr);
            continue;
        }
        CHECK(port != nullptr && port->base == host::com_port_bases[n]);
        if (!value) {
            CHECK(port->device == "/dev/ttyS" + std::to_string(n));
            CHECK(port->irq == host::com_port_irqs[n]);
        }
    }
    if (env.set("ORVICAL_PS2"))
        CHECK(out.ps2_device.empty() || out.ps2_device[0] == '/');
    else
        CHECK(out.ps2_device == (ps2_exists ? ps2_default : ""));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const Environment env =
        parse_environment(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    check_settings(env, flags & 1, flags & 2);
    check_serial_settings(env, flags & 4);
    return 0;
}
