#include "host/bios_keys.h"

#include <array>
#include <cctype>

namespace host {

namespace {

constexpr int8_t none = -1;

// One row a key that types a character. Alt gives its own scan code with the
// digit row (Alt+1 is 0x78 ... Alt+= is 0x83) and the letter's scan code with
// a letter; the other keys have no Alt form here. Ctrl gives a control code
// with the letters and a few other keys.
struct KeyboardKey {
    uint8_t scan;
    char plain;
    char shifted;
    uint8_t alt_scan; // 0: no Alt form
    int8_t ctrl;      // none: no Ctrl form
};

// clang-format off
constexpr KeyboardKey keyboard[] = {
    // scan  plain  shifted  Alt   Ctrl
    {0x02, '1',  '!',  0x78, none},
    {0x03, '2',  '@',  0x79, 0x00},
    {0x04, '3',  '#',  0x7A, none},
    {0x05, '4',  '$',  0x7B, none},
    {0x06, '5',  '%',  0x7C, none},
    {0x07, '6',  '^',  0x7D, 0x1E},
    {0x08, '7',  '&',  0x7E, none},
    {0x09, '8',  '*',  0x7F, none},
    {0x0A, '9',  '(',  0x80, none},
    {0x0B, '0',  ')',  0x81, none},
    {0x0C, '-',  '_',  0x82, 0x1F},
    {0x0D, '=',  '+',  0x83, none},

    {0x10, 'q',  'Q',  0x10, 0x11},
    {0x11, 'w',  'W',  0x11, 0x17},
    {0x12, 'e',  'E',  0x12, 0x05},
    {0x13, 'r',  'R',  0x13, 0x12},
    {0x14, 't',  'T',  0x14, 0x14},
    {0x15, 'y',  'Y',  0x15, 0x19},
    {0x16, 'u',  'U',  0x16, 0x15},
    {0x17, 'i',  'I',  0x17, 0x09},
    {0x18, 'o',  'O',  0x18, 0x0F},
    {0x19, 'p',  'P',  0x19, 0x10},
    {0x1A, '[',  '{',  0,    none}, // Ctrl+[ is ESC, the Escape key
    {0x1B, ']',  '}',  0,    0x1D},

    {0x1E, 'a',  'A',  0x1E, 0x01},
    {0x1F, 's',  'S',  0x1F, 0x13},
    {0x20, 'd',  'D',  0x20, 0x04},
    {0x21, 'f',  'F',  0x21, 0x06},
    {0x22, 'g',  'G',  0x22, 0x07},
    {0x23, 'h',  'H',  0x23, 0x08},
    {0x24, 'j',  'J',  0x24, 0x0A},
    {0x25, 'k',  'K',  0x25, 0x0B},
    {0x26, 'l',  'L',  0x26, 0x0C},
    {0x27, ';',  ':',  0,    none},
    {0x28, '\'', '"',  0,    none},
    {0x29, '`',  '~',  0,    none},
    {0x2B, '\\', '|',  0,    0x1C},

    {0x2C, 'z',  'Z',  0x2C, 0x1A},
    {0x2D, 'x',  'X',  0x2D, 0x18},
    {0x2E, 'c',  'C',  0x2E, 0x03},
    {0x2F, 'v',  'V',  0x2F, 0x16},
    {0x30, 'b',  'B',  0x30, 0x02},
    {0x31, 'n',  'N',  0x31, 0x0E},
    {0x32, 'm',  'M',  0x32, 0x0D},
    {0x33, ',',  '<',  0,    none},
    {0x34, '.',  '>',  0,    none},
    {0x35, '/',  '?',  0,    none},

    {0x39, ' ',  ' ',  0,    none},
};
// clang-format on

// Control codes that are keys of their own; they win over the Ctrl forms
// above (Ctrl+M gives CR, but CR is read as Enter).
struct OwnKey {
    uint8_t c;
    uint16_t key;
};
constexpr OwnKey own_keys[] = {
    {'\r', bios_key::enter},     {'\n', bios_key::enter},     {0x1B, bios_key::escape},
    {0x08, bios_key::backspace}, {0x7F, bios_key::backspace}, {'\t', bios_key::tab},
};

struct NamedKey {
    const char* name;
    uint16_t key;
};
constexpr NamedKey named_keys[] = {
    {"Esc", bios_key::escape},     {"Enter", bios_key::enter},
    {"Tab", bios_key::tab},        {"Backspace", bios_key::backspace},
    {"Space", bios_key::space},    {"Up", bios_key::up},
    {"Down", bios_key::down},      {"Left", bios_key::left},
    {"Right", bios_key::right},    {"Home", bios_key::home},
    {"End", bios_key::end},        {"PgUp", bios_key::page_up},
    {"PgDn", bios_key::page_down}, {"Ins", bios_key::insert},
    {"Del", bios_key::del},        {"F1", bios_key::f1},
    {"F2", bios_key::f2},          {"F3", bios_key::f3},
    {"F4", bios_key::f4},          {"F5", bios_key::f5},
    {"F6", bios_key::f6},          {"F7", bios_key::f7},
    {"F8", bios_key::f8},          {"F9", bios_key::f9},
    {"F10", bios_key::f10},
};

constexpr uint16_t word(uint8_t scan, uint8_t ch) {
    return static_cast<uint16_t>(scan << 8 | ch);
}

// The keyboard table turned round: what each character and control code is
// typed with.
struct Lookup {
    std::array<uint8_t, 128> scan{};     // by character, shifted or not
    std::array<uint8_t, 128> alt_scan{}; // by unshifted character
    std::array<uint16_t, 32> ctrl{};     // Ctrl key word by control code
};

constexpr Lookup lookup = [] {
    Lookup l;
    for (const KeyboardKey& k : keyboard) {
        l.scan[static_cast<uint8_t>(k.plain)] = k.scan;
        l.scan[static_cast<uint8_t>(k.shifted)] = k.scan;
        l.alt_scan[static_cast<uint8_t>(k.plain)] = k.alt_scan;
        if (k.ctrl != none)
            l.ctrl[static_cast<size_t>(k.ctrl)] = word(k.scan, static_cast<uint8_t>(k.ctrl));
    }
    return l;
}();

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// Ctrl with a letter (either case), or 0.
uint16_t ctrl_letter_key(char c) {
    c = lower(c);
    return c >= 'a' && c <= 'z' ? lookup.ctrl[static_cast<size_t>(c - 'a' + 1)] : 0;
}

} // namespace

uint8_t bios_scan_code(char c) {
    uint8_t b = static_cast<uint8_t>(c);
    return b >= 0x20 && b <= 0x7E ? lookup.scan[b] : 0;
}

uint16_t bios_key_for_char(uint8_t c) {
    for (const OwnKey& k : own_keys)
        if (k.c == c) return k.key;
    if (c < 0x20) return lookup.ctrl[c];
    if (c <= 0x7E) return word(lookup.scan[c], c);
    return 0;
}

uint16_t bios_alt_key(char c) {
    uint8_t b = static_cast<uint8_t>(lower(c));
    return b < 0x80 ? word(lookup.alt_scan[b], 0) : 0;
}

uint16_t bios_key_for_name(std::string_view name) {
    if (name.size() == 1) {
        uint8_t b = static_cast<uint8_t>(name[0]);
        return b > 0x20 && b < 0x7F ? bios_key_for_char(b) : 0;
    }
    for (const NamedKey& k : named_keys)
        if (iequals(name, k.name)) return k.key;
    if (name.size() == 5 && starts_with_ci(name, "Alt+")) return bios_alt_key(name[4]);
    if (name.size() == 6 && starts_with_ci(name, "Ctrl+")) return ctrl_letter_key(name[5]);
    return 0;
}

} // namespace host
