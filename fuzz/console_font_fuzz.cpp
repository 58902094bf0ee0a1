// Console font files, as host/console_font reads them at run time: any bytes
// are a PSF 1 or 2 font or refused with a reason. A font that is taken has
// at least 256 glyphs of a size within bounds, all inside the bytes kept, so
// that every glyph pixel can be read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/console_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    host::ConsoleFont font;
    std::string error;
    if (!host::parse_console_font(bytes, font, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (font.glyph_count < 256 || font.width < 1 || font.width > 32 || font.height < 1 ||
        font.bytes_per_row != (font.width + 7) / 8 ||
        font.glyphs.size() !=
            size_t(font.glyph_count) * size_t(font.height) * size_t(font.bytes_per_row))
        std::abort();
    int ink = 0;
    for (int code : {0, 255, font.glyph_count - 1})
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.width; ++x)
                ink += font.ink(code, x, y);
    return ink < 0;
}
