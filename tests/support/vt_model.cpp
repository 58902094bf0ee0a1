/*
 * Interprets terminal output as a stream of bytes and keeps the screen it would leave. feed()
 * appends to a buffer and hands each sequence or character to a parser, which reports how many
 * bytes it used; zero means incomplete, and the tail stays buffered for the next call. Printable
 * characters end in put(), which draws with the current colours at the cursor. Cursor movement,
 * colours and the pending wrap are state that carries over from one call to the next. Errors do
 * not stop the parsing, but the first message is the one kept.
 */
#include "tests/support/vt_model.h"

#include <algorithm>
#include <vector>

namespace test {

namespace {

// The numeric parameters of a CSI sequence; an empty one is -1.
std::vector<int> parameters(std::string_view text) {
    // "5;10" gives 5 and 10, "2;" gives 2 and -1, and an empty text gives a single -1, so the
    // result is never empty.
    std::vector<int> out;
    int value = -1;
    for (char c : text) {
        if (c == ';') {
            out.push_back(value);
            value = -1;
        } else {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        }
    }
    out.push_back(value);
    return out;
}

// Missing, empty and zero parameters all count as 1, so ESC [ H goes to the first cell.
int count_or_one(const std::vector<int>& p, size_t i) {
    return i < p.size() && p[i] > 0 ? p[i] : 1;
}

} // namespace

void VtModel::fail(const std::string& what, size_t at) {
    // Later errors are often consequences of the first, so they do not replace it. The offset
    // counts from the start of the whole stream, not of this piece.
    if (error_.empty()) error_ = what + " at byte " + std::to_string(consumed_ + at);
}

// The cursor and the current colours stay; erased cells get no colour even when a background is
// set.
void VtModel::erase_all() {
    cells_.fill(Cell{});
    wrap_pending_ = false;
}

void VtModel::feed(std::string_view bytes) {
    pending_.append(bytes);
    size_t at = 0;
    while (at < pending_.size()) {
        uint8_t c = static_cast<uint8_t>(pending_[at]);
        size_t used = 0;
        if (c == 0x1B) {
            used = parse_escape(at);
        } else if (c == '\r') {
            col_ = 0;
            wrap_pending_ = false;
            used = 1;
        } else if (c == '\b') {
            if (wrap_pending_)
                fail("backspace after the last column (terminals differ)", at);
            else if (col_ > 0)
                --col_;
            used = 1;
        } else if (c == '\n') {
            // The column is kept, so a new line at the left edge needs a CR as well.
            if (row_ == rows - 1)
                fail("line feed on the last row (scrolls)", at);
            else
                ++row_;
            wrap_pending_ = false;
            used = 1;
        } else if (c < 0x20 || c == 0x7F) {
            fail("control character " + std::to_string(c), at);
            used = 1;
        } else {
            used = parse_character(at);
        }
        // Nothing has been applied for an incomplete sequence, so it can be parsed again from its
        // first byte. ESC [ 3 stays buffered until, say, 1;1H completes it.
        if (used == 0) break; // the rest comes later
        at += used;
    }
    // Both steps belong together: the buffer loses exactly the bytes that the offset gains, which
    // keeps error positions right.
    pending_.erase(0, at);
    consumed_ += at;
}

size_t VtModel::parse_escape(size_t at) {
    if (at + 1 >= pending_.size()) return 0;
    if (pending_[at + 1] == '[') return parse_csi(at);
    if (pending_[at + 1] == 'D' || pending_[at + 1] == 'M') { // IND, RI
        bool down = pending_[at + 1] == 'D';
        if (row_ == (down ? rows - 1 : 0))
            fail(down ? "index on the last row (scrolls)"
                      : "reverse index on the first row (scrolls)",
                 at);
        else
            row_ += down ? 1 : -1;
        wrap_pending_ = false;
        return 2;
    }
    fail("escape sequence ESC " + std::string(1, pending_[at + 1]), at);
    return 2;
}

size_t VtModel::parse_csi(size_t at) {
    size_t i = at + 2;
    bool is_private = i < pending_.size() && pending_[i] == '?';
    if (is_private) ++i;
    size_t params_start = i;
    while (i < pending_.size() &&
           ((pending_[i] >= '0' && pending_[i] <= '9') || pending_[i] == ';'))
        ++i;
    // No final byte yet. This check comes before any change to the screen or cursor.
    if (i >= pending_.size()) return 0;
    char final = pending_[i];
    std::string_view text(pending_.data() + params_start, i - params_start);
    std::vector<int> p = parameters(text);
    // Counts ESC, the bracket and the final byte: ESC [ 2 J uses 4. The text for messages leaves
    // out the ESC.
    size_t used = i + 1 - at;
    std::string whole = pending_.substr(at + 1, used - 1);

    if (is_private) {
        if (final != 'h' && final != 'l') {
            fail("private sequence " + whole, at);
            return used;
        }
        bool on = final == 'h';
        for (int mode : p) {
            switch (mode) {
            case 25:
                cursor_visible_ = on;
                break;
            case 7:
                auto_wrap_ = on;
                wrap_pending_ = false;
                break;
            // Erases on entering and on leaving alike, and leaves the cursor where it was.
            case 1049: // the alternate screen: what it shows is unknown
                erase_all();
                break;
            case 1000:
            case 1002:
            case 1006: // mouse reports: nothing on the screen
                break;
            default:
                fail("private mode " + whole, at);
            }
        }
        return used;
    }

    // Takes 0-based positions and stops at the edges: 5 columns right of column 78 is column 79.
    // Any explicit move also cancels a pending wrap.
    auto move_to = [&](int row, int col) {
        row_ = std::clamp(row, 0, rows - 1);
        col_ = std::clamp(col, 0, cols - 1);
        wrap_pending_ = false;
    };
    switch (final) {
    case 'H':
    case 'f':
        move_to(count_or_one(p, 0) - 1, count_or_one(p, 1) - 1);
        break;
    case 'A':
        move_to(row_ - count_or_one(p, 0), col_);
        break;
    case 'B':
        move_to(row_ + count_or_one(p, 0), col_);
        break;
    case 'C':
        move_to(row_, col_ + count_or_one(p, 0));
        break;
    case 'D':
        move_to(row_, col_ - count_or_one(p, 0));
        break;
    case 'G':
        move_to(row_, count_or_one(p, 0) - 1);
        break;
    case 'd':
        move_to(count_or_one(p, 0) - 1, col_);
        break;
    case 'r': // DECSTBM: only the reset to the whole screen, which homes the cursor
        // A bare ESC [ r arrives as one -1 and passes; even a region spelled out as 1;25 is an
        // error.
        if (std::all_of(p.begin(), p.end(), [](int v) { return v < 0; }))
            move_to(0, 0);
        else
            fail("scrolling region " + whole, at);
        break;
    case 'J':
        if (p.size() == 1 && p[0] == 2)
            erase_all();
        else
            fail("erase " + whole, at);
        break;
    case 'm':
        for (size_t k = 0; k < p.size(); ++k) {
            int code = p[k] < 0 ? 0 : p[k];
            if (code == 0) {
                fg_ = bg_ = no_colour;
                reverse_ = false;
            } else if (code == 7 || code == 27) {
                reverse_ = code == 7;
            } else if (code == 39) {
                fg_ = no_colour;
            } else if (code == 49) {
                bg_ = no_colour;
            } else if ((code == 38 || code == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                int32_t rgb = 0;
                for (size_t j = k + 2; j <= k + 4; ++j) {
                    if (p[j] < 0 || p[j] > 255) fail("colour component in " + whole, at);
                    rgb = rgb << 8 | std::clamp(p[j], 0, 255);
                }
                (code == 38 ? fg_ : bg_) = rgb;
                k += 4;
            } else {
                fail("attribute " + std::to_string(code) + " in " + whole, at);
                // Leaves the loop, since the parameters that follow might belong to the unknown
                // code. Codes before it stay applied.
                break;
            }
        }
        break;
    default:
        fail("sequence " + whole, at);
    }
    return used;
}

size_t VtModel::parse_character(size_t at) {
    uint8_t lead = static_cast<uint8_t>(pending_[at]);
    // The lead byte's high bits give the length: 0xE2 starts a 3-byte character. A continuation
    // byte such as 0x80 cannot start one and gets 0.
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 0) {
        fail("byte " + std::to_string(lead) + " that starts no character", at);
        return 1;
    }
    if (at + length > pending_.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<uint8_t>(pending_[at + k]) & 0xC0) != 0x80) {
            fail("broken UTF-8 character", at);
            // Uses only the bytes before the offending one, which is then parsed afresh: in E2 41
            // 42 the E2 is dropped, and A and B are drawn.
            return k;
        }
    }
    put(pending_.substr(at, length), at);
    return length;
}

