// The US keyboard as the BIOS keyboard service reports it: key words of
// scan code << 8 | character, for the keys that type characters, the keys of
// their own (Esc, Enter, cursor and function keys), and the Alt and Ctrl forms.
// Scripts, piped input and the terminal decoder all turn what they read into
// keys through this one table, so a key is the same word whichever way it came.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

namespace bios_key {

inline constexpr uint16_t escape = 0x011B;
inline constexpr uint16_t enter = 0x1C0D;
inline constexpr uint16_t backspace = 0x0E08;
inline constexpr uint16_t tab = 0x0F09;
inline constexpr uint16_t shift_tab = 0x0F00;
inline constexpr uint16_t space = 0x3920;
inline constexpr uint16_t up = 0x4800;
inline constexpr uint16_t down = 0x5000;
inline constexpr uint16_t left = 0x4B00;
inline constexpr uint16_t right = 0x4D00;
inline constexpr uint16_t home = 0x4700;
inline constexpr uint16_t end = 0x4F00;
inline constexpr uint16_t page_up = 0x4900;
inline constexpr uint16_t page_down = 0x5100;
inline constexpr uint16_t insert = 0x5200;
inline constexpr uint16_t del = 0x5300;
inline constexpr uint16_t f1 = 0x3B00;
inline constexpr uint16_t f2 = 0x3C00;
inline constexpr uint16_t f3 = 0x3D00;
inline constexpr uint16_t f4 = 0x3E00;
inline constexpr uint16_t f5 = 0x3F00;
inline constexpr uint16_t f6 = 0x4000;
inline constexpr uint16_t f7 = 0x4100;
inline constexpr uint16_t f8 = 0x4200;
inline constexpr uint16_t f9 = 0x4300;
inline constexpr uint16_t f10 = 0x4400;
inline constexpr uint16_t f11 = 0x8500;
inline constexpr uint16_t f12 = 0x8600;

// F1 to F12 by number; 0 for any other number.
constexpr uint16_t function_key(int n) {
    constexpr uint16_t keys[] = {f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12};
    return n >= 1 && n <= 12 ? keys[n - 1] : 0;
}

} // namespace bios_key

// The scan code of the key that types the printable ASCII character `c`,
// shifted or not; 0 for any other byte.
uint8_t bios_scan_code(char c);

// The key word that a keyboard gives for the character `c` typed on its own:
// printable ASCII with its scan code, CR and LF as Enter, ESC, Backspace (0x08
// and 0x7F), Tab and the other control codes as the Ctrl key that gives them.
// 0 for bytes no key gives on its own (0x80 up).
uint16_t bios_key_for_char(uint8_t c);

// Alt with a letter (either case), a digit, '-' or '=': the scan code Alt
// gives with that key, and no character. 0 for any other character.
uint16_t bios_alt_key(char c);

// The key word of a key name, in any case: Esc Enter Tab Backspace Space Up
// Down Left Right Home End PgUp PgDn Ins Del F1..F10; Alt+ a letter, digit,
// - or =; Ctrl+ a letter; or a printable character other than space on its
// own. 0 for any other name.
uint16_t bios_key_for_name(std::string_view name);

} // namespace host
