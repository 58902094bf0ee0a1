// The ORVICAL_SIM text: any input either parses into controllers that can
// be built, or fails with a message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/config.h"
#include "sim/controller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<sim::ControllerConfig> configs;
    std::string error;
    if (!sim::parse_config(text, configs, error)) {
        if (error.empty() || !configs.empty()) __builtin_trap();
        return 0;
    }
    for (const sim::ControllerConfig& c : configs) {
        if (sim::describe(c).empty()) __builtin_trap();
        sim::Controller controller(c);
        if (controller.line_settings(0).frame_us() == 0) __builtin_trap();
    }
    return 0;
}