void VtModel::put(std::string glyph, size_t at) {
    // The wrap happens when the next character comes, not when the last column is filled. After a
    // character in column 79 the cursor stays there, and the following one goes to column 0 of the
    // next row.
    if (wrap_pending_) {
        col_ = 0;
        if (row_ == rows - 1)
            fail("character after the last cell with auto-wrap on (scrolls)", at);
        else
            ++row_;
        wrap_pending_ = false;
    }
    // The colours are swapped only in the stored cell, so turning reverse off needs nothing
    // restored.
    cells_[row_ * cols + col_] =
        reverse_ ? Cell{std::move(glyph), bg_, fg_} : Cell{std::move(glyph), fg_, bg_};
    if (col_ < cols - 1)
        ++col_;
    else if (auto_wrap_)
        wrap_pending_ = true;
    // Without auto-wrap the cursor stays in the last column, and the next
    // character overwrites it.
}

// Glyphs may take several bytes, so a byte position in the result is not a column number.
std::string VtModel::row_text(int row) const {
    std::string out;
    for (int col = 0; col < cols; ++col) {
        const std::string& g = cell(row, col).glyph;
        out += g.empty() ? std::string(" ") : g;
    }
    return out;
}

bool VtModel::shows(std::string_view text) const {
    // Rows are searched separately, so a text that runs on into the next row is not found.
    for (int row = 0; row < rows; ++row)
        if (row_text(row).find(text) != std::string::npos) return true;
    return false;
}

int VtModel::changed_cells(const Cells& before, const Cells& after) {
    int n = 0;
    for (size_t i = 0; i < before.size(); ++i)
        n += before[i] == after[i] ? 0 : 1;
    return n;
}

} // namespace test
