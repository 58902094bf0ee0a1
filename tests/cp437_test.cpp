// The code page 437 table, its reverse map and its UTF-8 forms.
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Codes such as 0x01, 0x18 and 0x7F are controls in ASCII but pictures on a PC screen, and the
// table must give the picture. The code point and the UTF-8 form are checked against separate
// literals, so an error in one cannot hide behind the other.
TEST(Cp437, GlyphsOfTheGraphicCodes) {
    struct Case {
        uint8_t code;
        char32_t cp;
        const char* utf8;
    };
    const Case cases[] = {
        {0x01, 0x263A, "\u263A"},                           // face
        {0x04, 0x2666, "\u2666"},                           // diamond
        {0x10, 0x25BA, "\u25BA"},                           // right triangle
        {0x11, 0x25C4, "\u25C4"},                           // left triangle
        {0x18, 0x2191, "\u2191"},                           // up arrow
        {0x19, 0x2193, "\u2193"},                           // down arrow
        {0x41, U'A', "A"},        {0x7F, 0x2302, "\u2302"}, // house
        {0x82, 0x00E9, "\u00E9"},                           // e acute
        {0xB0, 0x2591, "\u2591"},                           // light shade
        {0xB3, 0x2502, "\u2502"},                           // vertical line
        {0xC4, 0x2500, "\u2500"},                           // horizontal line
        {0xC9, 0x2554, "\u2554"},                           // double top left corner
        {0xCD, 0x2550, "\u2550"},                           // double horizontal
        {0xDB, 0x2588, "\u2588"},                           // full block
        {0xE1, 0x00DF, "\u00DF"},                           // sharp s
        {0xFE, 0x25A0, "\u25A0"},                           // black square
        {0xFF, 0x00A0, "\u00A0"},                           // no-break space
    };
    for (const Case& c : cases) {
        // Without the cast a uint8_t would be printed as a character, which is unreadable for the
        // control codes.
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(host::cp437_to_unicode(c.code), c.cp);
        EXPECT_EQ(std::string(host::cp437_glyph_utf8(c.code)), c.utf8);
    }
}

// The two functions differ here on purpose: the code point stays U+0000, since U+0020 belongs to
// code 0x20 and the reverse map needs distinct values, while the glyph is a space that can be
// printed.
TEST(Cp437, CodeZeroShowsAsBlank) {
    EXPECT_EQ(host::cp437_to_unicode(0), U'\0');
    EXPECT_EQ(host::cp437_glyph_utf8(0), " ");
}

TEST(Cp437, ReverseMapRoundTripsEveryCode) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        char32_t cp = host::cp437_to_unicode(static_cast<uint8_t>(code));
        // insert reports false for a code point already in the set. Two codes sharing one would
        // leave the reverse map able to return only one of them.
        EXPECT_TRUE(seen.insert(cp).second) << "code point used twice";
        EXPECT_EQ(host::unicode_to_cp437(cp), code);
        // Every glyph is one printable character: never a C0 or C1 control.
        std::string_view glyph = host::cp437_glyph_utf8(static_cast<uint8_t>(code));
        ASSERT_FALSE(glyph.empty());
        // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with
        // 0x20.
        unsigned char first = static_cast<unsigned char>(glyph[0]);
        EXPECT_TRUE(first >= 0x20 && first != 0x7F);
        // U+0080 to U+009F encode as C2 80 to C2 9F. The no-break space of code 0xFF is C2 A0 and
        // so just passes.
        EXPECT_FALSE(first == 0xC2 && glyph.size() == 2 &&
                     static_cast<unsigned char>(glyph[1]) < 0xA0);
    }
}

// -1 lies outside 0 to 255, so it cannot be confused with code 0. U+0080 is among the cases
// because a map that passed small values straight through would return 128 for it.
TEST(Cp437, CodePointsOutsideTheSetHaveNoCode) {
    for (char32_t cp : {char32_t{0x20AC}, char32_t{0x0100}, char32_t{0x1F600}, char32_t{0x0080}})
        EXPECT_EQ(host::unicode_to_cp437(cp), -1) << std::hex << static_cast<uint32_t>(cp);
}

// One case for each length from 1 to 4 bytes. The buffer gets no terminator, so the string is
// built from the returned length; a result of 0 means that nothing could be encoded.
TEST(Cp437, Utf8EncodingLengths) {
    struct Case {
        char32_t cp;
        const char* utf8;
    };
    const Case cases[] = {
        {U'A', "A"},
        {0x00E9, "\xC3\xA9"},
        {0x2554, "\xE2\x95\x94"},
        {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        char out[4];
        size_t n = host::utf8_encode(c.cp, out);
        EXPECT_EQ(std::string(out, n), c.utf8) << std::hex << static_cast<uint32_t>(c.cp);
    }
    char out[4];
    EXPECT_EQ(host::utf8_encode(0xD800, out), 0u); // a surrogate is no character
    // U+10FFFF is the last code point, so this is the first value past the end.
    EXPECT_EQ(host::utf8_encode(0x110000, out), 0u);
}

} // namespace
