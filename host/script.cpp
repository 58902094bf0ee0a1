#include "host/script.h"

#include <cctype>
#include <charconv>

#include "host/cp437.h"
#include "host/display.h"

namespace host {

namespace {

// The US keyboard: the characters each key gives unshifted and shifted.
struct CharKey {
    uint8_t scan;
    char plain;
    char shifted;
};
constexpr CharKey char_keys[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

uint8_t scan_of(char c) {
    for (const CharKey& k : char_keys)
        if (k.plain == c || k.shifted == c) return k.scan;
    return 0;
}

uint16_t word(uint8_t scan, uint8_t ch) {
    return static_cast<uint16_t>(scan << 8 | ch);
}

// Control codes that are keys of their own, or Ctrl with a key that is no
// letter; the other codes 1-26 are Ctrl+letter.
struct ControlKey {
    uint8_t c;
    uint16_t key;
};
constexpr ControlKey control_keys[] = {
    {'\r', 0x1C0D}, {'\n', 0x1C0D}, // Enter
    {0x1B, 0x011B},                 // Esc
    {0x08, 0x0E08}, {0x7F, 0x0E08}, // Backspace
    {'\t', 0x0F09},                 // Tab
    {0x00, 0x0300},                 // Ctrl+2 (Ctrl+@)
    {0x1C, 0x2B1C},                 // Ctrl+backslash
    {0x1D, 0x1B1D},                 // Ctrl+]
    {0x1E, 0x071E},                 // Ctrl+6 (Ctrl+^)
    {0x1F, 0x0C1F},                 // Ctrl+- (Ctrl+_)
};

struct NamedKey {
    const char* name;
    uint16_t key;
};
constexpr NamedKey named_keys[] = {
    {"Esc", 0x011B}, {"Enter", 0x1C0D}, {"Tab", 0x0F09},  {"Backspace", 0x0E08}, {"Space", 0x3920},
    {"Up", 0x4800},  {"Down", 0x5000},  {"Left", 0x4B00}, {"Right", 0x4D00},     {"Home", 0x4700},
    {"End", 0x4F00}, {"PgUp", 0x4900},  {"PgDn", 0x5100}, {"Ins", 0x5200},       {"Del", 0x5300},
    {"F1", 0x3B00},  {"F2", 0x3C00},    {"F3", 0x3D00},   {"F4", 0x3E00},        {"F5", 0x3F00},
    {"F6", 0x4000},  {"F7", 0x4100},    {"F8", 0x4200},   {"F9", 0x4300},        {"F10", 0x4400},
};

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// Alt with a digit row key gives its own scan codes (0x78 for 1 ... 0x83 for =).
uint16_t alt_key(char c) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'z') return word(scan_of(c), 0);
    if (c >= '1' && c <= '9') return word(static_cast<uint8_t>(0x78 + (c - '1')), 0);
    if (c == '0') return word(0x81, 0);
    if (c == '-') return word(0x82, 0);
    if (c == '=') return word(0x83, 0);
    return 0;
}

// --- line scanning --------------------------------------------------------

struct Cursor {
    std::string_view rest;

