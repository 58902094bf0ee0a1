#include "host/term_input.h"

#include <array>

#include "host/bios_keys.h"
#include "host/cp437.h"
#include "host/display.h"

namespace host {

namespace {

constexpr uint8_t esc = 0x1B;

bool is_digit(uint8_t b) {
    return b >= '0' && b <= '9';
}

// Key of a cursor-style final byte (CSI [1;m] F or SS3 F).
uint16_t cursor_key(char f) {
    switch (f) {
    case 'A':
        return bios_key::up;
    case 'B':
        return bios_key::down;
    case 'C':
        return bios_key::right;
    case 'D':
        return bios_key::left;
    case 'H':
        return bios_key::home;
    case 'F':
        return bios_key::end;
    case 'P':
        return bios_key::f1;
    case 'Q':
        return bios_key::f2;
    case 'R':
        return bios_key::f3;
    case 'S':
        return bios_key::f4;
    default:
        return 0;
    }
}

// Key of CSI n ~.
uint16_t tilde_key(int n) {
    switch (n) {
    case 1:
    case 7:
        return bios_key::home;
    case 2:
        return bios_key::insert;
    case 3:
        return bios_key::del;
    case 4:
    case 8:
        return bios_key::end;
    case 5:
        return bios_key::page_up;
    case 6:
        return bios_key::page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return bios_key::function_key(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return bios_key::function_key(n - 11);
    case 23:
        return bios_key::f11;
    case 24:
        return bios_key::f12;
    default:
        return 0;
    }
}

// Splits CSI parameters "12;3:4;5" into numbers (sub-parameters after ':'
// are skipped). An empty field is -1. Returns the count, or -1 when the
// text holds anything else or too many fields.
template <size_t N> int parse_params(std::string_view text, std::array<int, N>& out) {
    size_t count = 0;
    int value = -1;
    bool in_sub = false;
    for (char c : text) {
        if (c == ';') {
            if (count == N) return -1;
            out[count++] = value;
            value = -1;
            in_sub = false;
        } else if (c == ':') {
            in_sub = true;
        } else if (c >= '0' && c <= '9') {
            if (in_sub) continue;
            if (value < 0) value = 0;
            if (value < 100000) value = value * 10 + (c - '0');
        } else {
            return -1;
        }
    }
    if (count == N) return -1;
    out[count++] = value;
    return static_cast<int>(count);
}

} // namespace

void TermInput::feed(std::string_view bytes, uint64_t now_us) {
    flush_expired(now_us);
    if (bytes.empty()) return;
    if (now_us >= last_byte_us_ + escape_timeout_us) skipping_ = false;
    last_byte_us_ = now_us;
    if (pending_.empty()) pending_since_us_ = now_us;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    decode(false);
}

void TermInput::flush_expired(uint64_t now_us) {
    if (!pending_.empty() && now_us >= deadline_us()) decode(true);
}

uint64_t TermInput::deadline_us() const {
    return pending_.empty() ? UINT64_MAX : pending_since_us_ + escape_timeout_us;
}

std::vector<TermEvent> TermInput::take_events() {
    std::vector<TermEvent> out;
    out.swap(events_);
    return out;
}

// Decodes what is pending; with `final`, nothing is left waiting.
void TermInput::decode(bool final) {
    size_t at = 0;
    while (at < pending_.size()) {
        size_t used = decode_one(at, final);
        if (used == 0) break; // incomplete: wait for more
        at += used;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

// Each decode_* looks at pending_[at...] and returns how many bytes it used,
// or 0 when the unit is incomplete (never with `final`).
size_t TermInput::decode_one(size_t at, bool final) {
    uint8_t b = pending_[at];
    if (skipping_) {
        // The rest of an over-long sequence: up to and including its final byte.
        if (b >= 0x20 && b <= 0x7E) {
            if (b >= 0x40) skipping_ = false;
            return 1;
        }
        skipping_ = false;
    }
    if (b == esc) return decode_escape(at, final);
    if (b >= 0x80) return decode_utf8(at, final);
    key(bios_key_for_char(b));
    return 1;
}

size_t TermInput::decode_escape(size_t at, bool final) {
    size_t left = pending_.size() - at;
    if (left == 1) {
        if (!final) return 0;
        key(bios_key::escape);
        return 1;
    }
    uint8_t next = pending_[at + 1];
    if (next == '[') return decode_csi(at, final);
    if (next == 'O') return decode_ss3(at, final);
    if (uint16_t alt = bios_alt_key(next)) {
        key(alt);
        return 2;
    }
    // ESC before anything else (another ESC, Enter, ...) stands alone.
    key(bios_key::escape);
    return 1;
}

// CSI: ESC [ then parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F,
// one final byte 0x40-0x7E. Two forms break the pattern: the Linux console's
// F1-F5 (ESC [ [ A-E) and the old mouse report ESC [ M b x y with three raw
// bytes.
size_t TermInput::decode_csi(size_t at, bool final) {
    size_t end = pending_.size();
    size_t left = end - at;
    if (left == 2) {
        if (!final) return 0;
        key(static_cast<uint16_t>(bios_scan_code('[') << 8)); // Alt+[: no character
        return 2;
    }
    uint8_t first = pending_[at + 2];
    if (first == '[') {
        if (left == 3) return final ? 3 : 0;
        uint8_t f = pending_[at + 3];
        if (f >= 'A' && f <= 'E') {
            key(bios_key::function_key(f - 'A' + 1));
            return 4;
        }
        return 3;
    }
    if (first == 'M') return decode_legacy_mouse(at, final);

    size_t limit = at + max_sequence < end ? at + max_sequence : end;
    size_t j = at + 2;
    while (j < limit && pending_[j] >= 0x30 && pending_[j] <= 0x3F)
        ++j;
    size_t params_end = j;
    while (j < limit && pending_[j] >= 0x20 && pending_[j] <= 0x2F)
        ++j;
    if (j == limit) {
        if (j - at >= max_sequence) skipping_ = true; // too long: drop it all
        if (j - at >= max_sequence || final) return j - at;
        return 0;
    }
    uint8_t f = pending_[j];
    if (f < 0x40 || f > 0x7E) return j - at; // broken: drop, read `f` again
    if (params_end == j) {
        std::string_view params(reinterpret_cast<const char*>(pending_.data()) + at + 2,
                                params_end - at - 2);
        apply_csi(params, static_cast<char>(f));
    } // a sequence with intermediate bytes is no key we know
    return j + 1 - at;
}

void TermInput::apply_csi(std::string_view params, char f) {
    if (!params.empty() && params[0] == '<') {
        if (f == 'M' || f == 'm') apply_sgr_mouse(params.substr(1), f == 'M');
        return;
    }
    if (!params.empty() && params[0] >= '<') return; // other private sequences
    std::array<int, 4> p{};
    int count = parse_params(params, p);
    if (count < 0) return;
    if (f == '~') {
        key(tilde_key(p[0]));
        return;
    }
    // Cursor keys come as CSI F or, with modifiers (which we ignore), as
    // CSI 1 ; m F.
    if (p[0] != -1 && p[0] != 1) return;
    if (f == 'Z') {
        key(bios_key::shift_tab);
        return;
    }
    key(cursor_key(f));
}

// SGR mouse: ESC [ < b ; col ; row M (press, motion) or m (release).
void TermInput::apply_sgr_mouse(std::string_view params, bool press) {
    std::array<int, 3> p{};
    if (parse_params(params, p) != 3) return;
    if (p[0] < 0 || p[1] < 1 || p[2] < 1) return;
    mouse_report(p[0], press, p[1], p[2]);
}

// Old mouse report: ESC [ M, then button, col and row each plus 32. A
// release says button 3, not which button went up.
size_t TermInput::decode_legacy_mouse(size_t at, bool final) {
    size_t left = pending_.size() - at;
    if (left < 6) return final ? left : 0;
    int b = pending_[at + 3] - 32;
    int col = pending_[at + 4] - 32;
    int row = pending_[at + 5] - 32;
    if (b >= 0 && col >= 1 && row >= 1) {
        bool release = (b & 3) == 3 && (b & 32) == 0;
        mouse_report(release ? (b & ~3) : b, !release, col, row);
    }
    return 6;
}

// Button bits: 0-1 button (0 left, 1 middle, 2 right, 3 none), 4/8/16
// modifiers, 32 motion, 64 wheel, 128 extra buttons.
void TermInput::mouse_report(int bits, bool press, int col, int row) {
    if (bits & (64 | 128)) return; // wheel and extra buttons
    int button = bits & 3;
    bool motion = (bits & 32) != 0;
    if (motion) {
        if (button == 0)
            left_ = true;
        else if (button != 3)
            return; // dragging with another button
    } else {
        if (button != 0) return;
        left_ = press;
    }
    if (col > text_cols) col = text_cols;
    if (row > text_rows) row = text_rows;
    events_.push_back(TermEvent::mouse_event((col - 1) * 8, (row - 1) * 8, left_));
}

// SS3: ESC O, optional modifier digits, final byte.
size_t TermInput::decode_ss3(size_t at, bool final) {
    size_t end = pending_.size();
    if (end - at == 2) {
        if (!final) return 0;
        key(bios_alt_key('O'));
        return 2;
    }
    size_t j = at + 2;
    while (j < end && j - at < 8 && is_digit(pending_[j]))
        ++j;
    if (j == end) return final ? j - at : 0;
    uint8_t f = pending_[j];
    if (f < 0x40 || f > 0x7E) return j - at;
    key(cursor_key(static_cast<char>(f)));
    return j + 1 - at;
}

// A UTF-8 character: the CP437 code of its glyph, as typed with Alt and the
// numeric keypad (no scan code). Characters CP437 lacks, and broken or
// overlong forms, are dropped.
size_t TermInput::decode_utf8(size_t at, bool final) {
    uint8_t lead = pending_[at];
    size_t length;
    char32_t cp;
    uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    size_t end = pending_.size();
    for (size_t i = 1; i < length; ++i) {
        if (at + i == end) return final ? i : 0;
        uint8_t b = pending_[at + i];
        uint8_t min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) return i; // read `b` again on its own
        cp = (cp << 6) | (b & 0x3F);
    }
    int code = unicode_to_cp437(cp);
    if (code > 0) key(static_cast<uint16_t>(code));
    return length;
}

} // namespace host
