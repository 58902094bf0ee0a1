/*
 * Turns a PSF font file into 256 bitmaps ordered by code page 437 code. The loader reads the file
 * through zlib into one bounded buffer and hands it to the parser, which checks the header, has a
 * table reader map code points to glyph indexes if the font has a table, and then copies one glyph
 * per code. Glyphs are written only after the parser's last check, so a refused font leaves the
 * caller's `font` as it was.
 */
#include "host/console_font.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>
#include <zlib.h>

#include "host/cp437.h"

namespace host {

namespace {

// The read buffer is one byte longer, so a file of exactly this size passes and a larger one is
// noticed.
constexpr size_t max_font_bytes = 1 << 20;

constexpr uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr uint8_t psf1_mode_512 = 0x01;
constexpr uint8_t psf1_mode_has_table = 0x02;
constexpr uint8_t psf1_mode_has_sequences = 0x04;
constexpr uint16_t psf1_separator = 0xFFFF;
constexpr uint16_t psf1_sequence = 0xFFFE;

constexpr uint8_t psf2_magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t psf2_has_table = 0x01;
constexpr uint8_t psf2_separator = 0xFF;
constexpr uint8_t psf2_sequence = 0xFE;

// Built byte by byte, so `p` needs no alignment and the host's byte order does not matter.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The code points each glyph stands for, in the order the table lists them
// (character sequences left out: a cell shows one character).
using GlyphOf = std::unordered_map<char32_t, size_t>;

void note(GlyphOf& glyph_of, char32_t cp, size_t glyph) {
    glyph_of.emplace(cp, glyph); // the first glyph listed for a character wins
}

// Counting separators tells which glyph an entry belongs to: 0x0041 0xFFFF 0x0042 maps U+0041 to
// glyph 0 and U+0042 to glyph 1.
void read_psf1_table(const uint8_t* p, size_t size, size_t glyphs, GlyphOf& glyph_of) {
    size_t glyph = 0;
    bool in_sequence = false;
    // An odd last byte is ignored, and stopping at `glyphs` keeps every stored index inside the
    // bitmaps.
    for (size_t at = 0; at + 1 < size && glyph < glyphs; at += 2) {
        uint16_t v = uint16_t(p[at] | p[at + 1] << 8);
        if (v == psf1_separator) {
            ++glyph;
            in_sequence = false;
        } else if (v == psf1_sequence) {
            in_sequence = true;
        } else if (!in_sequence) {
            note(glyph_of, v, glyph);
        }
    }
}

// One UTF-8 character at p[at]; its length, 0 when the bytes are none.
size_t utf8_char(const uint8_t* p, size_t size, size_t at, char32_t& cp) {
    uint8_t lead = p[at];
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    // Callers keep `at` below `size`, so the subtraction cannot wrap; a character cut off by the
    // end counts as none.
    if (length == 0 || length > size - at) return 0;
    // The mask keeps the lead byte's payload bits: for C3 A9 it is 0x1F, giving 3, and the loop
    // then makes 3 << 6 | 0x29 = 0xE9.
    cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[at + i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[at + i] & 0x3F);
    }
    return length;
}

void read_psf2_table(const uint8_t* p, size_t size, size_t glyphs, GlyphOf& glyph_of) {
    size_t glyph = 0;
    bool in_sequence = false;
    for (size_t at = 0; at < size && glyph < glyphs;) {
        // Neither mark can occur in UTF-8, so both are tested before decoding.
        if (p[at] == psf2_separator) {
            ++glyph;
            in_sequence = false;
            ++at;
        } else if (p[at] == psf2_sequence) {
            in_sequence = true;
            ++at;
        } else {
            char32_t cp = 0;
            size_t n = utf8_char(p, size, at, cp);
            // Stepping one byte only keeps a separator right after a broken character from being
            // swallowed, which would shift all later glyphs.
            if (n == 0) {
                ++at; // not UTF-8: skipped
                continue;
            }
            if (!in_sequence) note(glyph_of, cp, glyph);
            at += n;
        }
    }
}

} // namespace

