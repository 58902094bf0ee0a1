#include "pc/boot.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/device_file.h"
#include "host/headless.h"
#include "host/install_paths.h"
#include "host/script.h"
#include "host/sdl_display.h"
#include "host/serial_settings.h"
#include "host/settings.h"
#include "host/std_descriptors.h"
#include "host/terminal.h"
#include "host/trace.h"
#include "pc/machine.h"
#include "pc/serial_ports.h"
#include "pc/sim_attach.h"
#include "sim/config.h"

namespace pc {

namespace {

constexpr int bad_setting_status = 2;

int setting_error(const std::string& message) {
    std::fprintf(stderr, "orvical: %s\n", message.c_str());
    return bad_setting_status;
}

} // namespace

int boot(int argc, char** argv, ProgramMain program_main) {
    host::ensure_standard_descriptors();
    const bool stdin_terminal = host::is_terminal(0);
    const bool stdout_terminal = host::is_terminal(1);
    host::Getenv getenv = [](const char* name) { return std::getenv(name); };
    host::Settings settings;
    std::string error;
    if (!host::read_settings(getenv, stdin_terminal, stdout_terminal, settings, error))
        return setting_error(error);

    // Serial settings are checked before the display takes the terminal.
    host::SerialSettings serial;
    if (!host::read_serial_settings(getenv, host::environment_names(), serial, error) ||
        !host::check_not_own_terminal(getenv, serial, error))
        return setting_error(error);

    MachineConfig config;
    config.drive_c = settings.drive_c;
    config.font_dirs = host::data_directories();

    std::vector<sim::ControllerConfig> simulated;
    // Simulated controllers only where the setting asks for them: an installed
    // program looks for real hardware.
    const char* sim_text = host::setting_value(getenv, "ORVICAL_SIM");
    if (sim_text && std::string(sim_text) != "none" &&
        !sim::parse_config(sim_text, simulated, error))
        return setting_error(std::string("ORVICAL_SIM: ") + error);

    // The virtual clock is the headless display's default, but a device on a
    // port answers in real time and never waits for it: a headless run with
    // one (an unattended /F from a script) keeps real time unless
    // ORVICAL_CLOCK says otherwise.
    bool virtual_clock = settings.virtual_clock;
    if (virtual_clock && !settings.clock_chosen) {
        auto simulated_at = [&](uint16_t base) {
            for (const sim::ControllerConfig& c : simulated)
                if ((c.port.kind == sim::PortKind::ps2 ? 0x60 : c.port.base) == base) return true;
            return false;
        };
        for (const host::UartPortSetting& u : serial.uarts)
            if (!u.loopback() && !simulated_at(u.base) && host::device_usable(u.device))
                virtual_clock = false;
        if (!serial.ps2_device.empty() && !simulated_at(0x60) &&
            host::device_usable(serial.ps2_device))
            virtual_clock = false;
    }
    if (virtual_clock)
        config.clock = std::make_shared<host::VirtualClock>();
    else
        config.clock = std::make_shared<host::RealClock>();

    if (settings.display == host::DisplayKind::terminal) {
        if (!stdin_terminal || !stdout_terminal)
            return setting_error(
                "ORVICAL_DISPLAY: terminal needs standard input and output on a terminal");
        config.display = std::make_shared<host::TerminalDisplay>();
    } else if (settings.display == host::DisplayKind::sdl) {
        host::SdlDisplay::Options sdl;
        sdl.fullscreen = settings.sdl_fullscreen;
        config.display = std::make_shared<host::SdlDisplay>(sdl);
    } else if (!settings.script_path.empty()) {
        // A script on standard input ("-") takes all of it: the keys then
        // come from the script alone.
        std::string text;
        if (!host::read_script_file(settings.script_path, text, error))
            return setting_error("ORVICAL_SCRIPT: " + error);
        host::Script script;
        if (!host::parse_script(text, script, error))
            return setting_error(
                "ORVICAL_SCRIPT: " + host::script_source_name(settings.script_path) + ": " + error);
        config.display = std::make_shared<host::HeadlessDisplay>(std::move(script), std::cerr);
    } else if (!stdin_terminal) {
        // Piped keys; on the virtual clock they are all taken in before the
        // program looks, as if typed ahead.
        config.display = std::make_shared<host::HeadlessDisplay>(0, virtual_clock);
    } else {
        config.display = std::make_shared<host::HeadlessDisplay>();
    }

    // The line trace, when asked for, from the first byte to the end.
    std::unique_ptr<host::LineTrace> trace;
    if (const char* trace_path = host::setting_value(getenv, "ORVICAL_TRACE")) {
        trace = host::LineTrace::open(trace_path, error);
        if (!trace) return setting_error("ORVICAL_TRACE: " + error);
    }

    Machine machine(config);
    SerialPorts ports(machine);
    ports.set_trace(trace.get());
    std::unique_ptr<SimulatedControllers> sims =
        attach_simulated_controllers(machine, ports, simulated, error);
    if (!sims) return setting_error("ORVICAL_SIM: " + error);
    // A simulated controller takes the place of the host device at its port.
    for (const host::UartPortSetting& u : serial.uarts)
        if (!sims->occupies(u.base)) ports.add_host_uart(u);
    if (!serial.ps2_device.empty() && !sims->occupies(0x60))
        ports.add_host_ps2(serial.ps2_device, serial.ps2_variable);

    // A device that is there but may not be opened is the one failure a user
    // can always fix: it is said on every run. The rest only with "//".
    for (const std::string& line : ports.permission_problems())
        std::fprintf(stderr, "orvical: %s\n", line.c_str());
    // Ports that could not be set up are absent; with the diagnostics switch
    // the user hears why.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "//")
            for (const std::string& line : ports.diagnostics())
                std::fprintf(stderr, "orvical: %s\n", line.c_str());

    return run_program(machine, program_main, argc, argv);
}

} // namespace pc