    void skip_blanks() {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
    }
    bool at_end() {
        skip_blanks();
        return rest.empty();
    }
    // A word: everything up to the next blank.
    std::string_view word() {
        skip_blanks();
        size_t n = 0;
        while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t')
            ++n;
        std::string_view w = rest.substr(0, n);
        rest.remove_prefix(n);
        return w;
    }
};

bool parse_number(std::string_view w, uint64_t max, uint64_t& value) {
    if (w.empty()) return false;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
    return ec == std::errc() && end == w.data() + w.size() && value <= max;
}

// A double-quoted string with \" and \\ escapes.
bool parse_quoted(Cursor& c, std::string& out, std::string& error) {
    c.skip_blanks();
    if (c.rest.empty() || c.rest.front() != '"') {
        error = "expected text in double quotes";
        return false;
    }
    out.clear();
    for (size_t i = 1; i < c.rest.size(); ++i) {
        char ch = c.rest[i];
        if (ch == '"') {
            c.rest.remove_prefix(i + 1);
            return true;
        }
        if (ch == '\\') {
            if (i + 1 < c.rest.size() && (c.rest[i + 1] == '"' || c.rest[i + 1] == '\\')) {
                out += c.rest[++i];
                continue;
            }
            error = "only \\\" and \\\\ may follow a backslash";
            return false;
        }
        out += ch;
    }
    error = "missing closing quote";
    return false;
}

bool parse_cell(Cursor& c, ScriptStep& step, std::string& error) {
    uint64_t row = 0, col = 0;
    std::string_view r = c.word(), k = c.word();
    if (!parse_number(r, text_rows, row) || row < 1 || !parse_number(k, text_cols, col) ||
        col < 1) {
        error = "expected ROW (1-25) and COL (1-80)";
        return false;
    }
    step.row = static_cast<int>(row);
    step.col = static_cast<int>(col);
    return true;
}

// Bounds a time in a script to about eleven days: long enough for any run,
// small enough that no deadline arithmetic can overflow.
constexpr uint64_t max_script_ms = 1'000'000'000;

bool parse_line(std::string_view line, ScriptStep& step, std::string& error) {
    Cursor c{line};
    std::string_view command = c.word();
    if (command == "key") {
        std::string_view name = c.word();
        uint16_t key = key_from_name(name);
        if (name.empty()) {
            error = "key: expected a key name";
            return false;
        }
        if (key == 0) {
            error = "unknown key \"" + std::string(name) + "\"";
            return false;
        }
        step.kind = StepKind::keys;
        step.keys.push_back(key);
    } else if (command == "text") {
        std::string text;
        if (!parse_quoted(c, text, error)) {
            error = "text: " + error;
            return false;
        }
        for (char ch : text) {
            uint8_t b = static_cast<uint8_t>(ch);
            if (b < 0x20 || b > 0x7E) {
                error = "text: only printable ASCII characters can be typed";
                return false;
            }
            step.keys.push_back(key_from_char(b));
        }
        step.kind = StepKind::keys;
    } else if (command == "wait") {
        if (!parse_quoted(c, step.text, error)) {
            error = "wait: " + error;
            return false;
        }
        if (step.text.empty()) {
            error = "wait: the text is empty";
            return false;
        }
        if (!screen_text_from_utf8(step.text, step.screen_text)) {
            error = "wait: the text has characters the screen cannot show";
            return false;
        }
        step.kind = StepKind::wait;
        step.ms = default_wait_timeout_ms;
        if (!c.at_end() && !parse_number(c.word(), max_script_ms, step.ms)) {
            error = "wait: the time-out must be a number of milliseconds";
            return false;
        }
    } else if (command == "sleep") {
        step.kind = StepKind::sleep;
        if (!parse_number(c.word(), max_script_ms, step.ms)) {
            error = "sleep: expected a number of milliseconds";
            return false;
        }
    } else if (command == "click" || command == "move") {
        step.kind = command == "click" ? StepKind::click : StepKind::move;
        if (!parse_cell(c, step, error)) {
            error = std::string(command) + ": " + error;
            return false;
        }
    } else if (command == "dump") {
        step.kind = StepKind::dump;
    } else {
        error = "unknown command \"" + std::string(command) + "\"";
        return false;
    }
    if (!c.at_end()) {
        error = std::string(command) + ": unexpected \"" + std::string(c.rest) + "\"";
        return false;
    }
    return true;
}

// Decodes one UTF-8 character at the front of `s`; 0 with nothing taken
// when the bytes are not well-formed UTF-8.
char32_t take_utf8(std::string_view& s) {
    uint8_t b = static_cast<uint8_t>(s[0]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || s.size() < n) return 0;
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        uint8_t cont = static_cast<uint8_t>(s[i]);
        if ((cont & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    s.remove_prefix(n);
    return cp;
}

} // namespace

bool screen_text_from_utf8(std::string_view text, std::string& out) {
    out.clear();
    while (!text.empty()) {
        char32_t cp = take_utf8(text);
        if (cp == 0) return false;
        int code = unicode_to_cp437(cp);
        if (code <= 0) return false;
        out += static_cast<char>(code);
    }
    return true;
}

uint16_t key_from_name(std::string_view name) {
    if (name.size() == 1) {
        uint8_t b = static_cast<uint8_t>(name[0]);
        return b > 0x20 && b < 0x7F ? key_from_char(b) : 0;
    }
    for (const NamedKey& k : named_keys)
        if (iequals(name, k.name)) return k.key;
    if (name.size() == 5 && starts_with_ci(name, "Alt+")) return alt_key(name[4]);
    if (name.size() == 6 && starts_with_ci(name, "Ctrl+")) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[5])));
        if (c >= 'a' && c <= 'z') return word(scan_of(c), static_cast<uint8_t>(c - 'a' + 1));
        return 0;
    }
    if (name.size() > 2 && name.size() <= 6 && starts_with_ci(name, "0x")) {
        unsigned value = 0;
        const char* first = name.data() + 2;
        const char* last = name.data() + name.size();
        auto [end, ec] = std::from_chars(first, last, value, 16);
        if (ec == std::errc() && end == last && value != 0) return static_cast<uint16_t>(value);
    }
    return 0;
}

uint16_t key_from_char(uint8_t c) {
    for (const ControlKey& k : control_keys)
        if (k.c == c) return k.key;
    if (c >= 0x01 && c <= 0x1A) return word(scan_of(static_cast<char>('a' + c - 1)), c);
    if (c >= 0x20 && c <= 0x7E) return word(scan_of(static_cast<char>(c)), c);
    return 0;
}

bool parse_script(std::string_view source, Script& out, std::string& error) {
    out.steps.clear();
    int number = 0;
    while (!source.empty()) {
        size_t eol = source.find('\n');
        std::string_view line = source.substr(0, eol);
        source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        Cursor c{line};
        if (c.at_end() || c.rest.front() == '#') continue;
        ScriptStep step;
        step.line = number;
        std::string why;
        if (!parse_line(c.rest, step, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        out.steps.push_back(std::move(step));
    }
    return true;
}

} // namespace host
