/*
 * Turns the text of a script into a list of steps, and reads that text from a file or standard
 * input under a size limit. parse_script cuts the source into lines and hands each one that holds
 * a command to parse_line, which fills one ScriptStep while a Cursor moves along the line. Key
 * names and texts are converted during parsing, to BIOS key words or code page 437 bytes, so a
 * mistake in them is found before any step runs. Error texts are put together on the way up,
 * parse_script adding the line number last.
 */
#include "host/script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/bios_keys.h"
#include "host/cp437.h"
#include "host/display.h"

namespace host {

namespace {

// --- line scanning --------------------------------------------------------

struct Cursor {
    std::string_view rest;

    void skip_blanks() {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
    }
    // Moves past blanks before it answers, so after a false result rest starts at the next word.
    // parse_script and the error for leftover text in parse_line rely on this.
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

// The whole word has to be decimal digits: for an unsigned type from_chars takes no sign, it
// reports a value beyond 64 bits through ec, and for "12x" it stops at the x, short of the end. A
// number above max also fails, but is already stored in value by then.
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
            // Leaves rest just behind the closing quote, so a time-out after the text can still be
            // read. On failure rest stays at the opening quote.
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
constexpr uint64_t max_touch_pixel = 4095;

// Expects a freshly made step, since keys are appended and fields the command does not use keep
// their defaults. On false the step may be half filled; parse_script drops it.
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
            // Tested byte by byte, so a character outside ASCII fails at its first UTF-8 byte,
            // which is 0x80 or more.
            uint8_t b = static_cast<uint8_t>(ch);
            if (b < 0x20 || b > 0x7E) {
                error = "text: only printable ASCII characters can be typed";
                return false;
            }
            step.keys.push_back(bios_key_for_char(b));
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
    } else if (command == "touch") {
        std::vector<uint64_t> n;
        while (!c.at_end()) {
            uint64_t v = 0;
            if (!parse_number(c.word(), max_script_ms, v)) {
                error = "touch: expected numbers: X Y [X2 Y2] MS";
                return false;
            }
            n.push_back(v);
        }
        if (n.size() != 3 && n.size() != 5) {
            error = "touch: expected X Y [X2 Y2] MS";
            return false;
        }
        // The last number is the duration, so it is left out of the pixel limit; max_script_ms has
        // bounded it already.
        for (size_t i = 0; i + 1 < n.size(); ++i)
            if (n[i] > max_touch_pixel) {
                error = "touch: a pixel is 0 to " + std::to_string(max_touch_pixel);
                return false;
            }
        step.kind = StepKind::touch;
        step.x = int(n[0]);
        step.y = int(n[1]);
        // With three numbers the finger ends where it began: 10 20 500 stays on (10, 20) for 500
        // ms, while 10 20 300 40 500 moves from there to (300, 40).
        step.x2 = int(n.size() == 5 ? n[2] : n[0]);
        step.y2 = int(n.size() == 5 ? n[3] : n[1]);
        step.ms = n.back();
    } else if (command == "dump") {
        step.kind = StepKind::dump;
    } else if (command == "shot") {
        step.kind = StepKind::shot;
        step.ms = default_wait_timeout_ms;
        c.skip_blanks();
        if (!c.rest.empty() && c.rest.front() == '"') {
            if (!parse_quoted(c, step.path, error)) {
                error = "shot: " + error;
                return false;
            }
        } else {
            step.path = std::string(c.word());
        }
        if (step.path.empty()) {
            error = "shot: expected a file name";
            return false;
        }
    } else {
        error = "unknown command \"" + std::string(command) + "\"";
        return false;
    }
    // Whatever a branch left unread is an error, so a shot path with a blank in it has to be
    // quoted.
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
    // The shift leaves the payload bits of the first byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        uint8_t cont = static_cast<uint8_t>(s[i]);
        if ((cont & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // least is indexed by the length: C0 80 decodes to 0, below the 0x80 that a two-byte form must
    // reach. A NUL byte passes these tests and is taken, yet its value is 0 as well, so
    // screen_text_from_utf8 treats it as a failure.
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    s.remove_prefix(n);
    return cp;
}

// --- reading a script -------------------------------------------------------

std::string size_text(size_t bytes) {
    constexpr size_t mib = size_t{1} << 20;
    if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Reads `fd` to its end, but never more than `limit` + 1 bytes: false with
// `too_large` set when there is more than `limit`, or with `error` set when a
// read fails. A descriptor left non-blocking by whoever passed it on is
// waited for.
bool read_bounded(int fd, size_t limit, std::string& text, bool& too_large, std::string& error) {
    text.clear();
    too_large = false;
    char buf[65536];
    for (;;) {
        // Asks for up to one byte past the limit, to tell a text of exactly limit bytes from a
        // longer one: with a limit of 10 and 10 bytes held, want is 1, and a read of 0 shows that
        // the text fits. At this point text is never longer than limit, so want does not drop to 0
        // and look like end of file.
        size_t want = std::min(sizeof buf, limit + 1 - text.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > limit) {
            too_large = true;
            return false;
        }
    }
}

} // namespace

std::string script_source_name(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

bool read_script_file(const std::string& path, std::string& text, std::string& error,
                      size_t limit) {
    const std::string name = script_source_name(path);
    std::string read_error;
    bool too_large = false;
    if (path == "-") {
        if (read_bounded(0, limit, text, too_large, read_error)) return true;
        error = too_large ? name + " is larger than " + size_text(limit) : name + ": " + read_error;
        return false;
    }

    // Looked at before it is opened: opening a FIFO waits for a writer, and
    // opening a device may do something to it.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    // Returns true when the file is refused, with error set. Both looks at the file, by path and
    // by descriptor, go through it and so apply the same rules.
    auto refuse = [&](const struct stat& s) {
        if (S_ISDIR(s.st_mode))
            error = name + " is a directory";
        else if (!S_ISREG(s.st_mode))
            error = name + " is not a regular file";
        else if (static_cast<uint64_t>(s.st_size) > limit)
            error = name + " is larger than " + size_text(limit);
        else
            return false;
        return true;
    };
    if (refuse(st)) return false;
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting if a FIFO has taken the path's place since stat,
        // and O_NOCTTY keeps a terminal found there from becoming the controlling one.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    // The path may have been replaced in between; what counts is what was
    // opened.
    bool ok = false;
    if (::fstat(fd, &st) != 0)
        error = name + ": " + std::strerror(errno);
    else if (!refuse(st)) {
        // The file may grow after fstat, so the limit is applied again to the bytes that are
        // really read.
        ok = read_bounded(fd, limit, text, too_large, read_error);
        if (!ok)
            error =
                too_large ? name + " is larger than " + size_text(limit) : name + ": " + read_error;
    }
    ::close(fd);
    return ok;
}

bool screen_text_from_utf8(std::string_view text, std::string& out) {
    out.clear();
    while (!text.empty()) {
        char32_t cp = take_utf8(text);
        if (cp == 0) return false;
        int code = unicode_to_cp437(cp);
        // Each character becomes one byte, so the result matches screen cells one to one. A code
        // of 0 is refused along with negative ones; out then holds the characters converted so
        // far.
        if (code <= 0) return false;
        out += static_cast<char>(code);
    }
    return true;
}

uint16_t key_from_name(std::string_view name) {
    if (uint16_t key = bios_key_for_name(name)) return key;
    // A raw key word: 0x and one to four hexadecimal digits.
    if (name.size() > 2 && name.size() <= 6 && name[0] == '0' &&
        (name[1] == 'x' || name[1] == 'X')) {
        // At most four digits get this far, so the value fits 16 bits and the cast loses nothing.
        // Zero is refused because 0 is the answer for an unknown key.
        unsigned value = 0;
        const char* first = name.data() + 2;
        const char* last = name.data() + name.size();
        auto [end, ec] = std::from_chars(first, last, value, 16);
        if (ec == std::errc() && end == last && value != 0) return static_cast<uint16_t>(value);
    }
    return 0;
}

bool parse_script(std::string_view source, Script& out, std::string& error) {
    out.steps.clear();
    int number = 0;
    while (!source.empty()) {
        size_t eol = source.find('\n');
        std::string_view line = source.substr(0, eol);
        source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);
        // Counted before blank and comment lines are skipped, so the number is the one an editor
        // shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        Cursor c{line};
        // at_end has skipped the indentation, so a '#' after blanks starts a comment too; one
        // behind a command does not.
        if (c.at_end() || c.rest.front() == '#') continue;
        ScriptStep step;
        step.line = number;
        std::string why;
        if (!parse_line(c.rest, step, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            // Steps from earlier lines stay in out, so only the return value tells a whole script
            // from a broken one.
            return false;
        }
        out.steps.push_back(std::move(step));
    }
    return true;
}

} // namespace host