bool parse_console_font(const uint8_t* data, size_t size, ConsoleFont& font, std::string& error) {
    size_t glyphs = 0, glyph_bytes = 0, first_glyph = 0;
    bool has_table = false, psf2 = false;
    if (size >= 4 && std::memcmp(data, psf1_magic, 2) == 0) {
        uint8_t mode = data[2];
        glyphs = mode & psf1_mode_512 ? 512 : 256;
        glyph_bytes = data[3];
        first_glyph = 4;
        has_table = mode & (psf1_mode_has_table | psf1_mode_has_sequences);
        if (glyph_bytes != ConsoleFont::height) {
            error = "its glyphs are 8 x " + std::to_string(glyph_bytes) + ", not 8 x 16";
            return false;
        }
    } else if (size >= 32 && std::memcmp(data, psf2_magic, 4) == 0) {
        psf2 = true;
        uint32_t header = le32(data + 8), flags = le32(data + 12), count = le32(data + 16);
        uint32_t bytes = le32(data + 20), height = le32(data + 24), width = le32(data + 28);
        // A row of 8 pixels is one byte, so the bytes per glyph must equal the height.
        if (width != ConsoleFont::width || height != ConsoleFont::height || bytes != height) {
            error = "its glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
                    ", not 8 x 16";
            return false;
        }
        // The bitmaps start where the header says it ends; an offset beyond `size` would make the
        // subtraction below wrap.
        if (header < 32 || header > size) {
            error = "its header is damaged";
            return false;
        }
        glyphs = count;
        glyph_bytes = bytes;
        first_glyph = header;
        has_table = flags & psf2_has_table;
    } else {
        error = "it is no PSF console font";
        return false;
    }
    // Codes without a table entry use their own index, so glyphs 0 to 255 must exist.
    if (glyphs < 256) {
        error = "it has " + std::to_string(glyphs) + " glyphs, fewer than 256";
        return false;
    }
    // Dividing avoids an overflow from a huge count in the file. A PSF1 font of 256 glyphs needs 4
    // + 4096 bytes; with 4099 the quotient is 255 and it is refused.
    if ((size - first_glyph) / glyph_bytes < glyphs) {
        error = "it is cut short";
        return false;
    }
    const uint8_t* bitmaps = data + first_glyph;
    GlyphOf glyph_of;
    if (has_table) {
        size_t table = first_glyph + glyphs * glyph_bytes;
        if (psf2)
            read_psf2_table(data + table, size - table, glyphs, glyph_of);
        else
            read_psf1_table(data + table, size - table, glyphs, glyph_of);
    }
    for (int code = 0; code < 256; ++code) {
        size_t glyph = static_cast<size_t>(code);
        auto found = glyph_of.find(cp437_to_unicode(static_cast<uint8_t>(code)));
        if (found != glyph_of.end()) glyph = found->second;
        std::memcpy(font.glyphs[code].data(), bitmaps + glyph * glyph_bytes, ConsoleFont::height);
    }
    return true;
}

bool load_console_font(const std::string& path, ConsoleFont& font, std::string& error) {
    // gzread reads an uncompressed file as it is.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        // Saved first, since building the message may change errno.
        int e = errno;
        error = "The console font " + path +
                " cannot be read: " + (e != 0 ? std::strerror(e) : "out of memory") + ".";
        if (path == default_console_font_path && e == ENOENT)
            error += " It comes with the Debian package console-data.";
        return false;
    }
    std::vector<uint8_t> bytes(max_font_bytes + 1);
    size_t got = 0;
    int n = 0;
    // gzread may give less than asked for; the loop ends at end of file, on an error or with the
    // buffer full.
    while (got < bytes.size() &&
           (n = gzread(file, bytes.data() + got, static_cast<unsigned>(bytes.size() - got))) > 0)
        got += static_cast<size_t>(n);
    int gz_error = 0;
    // The text belongs to `file`, so it is copied before gzclose frees it.
    std::string gz_message = n < 0 ? gzerror(file, &gz_error) : "";
    gzclose(file);
    if (n < 0) {
        error = "The console font " + path + " cannot be read: " + gz_message + ".";
        return false;
    }
    if (got > max_font_bytes) {
        error = "The console font " + path + " is larger than 1 MiB.";
        return false;
    }
    // The parser gives a bare clause, such as "it is cut short", which is set into a full sentence
    // here.
    std::string why;
    if (!parse_console_font(bytes.data(), got, font, why)) {
        error = "The console font " + path + " cannot be used: " + why + ".";
        return false;
    }
    return true;
}

} // namespace host
