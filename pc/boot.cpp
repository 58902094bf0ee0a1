#include "pc/boot.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "host/headless.h"
#include "host/script.h"
#include "host/settings.h"
#include "host/terminal.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr int bad_setting_status = 2;

int setting_error(const std::string& message) {
    std::fprintf(stderr, "orvical: %s\n", message.c_str());
    return bad_setting_status;
}

} // namespace

int boot(int argc, char** argv, ProgramMain program_main) {
    host::Getenv getenv = [](const char* name) { return std::getenv(name); };
    host::Settings settings;
    std::string error;
    if (!host::read_settings(getenv, isatty(0), isatty(1), settings, error)) return setting_error(error);

    MachineConfig config;
    config.drive_c = settings.drive_c;
    if (settings.virtual_clock)
        config.clock = std::make_shared<host::VirtualClock>();
    else
        config.clock = std::make_shared<host::RealClock>();

    if (settings.display == host::DisplayKind::terminal) {
        if (!isatty(0) || !isatty(1))
            return setting_error("ORVICAL_DISPLAY: terminal needs standard input and output on a terminal");
        config.display = std::make_shared<host::TerminalDisplay>();
    } else if (!settings.script_path.empty()) {
        std::ifstream file(settings.script_path);
        if (!file) return setting_error("ORVICAL_SCRIPT: cannot read " + settings.script_path);
        std::stringstream text;
        text << file.rdbuf();
        host::Script script;
        if (!host::parse_script(text.str(), script, error))
            return setting_error("ORVICAL_SCRIPT: " + settings.script_path + ": " + error);
        config.display = std::make_shared<host::HeadlessDisplay>(std::move(script), std::cerr);
    } else if (!isatty(0)) {
        // Piped keys; on the virtual clock they are all taken in before the
        // program looks, as if typed ahead.
        config.display = std::make_shared<host::HeadlessDisplay>(0, settings.virtual_clock);
    } else {
        config.display = std::make_shared<host::HeadlessDisplay>();
    }

    Machine machine(config);
    return run_program(machine, program_main, argc, argv);
}

} // namespace pc
