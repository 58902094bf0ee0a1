// Console fonts: PSF 1 and 2, their Unicode tables mapped onto code page
// 437, damaged files refused with the reason, and the Debian VGA font.
#include "host/console_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "host/cp437.h"

namespace {

using host::ConsoleFont;

// The picture a fixture font gives code `code`: rows no two codes share.
uint8_t row_of(int code, int y) {
    // For a fixed row the XOR is one-to-one, so two codes differ in every row, and comparing
    // pictures tells exactly which code a glyph belongs to. Code 0x41 in row 1 gives 0x41 ^ 0x25 =
    // 0x64; the cast keeps the low byte where y * 37 passes 255.
    return static_cast<uint8_t>(code ^ (y * 37));
}

// utf8_encode writes no terminator and returns the length, so exactly n bytes are appended.
void put_utf8(std::vector<uint8_t>& out, char32_t cp) {
    char buf[4];
    size_t n = host::utf8_encode(cp, buf);
    out.insert(out.end(), buf, buf + n);
}

// A PSF 1 font of 256 8 x 16 glyphs that keeps them in reverse order
// (glyph g shows code 255 - g), with a table saying so.
std::vector<uint8_t> psf1_reversed(bool with_table) {
    // The four header bytes are the two magic bytes, the mode, in which 0x02 announces a Unicode
    // table, and the glyph height.
    std::vector<uint8_t> f = {0x36, 0x04, uint8_t(with_table ? 0x02 : 0x00), 16};
    for (int g = 0; g < 256; ++g)
        for (int y = 0; y < 16; ++y)
            f.push_back(row_of(with_table ? 255 - g : g, y));
    if (with_table) {
        // One entry per glyph, in glyph order: the code point as 16 bits, low byte first, then
        // 0xFFFF as the end mark. Glyph 190 shows code 65, so its entry is 41 00 FF FF.
        for (int g = 0; g < 256; ++g) {
            char32_t cp = host::cp437_to_unicode(uint8_t(255 - g));
            f.push_back(uint8_t(cp & 0xFF));
            f.push_back(uint8_t(cp >> 8));
            f.push_back(0xFF);
            f.push_back(0xFF);
        }
    }
    return f;
}

// PSF 2 header fields are 32 bits with the lowest byte first: 256 becomes 00 01 00 00.
void put32(std::vector<uint8_t>& f, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(v >> (8 * i)));
}

// A PSF 2 font of `count` glyphs of width x height, reversed as above, with
// a UTF-8 table in which glyph 0 also lists a sequence that starts with 'A'
// (a sequence is no single character, so 'A' must keep its own glyph).
std::vector<uint8_t> psf2_reversed(uint32_t count = 256, uint32_t width = 8, uint32_t height = 16) {
    std::vector<uint8_t> f = {0x72, 0xB5, 0x4A, 0x86};
    // Rows are padded to whole bytes: 8 pixels take 1 byte, 9 pixels take (9 + 7) / 8 = 2.
    uint32_t row_bytes = (width + 7) / 8;
    // The fields follow the magic in the order the format fixes: version, header size, flags (1
    // announces the Unicode table), glyph count, bytes per glyph, height, width. The 32 must equal
    // the bytes written up to the first glyph.
    put32(f, 0);
    put32(f, 32);
    put32(f, 1);
    put32(f, count);
    put32(f, height * row_bytes);
    put32(f, height);
    put32(f, width);
    // Here y counts bytes, not rows, so that a 9 x 16 font gets its full 32 bytes per glyph and is
    // refused for its width instead of for being cut short.
    for (uint32_t g = 0; g < count; ++g)
        for (uint32_t y = 0; y < height * row_bytes; ++y)
            f.push_back(row_of(255 - int(g), int(y)));
    for (uint32_t g = 0; g < count; ++g) {
        put_utf8(f, host::cp437_to_unicode(uint8_t(255 - g)));
        // 0xFE opens a sequence, here 'A' with a combining acute accent. A parser that took its
        // first character as an entry of its own could give 'A' the picture of glyph 0, which is
        // that of code 255.
        if (g == 0) {
            f.push_back(0xFE);
            put_utf8(f, U'A');
            put_utf8(f, 0x0301);
        }
        // 0xFF ends the glyph's entry; that byte does not occur in UTF-8, so it cannot be mistaken
        // for part of a character.
        f.push_back(0xFF);
    }
    return f;
}

// The parsed font is indexed by code, no longer by the glyph's place in the file, so a match in
// all 16 rows shows that the mapping was applied.
bool shows_its_own_picture(const ConsoleFont& font, int code) {
    for (int y = 0; y < 16; ++y)
        if (font.glyphs[code][y] != row_of(code, y)) return false;
    return true;
}

// The fonts with a table are stored in reverse, so a parser that ignored the table would show code
// 255 - c for code c. The font without one is stored in code order and must come through
// unchanged.
TEST(ConsoleFont, TablesMapGlyphsToTheirCodes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"PSF 1 with a table", psf1_reversed(true)},
        {"PSF 1 without a table: glyphs in code order", psf1_reversed(false)},
        {"PSF 2 with a UTF-8 table and a sequence", psf2_reversed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFont font;
        std::string error;
        ASSERT_TRUE(host::parse_console_font(c.bytes.data(), c.bytes.size(), font, error)) << error;
        for (int code = 0; code < 256; ++code)
            ASSERT_TRUE(shows_its_own_picture(font, code)) << "code " << code;
    }
}

