// The keyboard table: the key words of characters, key names, Alt and Ctrl.
#include "host/bios_keys.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using host::bios_key_for_char;
using host::bios_key_for_name;
using host::bios_scan_code;
namespace key = host::bios_key;

TEST(BiosKeys, CharactersTypedOnTheirOwn) {
    struct Case {
        uint8_t c;
        uint16_t key;
    };
    const Case cases[] = {
        // letters keep their scan code in both cases
        {'a', 0x1E61},
        {'Z', 0x2C5A},
        {'q', 0x1071},
        // digits and shifted punctuation share their key
        {'1', 0x0231},
        {'!', 0x0221},
        {'0', 0x0B30},
        {')', 0x0B29},
        {'-', 0x0C2D},
        {'_', 0x0C5F},
        {'=', 0x0D3D},
        {'+', 0x0D2B},
        // space and symbols
        {' ', 0x3920},
        {'~', 0x297E},
        {'/', 0x352F},
        {'?', 0x353F},
        {';', 0x273B},
        {'\'', 0x2827},
        {'\\', 0x2B5C},
        // control codes that are keys of their own
        {'\r', key::enter},
        {'\n', key::enter},
        {0x1B, key::escape},
        {0x08, key::backspace},
        {0x7F, key::backspace},
        {'\t', key::tab},
        // the other control codes: Ctrl with a letter or another key
        {0x01, 0x1E01},
        {0x03, 0x2E03},
        {0x18, 0x2D18},
        {0x1A, 0x2C1A},
        {0x00, 0x0300},
        {0x1C, 0x2B1C},
        {0x1D, 0x1B1D},
        {0x1E, 0x071E},
        {0x1F, 0x0C1F},
        // no key types these
        {0x80, 0},
        {0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.c));
        EXPECT_EQ(bios_key_for_char(c.c), c.key);
    }
}

// Every printable character maps to a key with its own character code and a
// scan code; a table slip would give 0 or a foreign character.
TEST(BiosKeys, EveryPrintableCharacterHasAScanCode) {
    for (int c = 0x20; c < 0x7F; ++c) {
        SCOPED_TRACE(static_cast<char>(c));
        uint16_t k = bios_key_for_char(static_cast<uint8_t>(c));
        EXPECT_EQ(k & 0xFF, c);
        EXPECT_NE(k >> 8, 0);
    }
}

// The scan codes run along the rows of the keyboard, shifted and unshifted
// alike; a character put on the wrong key breaks the run.
TEST(BiosKeys, ScanCodesFollowTheKeyboardRows) {
    struct Row {
        std::string_view plain;
        std::string_view shifted;
        uint8_t first_scan;
    };
    const Row rows[] = {
        {"1234567890-=", "!@#$%^&*()_+", 0x02},
        {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
        {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
        {" ", " ", 0x39},
    };
    for (const Row& r : rows) {
        for (size_t i = 0; i < r.plain.size(); ++i) {
            SCOPED_TRACE(testing::Message() << r.plain[i] << " " << r.shifted[i]);
            EXPECT_EQ(bios_scan_code(r.plain[i]), r.first_scan + i);
            EXPECT_EQ(bios_scan_code(r.shifted[i]), r.first_scan + i);
        }
    }
    EXPECT_EQ(bios_scan_code('\t'), 0);
    EXPECT_EQ(bios_scan_code('\x7F'), 0);
}

TEST(BiosKeys, KeyNames) {
    struct Case {
        std::string_view name;
        uint16_t key;
    };
    const Case cases[] = {
        {"Esc", 0x011B},
        {"enter", 0x1C0D},
        {"Tab", 0x0F09},
        {"Backspace", 0x0E08},
        {"SPACE", 0x3920},
        {"Up", 0x4800},
        {"Down", 0x5000},
        {"Left", 0x4B00},
        {"Right", 0x4D00},
        {"Home", 0x4700},
        {"End", 0x4F00},
        {"PgUp", 0x4900},
        {"PgDn", 0x5100},
        {"Ins", 0x5200},
        {"Del", 0x5300},
        {"F1", 0x3B00},
        {"f5", 0x3F00},
        {"F10", 0x4400},
        // Alt: the letter's scan code, the digit row's own codes
        {"Alt+F", 0x2100},
        {"alt+x", 0x2D00},
        {"ALT+Q", 0x1000},
        {"Alt+1", 0x7800},
        {"Alt+9", 0x8000},
        {"Alt+0", 0x8100},
        {"Alt+-", 0x8200},
        {"Alt+=", 0x8300},
        // Ctrl with a letter gives its control code on the letter's key,
        // also where that code alone would be a key of its own
        {"Ctrl+C", 0x2E03},
        {"ctrl+a", 0x1E01},
        {"Ctrl+H", 0x2308},
        {"Ctrl+m", 0x320D},
        {"Ctrl+Z", 0x2C1A},
        // a character on its own
        {"a", 0x1E61},
        {"A", 0x1E41},
        {"?", 0x353F},
        {"0", 0x0B30},
        // none of these
        {"", 0},
        {" ", 0},
        {"\x7F", 0},
        {"Foo", 0},
        {"F11", 0},
        {"F0", 0},
        {"Esc2", 0},
        {"Alt+!", 0},
        {"Alt+[", 0},
        {"Alt+ ", 0},
        {"Alt+", 0},
        {"Alt+ab", 0},
        {"Ctrl+1", 0},
        {"Ctrl+[", 0},
        {"0x2C00", 0}, // a raw key word is script syntax, not a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.name << "\"");
        EXPECT_EQ(bios_key_for_name(c.name), c.key);
    }
}

TEST(BiosKeys, FunctionKeysByNumber) {
    const uint16_t expected[] = {0,      0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00, 0x4000,
                                 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600, 0};
    for (int n = 0; n <= 13; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(key::function_key(n), expected[n]);
    }
}

} // namespace
