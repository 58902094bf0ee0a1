/*
 * Turns one line of configuration text into a list of controller settings, and a settings record
 * back into a short description. The text is cut in three steps: at ';' into controllers, at ','
 * or ':' into key=value pairs, and within some values at '+' and '/' into items and fields. Each
 * pair goes to the parser for its key, which writes into one ControllerConfig or gives a reason;
 * the callers put the key and the controller's number in front of that reason. Checks that depend
 * on more than one key, or on more than one controller, wait until the pairs concerned have been
 * read. The first error ends the parse and leaves the result list empty.
 */
#include "sim/config.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace sim {

namespace {

// Returns a view into the caller's text, so nothing is copied; a string of blanks only comes back
// empty. The cast matters because std::isspace is undefined for negative char values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The sizes are compared first, so the loop can index both views with one counter and a mere
// prefix does not match.
bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Decimal digits only, no sign, no overflow past `max`.
bool parse_decimal(std::string_view s, uint64_t max, uint64_t& value) {
    // An empty string is refused rather than read as 0. On failure `value` keeps what it held,
    // which lets callers preload a default.
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests v * 10 + digit > max without computing it, so the sum cannot wrap even when max is
        // UINT64_MAX. With max 255 and v 25, digit 5 gives (255 - 5) / 10 = 25 and passes, while
        // digit 6 gives 24 and is refused. `max` must be at least 9, or the subtraction would
        // wrap.
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// "2E8", "0x2E8", "2E8h".
bool parse_hex_address(std::string_view s, uint16_t& value) {
    // The prefix goes only if something follows it; a bare "0x" stays whole and fails at the 'x'
    // below.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    if (!s.empty() && (s.back() == 'h' || s.back() == 'H')) s.remove_suffix(1);
    // Four digits at most keep the result within 16 bits, so the narrowing cast below loses
    // nothing. Leading zeros count towards the four.
    if (s.empty() || s.size() > 4) return false;
    unsigned v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    value = static_cast<uint16_t>(v);
    return true;
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit; callers test for the negative
// value before doing arithmetic.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "2.10", "2.1", "2", "2.1A": version x 100 and an optional letter.
bool parse_firmware(std::string_view s, uint16_t& firmware, char& revision, std::string& why) {
    // A letter of 0 means that no revision was given. It is taken off the end first, so that the
    // rest is a plain number.
    char letter = 0;
    if (!s.empty() && std::isalpha(static_cast<unsigned char>(s.back()))) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
        s.remove_suffix(1);
    }
    std::string_view whole = s, fraction;
    if (size_t dot = s.find('.'); dot != std::string_view::npos) {
        whole = s.substr(0, dot);
        fraction = s.substr(dot + 1);
    }
    uint64_t w = 0, f = 0;
    // The fraction may be missing or empty, so "2" and "2." both read as 2.00, but the whole part
    // must be there. With at most 99 on either side the value stays at or below 9999 and fits 16
    // bits.
    if (!parse_decimal(whole, 99, w) || fraction.size() > 2 ||
        (!fraction.empty() && !parse_decimal(fraction, 99, f))) {
        why = "must be a version such as 2.10, 2.1 or 2.1A";
        return false;
    }
    // A single decimal counts tenths: "2.1" gives f = 1, then 10, and so 2 * 100 + 10 = 210, the
    // same as "2.10". "2.01" has two digits and stays 201.
    if (fraction.size() == 1) f *= 10;
    uint64_t value = w * 100 + f;
    if (value < 100) {
        why = "must be 1.00 or later";
        return false;
    }
    // With a letter the hundredths must be zero: 2.1A gives 210 and passes, 2.05B gives 205 and is
    // refused.
    if (letter != 0 && value % 10 != 0) {
        why = "with a revision letter has one decimal only (2.1A)";
        return false;
    }
    firmware = static_cast<uint16_t>(value);
    revision = letter;
    return true;
}

// Fills in the whole port place, IRQ included. The names are tried before the hexadecimal form;
// something like "COM9" falls through to the address parser and is refused there at the 'O'.
bool set_port(std::string_view value, ControllerConfig& c, std::string& why) {
    if (equals_nocase(value, "PS2") || equals_nocase(value, "PS/2")) {
        c.port = PortPlace{PortKind::ps2, 0x60, 12, 0};
        return true;
    }
    if (value.size() == 4 && equals_nocase(value.substr(0, 3), "COM") && value[3] >= '1' &&
        value[3] <= '8') {
        int n = value[3] - '0';
        c.port =
            PortPlace{PortKind::com, com_bases[n - 1], com_irqs[n - 1], static_cast<uint8_t>(n)};
        return true;
    }
    uint16_t base;
    if (!parse_hex_address(value, base)) {
        why = "must be COM1 to COM8, PS2 or a hexadecimal base address";
        return false;
    }
    if (base == 0 || base % 8 != 0 || base > 0xFFF8) {
        why = "base address must be a nonzero multiple of 8";
        return false;
    }
    // A custom address has no IRQ of its own; the 0 marks it as still to be supplied, and
    // parse_item refuses the controller if no irq key does so. An address found among the COM
    // bases becomes that COM port instead, so writing the number or the name gives the same
    // result.
    c.port = PortPlace{PortKind::custom, base, 0, 0};
    for (int i = 0; i < 8; ++i)
        if (com_bases[i] == base)
            c.port = PortPlace{PortKind::com, base, com_irqs[i], static_cast<uint8_t>(i + 1)};
    return true;
}

// "X/Y", "X/Y/N" or "X/Y/N/Q", touches joined by '+'.
bool parse_touches(std::string_view s, std::vector<TouchPoint>& out, std::string& why) {
    // Collected locally and moved to `out` only at the end, so a bad touch late in the list leaves
    // the earlier setting as it was.
    std::vector<TouchPoint> touches;
    while (true) {
        size_t plus = s.find('+');
        std::string_view one = s.substr(0, plus);
        std::string_view fields[4];
        size_t count = 0;
        bool too_many = false;
        while (true) {
            size_t slash = one.find('/');
            // Checked before storing, as `fields` has room for four. "1/2/3/4/5" fills it and then
            // stops here with text left over, which is reported as an error.
            if (count == 4) {
                too_many = true;
                break;
            }
            fields[count++] = one.substr(0, slash);
            if (slash == std::string_view::npos) break;
            one.remove_prefix(slash + 1);
        }
        TouchPoint t;
        // The sample count and quiet time start from TouchPoint's defaults and are replaced only
        // when their fields are present. x and y have no start value; the short-circuit test below
        // leaves by the error path unless both were parsed.
        uint64_t x, y, n = t.samples, q = t.quiet_ms;
        if (too_many || count < 2 || !parse_decimal(fields[0], 65535, x) ||
            !parse_decimal(fields[1], 65535, y) ||
            (count > 2 && !parse_decimal(fields[2], 65535, n)) ||
            (count > 3 && !parse_decimal(fields[3], UINT32_MAX, q))) {
            why = "each touch is X/Y, X/Y/N or X/Y/N/Q in decimal, touches joined by '+'";
            return false;
        }
        // The parse limits above are wider than the permitted ranges, so that a number slightly
        // too large gets the message naming its range instead of the general one on syntax.
        if (x > touch_coordinate_max || y > touch_coordinate_max) {
            why = "coordinates run from 0 to 2047";
            return false;
        }
        if (n < 1 || n > touch_samples_max) {
            why = "a touch lasts 1 to 1000 samples";
            return false;
        }
        if (q > touch_quiet_max_ms) {
            why = "the quiet time before a touch is 0 to 60000 ms";
            return false;
        }
        if (touches.size() == touch_script_max) {
            why = "at most 64 touches";
            return false;
        }
        t.x = static_cast<uint16_t>(x);
        t.y = static_cast<uint16_t>(y);
        t.samples = static_cast<uint16_t>(n);
        t.quiet_ms = static_cast<uint32_t>(q);
        touches.push_back(t);
        if (plus == std::string_view::npos) break;
        // After a trailing '+' the rest is empty, and the next round refuses it for having fewer
        // than two fields.
        s.remove_prefix(plus + 1);
    }
    out = std::move(touches);
    return true;
}

// "0.5", "12", "3.125": at most three decimals, no sign.
bool parse_level(std::string_view s, float& level) {
    std::string_view whole = s, fraction;
    if (size_t dot = s.find('.'); dot != std::string_view::npos) {
        whole = s.substr(0, dot);
        fraction = s.substr(dot + 1);
        // A point must be followed by digits, so "5." fails; ".5" fails as well, because its whole
        // part is empty.
        if (fraction.empty()) return false;
    }
    uint64_t w = 0, f = 0;
    if (!parse_decimal(whole, 100000, w) || fraction.size() > 3 ||
        (!fraction.empty() && !parse_decimal(fraction, 999, f)))
        return false;
    // Scales the fraction to thousandths: "0.5" has one digit, so f goes 5, 50, 500 and adds 0.5,
    // while "3.125" already has three and adds 0.125.
    for (size_t i = fraction.size(); i < 3; ++i)
        f *= 10;
    level = static_cast<float>(w) + static_cast<float>(f) / 1000.0f;
    return true;
}

// Items joined by '+', each split at '/'; at most `most_items` items of 1 to
// `most_fields` fields.
bool split_items(std::string_view s, size_t most_items, size_t most_fields,
                 std::vector<std::vector<std::string_view>>& items) {
    // The fields are views into `s` and are valid only as long as its text is. Empty pieces are
    // kept, so even an empty string yields one item with one empty field, and the callers must
    // refuse those. After a false return `items` may be partly filled.
    items.clear();
    while (true) {
        size_t plus = s.find('+');
        std::string_view one = s.substr(0, plus);
        std::vector<std::string_view> fields;
        while (true) {
            size_t slash = one.find('/');
            fields.push_back(one.substr(0, slash));
            if (fields.size() > most_fields) return false;
            if (slash == std::string_view::npos) break;
            one.remove_prefix(slash + 1);
        }
        items.push_back(std::move(fields));
        if (items.size() > most_items) return false;
        if (plus == std::string_view::npos) return true;
        s.remove_prefix(plus + 1);
    }
}

// "13/0.5+12/10/4": CODE/LEVEL or CODE/CODE2/LEVEL.
bool parse_noise(std::string_view s, std::vector<NoiseLevel>& out, std::string& why) {
    std::vector<std::vector<std::string_view>> items;
    // The message is set before parsing so that the failing returns can share it. It is therefore
    // also set on success, where parse_item ignores it.
    why = "each level is CODE/LEVEL or CODE/CODE2/LEVEL (codes 0 to 255, level 0 to 500), "
          "levels joined by '+', at most 64";
    if (!split_items(s, noise_levels_max, 3, items)) return false;
    std::vector<NoiseLevel> levels;
    for (const auto& f : items) {
        NoiseLevel n;
        uint64_t code, code2 = 0;
        // The level is the last field and the first code the first; only with three fields is the
        // middle one a second code. The size test comes first because it protects f[0] and f[1].
        if (f.size() < 2 || !parse_decimal(f[0], 255, code) ||
            (f.size() == 3 && !parse_decimal(f[1], 255, code2)) ||
            !parse_level(f.back(), n.level) || n.level > noise_level_max)
            return false;
        n.code = static_cast<uint8_t>(code);
        // -1 stands for "no second code", since 0 is a valid code; this is why the field is signed
        // and wider than a byte.
        n.code2 = f.size() == 3 ? static_cast<int16_t>(code2) : int16_t{-1};
        levels.push_back(n);
    }
    out = std::move(levels);
    return true;
}

bool parse_mute(std::string_view s, std::vector<std::string>& out, std::string& why) {
    std::vector<std::vector<std::string_view>> items;
    why = "commands joined by '+', at most 16 of 1 to 20 printable characters";
    // With one field allowed per item, a '/' makes the split fail, so a command cannot contain
    // one. Nor can it contain '+', or the ',', ':' and ';' at which the text was cut earlier.
    if (!split_items(s, mute_max, 1, items)) return false;
    std::vector<std::string> commands;
    for (const auto& f : items) {
        std::string_view c = f[0];
        if (c.empty() || c.size() > mute_command_max) return false;
        // The range leaves out the space and control characters. Bytes above 0x7E fail whether
        // char is signed or not, as a negative value is below 0x21.
        for (char ch : c)
            if (ch < 0x21 || ch > 0x7E) return false;
        commands.emplace_back(c);
    }
    out = std::move(commands);
    return true;
}

// Applies one key=value pair.
bool apply(std::string_view key, std::string_view value, ControllerConfig& c, bool& port_seen,
           int& irq, std::string& why) {
    if (equals_nocase(key, "model")) {
        const Personality* p = find_personality(value);
        if (p == nullptr) {
            why = "is not a known model (UNKNOWN, QS3, QS, PX7, K0, K1, K4, QS3V, N8811, N8810, "
                  "N8840, DEEPPANE, OV620, ZR-B, ZR-B PX8)";
            return false;
        }
        c.model = p->model;
        return true;
    }
    if (equals_nocase(key, "port") || equals_nocase(key, "base")) {
        // Port and base share one flag, so giving both, or either of them twice, is an error. The
        // other keys handled here directly do not check for repeats: a later baud, for example,
        // replaces an earlier one.
        if (port_seen) {
            why = "repeats the port (port and base say the same thing)";
            return false;
        }
        port_seen = true;
        // The base key takes an address only; this check keeps names such as COM1 or PS2 from
        // reaching set_port, which would accept them.
        if (equals_nocase(key, "base")) {
            uint16_t b;
            if (!parse_hex_address(value, b)) {
                why = "must be a hexadecimal base address";
                return false;
            }
        }
        return set_port(value, c, why);
    }
    if (equals_nocase(key, "irq")) {
        uint64_t v;
        if (!parse_decimal(value, 255, v) || v < 2 || v > 15) {
            why = "must be 2 to 15";
            return false;
        }
        // Held back in `irq` instead of being stored in the port, because a port key coming later
        // in the text would overwrite it.
        irq = static_cast<int>(v);
        return true;
    }
    if (equals_nocase(key, "baud")) {
        uint64_t v;
        if (!parse_decimal(value, 1000000, v) || baud_code(static_cast<uint32_t>(v)) == 0) {
            why = "must be 1200, 2400, 4800, 9600 or 19200";
            return false;
        }
        c.line.baud = static_cast<uint32_t>(v);
        return true;
    }
    if (equals_nocase(key, "format")) {
        if (!parse_line_format(value, c.line)) {
            why = "must be one of 8N1 7N2 8N2 7E1 7E2 8E1 7O1 7O2 8O1";
            return false;
        }
        return true;
    }
    if (equals_nocase(key, "firmware")) return parse_firmware(value, c.firmware, c.revision, why);
    if (equals_nocase(key, "block")) {
        if (value.size() != 1 || !std::isalpha(static_cast<unsigned char>(value[0]))) {
            why = "must be one letter";
            return false;
        }
        c.block_revision = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        return true;
    }
    if (equals_nocase(key, "selftest")) {
        if (value.size() != 2 || hex_digit(value[0]) < 0 || hex_digit(value[1]) < 0) {
            why = "must be two hexadecimal digits";
            return false;
        }
        // Two digits make one byte value: "A5" gives 10 * 16 + 5 = 165.
        c.self_test = hex_digit(value[0]) * 16 + hex_digit(value[1]);
        return true;
    }
    if (equals_nocase(key, "touch")) return parse_touches(value, c.touches, why);
    if (equals_nocase(key, "noise")) return parse_noise(value, c.noise, why);
    if (equals_nocase(key, "mute")) return parse_mute(value, c.mute, why);
    if (equals_nocase(key, "badframes") || equals_nocase(key, "badstart")) {
        uint64_t v;
        if (!parse_decimal(value, 1000000, v)) {
            why = "must be 0 to 1000000";
            return false;
        }
        (equals_nocase(key, "badframes") ? c.bad_frames : c.bad_start) = static_cast<uint32_t>(v);
        return true;
    }
    if (equals_nocase(key, "frames")) {
        if (equals_nocase(value, "short"))
            c.frames = RawFrames::short_;
        else if (equals_nocase(value, "long"))
            c.frames = RawFrames::long_;
        else if (equals_nocase(value, "long12"))
            c.frames = RawFrames::long12;
        else {
            why = "must be short, long or long12";
            return false;
        }
        return true;
    }
    if (equals_nocase(key, "fq") || equals_nocase(key, "fqpen")) {
        uint64_t v;
        if (!parse_decimal(value, 255, v) || v == 0) {
            why = "must be a frequency code 1 to 255";
            return false;
        }
        (equals_nocase(key, "fq") ? c.fq_finger : c.fq_pen) = static_cast<uint8_t>(v);
        return true;
    }
    if (is_sensor_key(key)) return apply_sensor_key(key, value, c.sensor, why);
    if (equals_nocase(key, "seed")) {
        if (!parse_decimal(value, UINT64_MAX, c.seed)) {
            why = "must be a decimal number";
            return false;
        }
        return true;
    }
    // parse_item asks known_key first, so a key gets here only if it is listed there without a
    // branch above; the error would then carry no reason.
    return false;
}

// Must list the same keys as the branches in apply. One handled there but absent here is turned
// away as unknown before apply sees it.
bool known_key(std::string_view key) {
    for (const char* k :
         {"model", "port", "base", "irq", "baud", "format", "firmware", "block", "selftest", "seed",
          "touch", "noise", "badframes", "badstart", "frames", "fq", "fqpen", "mute"})
        if (equals_nocase(key, k)) return true;
    return is_sensor_key(key);
}

// Reads one controller's pairs into `c`, then settles the IRQ once the port is known, so that
// "irq=5,port=2E8" and "port=2E8,irq=5" mean the same. `c` may be partly filled when this fails.
bool parse_item(std::string_view item, ControllerConfig& c, std::string& why) {
    bool port_seen = false;
    // 0 means no irq key was seen; apply accepts only 2 to 15, so the two cannot be confused.
    int irq = 0;
    while (!item.empty()) {
        size_t end = item.find_first_of(",:");
        std::string_view pair = trim(item.substr(0, end));
        item = end == std::string_view::npos ? std::string_view{} : item.substr(end + 1);
        // Doubled or trailing separators are harmless: the empty pair between them is skipped.
        if (pair.empty()) continue;
        // The first '=' divides the pair; a further one belongs to the value.
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) {
            why = "'" + std::string(pair) + "' is not key=value";
            return false;
        }
        std::string_view key = trim(pair.substr(0, eq));
        std::string_view value = trim(pair.substr(eq + 1));
        if (value.empty()) {
            why = std::string(key) + " has no value";
            return false;
        }
        if (!known_key(key)) {
            why =
                "unknown key '" + std::string(key) +
                "' (known: model, port, base, irq, baud, format, firmware, block, selftest, seed, "
                "touch, noise, badframes, badstart, frames, fq, fqpen, mute, orient, offset, "
                "scale, bow, keystone, jitter, cable)";
            return false;
        }
        std::string reason;
        if (!apply(key, value, c, port_seen, irq, reason)) {
            why = std::string(key) + "=" + std::string(value) + ": " + reason;
            return false;
        }
    }
    // The mouse port accepts an irq key only if it repeats 12. On a COM port an explicit irq
    // replaces the usual one, and without it the usual one stays. A custom base has nothing to
    // fall back on and must be given one.
    if (c.port.kind == PortKind::ps2) {
        if (irq != 0 && irq != 12) {
            why = "the mouse port uses IRQ 12";
            return false;
        }
    } else if (irq != 0) {
        c.port.irq = static_cast<uint8_t>(irq);
    } else if (c.port.kind == PortKind::custom) {
        char text[64];
        std::snprintf(text, sizeof text, "base %03X needs an irq", c.port.base);
        why = text;
        return false;
    }
    return true;
}

} // namespace

