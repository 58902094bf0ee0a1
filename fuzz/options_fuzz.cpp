// Switch parsing on arbitrary arguments: the input is split at NUL bytes
// into up to 16 arguments. Each run gets a fresh machine, so that the key
// waits of the help screen and the summary are answered as in a run with
// no input left; every machine runs on the same megabyte, since allocating
// one costs more than parsing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "host/clock.h"
#include "pc/machine.h"

namespace {

void no_help() {}

const auto memory = std::make_shared<pc::Memory>();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t max_args = 16;
    std::vector<std::string> args{"ORVICAL"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < max_args; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty() && args.size() < max_args) args.push_back(current);

    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());

    pc::MachineConfig cfg;
    cfg.clock = std::make_shared<host::VirtualClock>();
    cfg.output = std::make_shared<host::CapturedOutput>();
    cfg.memory = memory;
    pc::Machine machine(cfg);
    port_config = PortConfig{};

    // Alternate between the real help screen and none, by the first byte.
    HelpPrinter help = (size > 0 && (data[0] & 1)) ? print_help : no_help;
    int result = parse_command_line(static_cast<int>(argv.size()), argv.data(), help);

    // Whatever the switches, the port ends up complete and in range.
    if (size > 0 && args.size() > 1) {
        bool complete = port_config.baud_div10 != 0 && port_config.base != 0 &&
                        port_config.irq >= 2 && port_config.irq <= 15 &&
                        (port_config.line_control & 3) >= 2;
        if (!complete) __builtin_trap();
    }
    if (result != 0 && result != 1) __builtin_trap();
    return 0;
}
