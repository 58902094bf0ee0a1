// Code page 437, the PC's own character set, and its Unicode equivalents.
//
// One table of 256 code points is the truth; the reverse map and the UTF-8
// forms are derived from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

// The Unicode code point of every CP437 code. Codes 1-31 and 0x7F are the
// PC's graphic symbols (smileys, card suits, arrows, the house), not control
// characters; code 0 is U+0000 (shown blank).
char32_t cp437_to_unicode(uint8_t code);

// The CP437 code of `cp`, or -1 when the character set has no such glyph.
int unicode_to_cp437(char32_t cp);

// The UTF-8 form to show `code` on a terminal: always one printable
// character, so code 0 comes out as a space.
std::string_view cp437_glyph_utf8(uint8_t code);

// Writes the UTF-8 form of `cp` (at most 4 bytes) into `out`; returns the
// number of bytes, 0 for a value that is no code point.
size_t utf8_encode(char32_t cp, char out[4]);

} // namespace host
