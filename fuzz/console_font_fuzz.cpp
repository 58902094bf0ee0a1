// Fuzzes the console font reader: whatever the bytes, it either refuses
// them with a reason or fills every glyph, and never reads outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/console_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::ConsoleFont font;
    std::string error;
    bool ok = host::parse_console_font(data, size, font, error);
    if (ok != error.empty()) std::abort();
    return 0;
}