// Empty text, or text of nothing but separators, succeeds with an empty list. `error` is written
// only on failure.
bool parse_config(std::string_view text, std::vector<ControllerConfig>& out, std::string& error) {
    out.clear();
    int number = 0;
    while (true) {
        size_t end = text.find(';');
        std::string_view item = trim(text.substr(0, end));
        if (!item.empty()) {
            // Empty items are not counted, so in "a;;b" the item b is controller 2 in messages.
            ++number;
            ControllerConfig c;
            std::string why;
            if (!parse_item(item, c, why)) {
                error = "controller " + std::to_string(number) + ": " + why;
                out.clear();
                return false;
            }
            // Only the base addresses are compared, whatever the kind of port: two controllers on
            // PS2 collide at 0x60, and so would a PS2 one and a custom one with base=60. Two
            // controllers may have the same IRQ.
            for (const ControllerConfig& other : out)
                if (other.port.base == c.port.base) {
                    error = "controller " + std::to_string(number) + ": " + describe(c) +
                            " shares its port with another controller";
                    out.clear();
                    return false;
                }
            out.push_back(c);
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return true;
}

// Also used in parse_config's message about a shared port. The line speed is left out for the
// mouse port, and the IRQ is shown for a custom port only. Text too long for the buffer is cut
// short by snprintf.
std::string describe(const ControllerConfig& c) {
    char text[96];
    const char* name = personality(c.model).name;
    switch (c.port.kind) {
    case PortKind::ps2:
        std::snprintf(text, sizeof text, "%s on the mouse port", name);
        break;
    case PortKind::com:
        std::snprintf(text, sizeof text, "%s on COM%u at %u %s", name, c.port.com,
                      static_cast<unsigned>(c.line.baud), format_name(c.line).c_str());
        break;
    case PortKind::custom:
        std::snprintf(text, sizeof text, "%s at %03XH IRQ %u at %u %s", name, c.port.base,
                      c.port.irq, static_cast<unsigned>(c.line.baud), format_name(c.line).c_str());
        break;
    }
    return text;
}

} // namespace sim
