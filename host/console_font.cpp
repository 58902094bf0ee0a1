#include "host/console_font.h"

#include <zlib.h>

namespace host {

namespace {

constexpr size_t max_font_bytes = size_t{4} << 20;

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

} // namespace

bool parse_console_font(const std::vector<uint8_t>& bytes, ConsoleFont& font, std::string& error) {
    font = ConsoleFont{};
    size_t offset = 0;
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        // PSF 1: magic, mode (bit 0: 512 glyphs), bytes per glyph; 8 wide.
        font.glyph_count = (bytes[2] & 0x01) ? 512 : 256;
        font.height = bytes[3];
        font.width = 8;
        offset = 4;
    } else if (bytes.size() >= 32 && le32(bytes, 0) == 0x864AB572u) {
        // PSF 2: magic, version, header size, flags, length, glyph size,
        // height, width.
        offset = le32(bytes, 8);
        font.glyph_count = int(std::min<uint32_t>(le32(bytes, 16), 65536));
        font.height = int(std::min<uint32_t>(le32(bytes, 24), 255));
        font.width = int(std::min<uint32_t>(le32(bytes, 28), 255));
        if (le32(bytes, 20) != uint32_t((font.width + 7) / 8 * font.height)) {
            error = "glyph size does not match the glyph's width and height";
            return false;
        }
    } else {
        error = "not a PSF console font";
        return false;
    }
    if (font.width < 1 || font.width > 32 || font.height < 1 || font.glyph_count < 256) {
        error = "unusable glyph size or count";
        return false;
    }
    font.bytes_per_row = (font.width + 7) / 8;
    const size_t glyph_bytes = size_t(font.bytes_per_row) * size_t(font.height);
    const size_t need = glyph_bytes * size_t(font.glyph_count);
    if (offset > bytes.size() || bytes.size() - offset < need) {
        error = "the file ends inside its glyphs";
        return false;
    }
    font.glyphs.assign(bytes.begin() + long(offset), bytes.begin() + long(offset + need));
    return true;
}

bool load_console_font(const std::string& path, ConsoleFont& font, std::string& error) {
    // gzread reads a file that is not compressed as it is.
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot be opened";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[8192];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > max_font_bytes) break;
    }
    const bool failed = n < 0;
    gzclose(file);
    if (failed || bytes.size() > max_font_bytes) {
        error = path + (failed ? ": cannot be read" : ": too large for a console font");
        return false;
    }
    std::string why;
    if (!parse_console_font(bytes, font, why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

} // namespace host