TEST(ConsoleFont, DamagedOrUnfitFontsAreRefusedWithTheReason) {
    std::vector<uint8_t> psf1 = psf1_reversed(false);
    std::vector<uint8_t> cut = psf1;
    // The header and 255 glyphs, 4084 of the 4100 bytes: exactly the last glyph is missing.
    cut.resize(4 + 255 * 16);
    std::vector<uint8_t> tall = psf1;
    // Byte 3 is the glyph height. The data stays long enough for 256 glyphs of 14 rows, so the
    // height is the reason for the refusal.
    tall[3] = 14;
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    // Bytes 8 to 11 hold the header size, 32. Setting byte 10 makes it 0x00FF0020, far beyond the
    // end of the data.
    std::vector<uint8_t> psf2_header = psf2_reversed();
    psf2_header[10] = 0xFF; // a header larger than the file
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"not a font", text, "it is no PSF console font"},
        {"empty", {}, "it is no PSF console font"},
        {"cut short", cut, "it is cut short"},
        {"8 x 14", tall, "its glyphs are 8 x 14, not 8 x 16"},
        {"9 pixels wide", psf2_reversed(256, 9, 16), "its glyphs are 9 x 16, not 8 x 16"},
        {"128 glyphs", psf2_reversed(128), "it has 128 glyphs, fewer than 256"},
        {"header beyond the end", psf2_header, "its header is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFont font;
        std::string error;
        // For the empty case data() may be null with a size of 0, so the parser has to judge the
        // size before it looks at the magic.
        EXPECT_FALSE(host::parse_console_font(c.bytes.data(), c.bytes.size(), font, error));
        EXPECT_EQ(error, c.error);
    }
}

class FontFile : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the template must be a writable array, and dir is
        // copied from it afterwards.
        char dir_template[] = "/tmp/orvical-font-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so each file a test creates there has to be
        // listed in files; write() sees to that.
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes, bool gzip) {
        std::string path = dir + "/" + name;
        files.push_back(path);
        if (gzip) {
            gzFile f = gzopen(path.c_str(), "wb");
            gzwrite(f, bytes.data(), unsigned(bytes.size()));
            gzclose(f);
        } else {
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
    std::string dir;
    std::vector<std::string> files;
};

TEST_F(FontFile, ReadPlainOrCompressedAndNamedInErrors) {
    for (bool gzip : {true, false}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        ConsoleFont font;
        std::string error;
        ASSERT_TRUE(host::load_console_font(
            write(gzip ? "f.psf.gz" : "f.psf", psf1_reversed(true), gzip), font, error))
            << error;
        EXPECT_TRUE(shows_its_own_picture(font, 'A'));
    }
    ConsoleFont font;
    std::string error;
    std::string junk = write("junk.psf", {'x', 'y', 'z', 'z'}, false);
    EXPECT_FALSE(host::load_console_font(junk, font, error));
    EXPECT_EQ(error, "The console font " + junk + " cannot be used: it is no PSF console font.");
    EXPECT_FALSE(host::load_console_font(dir + "/none.psf.gz", font, error));
    EXPECT_EQ(error, "The console font " + dir +
                         "/none.psf.gz cannot be read: No such file or directory.");
    // 2 MiB of one repeated byte compress to a few kilobytes, so this refusal shows that the limit
    // applies to the unpacked size, not to the size on disk.
    std::vector<uint8_t> huge(2 << 20, 0x36);
    EXPECT_FALSE(host::load_console_font(write("huge.psf.gz", huge, true), font, error));
    EXPECT_NE(error.find("is larger than 1 MiB"), std::string::npos) << error;
}

// The font the SDL display draws with (console-data, in tools/deps.sh).
TEST(ConsoleFont, DebianVgaFontInCodePage437) {
    ConsoleFont font;
    std::string error;
    ASSERT_TRUE(host::load_console_font(host::default_console_font_path, font, error)) << error;
    // Counts the lit pixels of a glyph; 8 * 16 = 128 is the most there can be, which the full
    // block must reach.
    auto lit = [&](uint8_t code) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                n += font.pixel(code, x, y);
        return n;
    };
    EXPECT_EQ(lit(' '), 0);
    EXPECT_EQ(lit(0xDB), 8 * 16) << "full block";
    EXPECT_EQ(font.glyphs[0xDC][0], 0) << "lower half block";
    EXPECT_EQ(font.glyphs[0xDC][15], 0xFF) << "lower half block";
    EXPECT_GT(lit('A'), 10);
    // Box drawing: the single vertical line runs through every row.
    for (int y = 0; y < 16; ++y)
        EXPECT_NE(font.glyphs[0xB3][y], 0) << "row " << y;
    EXPECT_NE(font.glyphs['A'], font.glyphs['B']);
}

} // namespace
