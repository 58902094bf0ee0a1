/*
 * Stands in for a screen and a user: it keeps copies of the last text screen and graphics picture,
 * and feeds input from a byte stream or a script. A descriptor of 0 or more selects the stream;
 * otherwise read_input() runs the script. A script step that has to wait returns false and is
 * called again with its state kept in phase_, until_us_ and next_key_. next_input_deadline_us()
 * says when that call is due, on the same clock as the now_us given to read_input().
 */
#include "host/headless.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <unistd.h>

#include "host/bios_keys.h"
#include "host/cp437.h"
#include "host/png_image.h"

namespace host {

namespace {

constexpr size_t screen_bytes = static_cast<size_t>(text_rows) * text_cols * 2;
constexpr int cell_px = 8;
// A click whose press or release the program never reads fails the script
// after this long, rather than holding it for ever.
constexpr uint64_t click_timeout_ms = 10000;

// Stops at UINT64_MAX instead of wrapping round to a time already past. At 5,000,000 us, 250 ms
// gives 5,250,000.
uint64_t deadline_after(uint64_t now_us, uint64_t ms) {
    uint64_t span = ms * 1000; // ms is bounded by the script parser
    return now_us > UINT64_MAX - span ? UINT64_MAX : now_us + span;
}

// Looks within one row at a time, so text that runs over a row's end is not found. The bytes are
// compared as they lie in video memory, without conversion to UTF-8.
bool screen_shows(const TextScreen& screen, const std::string& text) {
    if (!screen.cells || text.size() > static_cast<size_t>(text_cols)) return false;
    char row[text_cols];
    for (int r = 0; r < text_rows; ++r) {
        // A never-written cell (0) looks like a blank and matches one.
        for (int c = 0; c < text_cols; ++c) {
            // The character comes first in each two-byte cell: row 2, column 5 is at (2 * 80 + 5)
            // * 2 = 330.
            uint8_t ch = screen.cells[(r * text_cols + c) * 2];
            row[c] = static_cast<char>(ch == 0 ? ' ' : ch);
        }
        if (std::string_view(row, text_cols).find(text) != std::string_view::npos) return true;
    }
    return false;
}

} // namespace

// Gives 25 lines whatever the screen holds, with trailing blanks cut and inner ones kept. Null
// cells read as blanks, which makes 25 empty lines.
std::string dump_screen(const TextScreen& screen) {
    std::string out;
    for (int r = 0; r < text_rows; ++r) {
        std::string line;
        // Counted in bytes, not columns, because a glyph can take several bytes in UTF-8.
        size_t kept = 0; // length of the line up to its last non-blank cell
        for (int c = 0; c < text_cols; ++c) {
            uint8_t ch = screen.cells ? screen.cells[(r * text_cols + c) * 2] : 0;
            if (ch == 0 || ch == ' ' || ch == 0xFF) {
                line += ' ';
                continue;
            }
            line += cp437_glyph_utf8(ch);
            kept = line.size();
        }
        line.resize(kept);
        out += line;
        out += '\n';
    }
    return out;
}

HeadlessDisplay::HeadlessDisplay() : cells_(screen_bytes, 0) {}

HeadlessDisplay::HeadlessDisplay(Script script, std::ostream& log)
    : script_(std::move(script)), log_(&log), cells_(screen_bytes, 0) {}

HeadlessDisplay::HeadlessDisplay(Script script) : HeadlessDisplay(std::move(script), std::cerr) {}

// A negative descriptor starts at end of input, so input_fds() offers nothing to wait on.
HeadlessDisplay::HeadlessDisplay(int fd, bool block_for_input)
    : fd_(fd), block_for_input_(block_for_input), eof_(fd < 0), cells_(screen_bytes, 0) {}

bool HeadlessDisplay::open(std::string&) {
    return true;
}

// Copies the cells, since the caller's pointer is to memory that goes on changing; dump() reads
// this copy.
void HeadlessDisplay::refresh(const TextScreen& screen) {
    if (screen.cells) std::memcpy(cells_.data(), screen.cells, screen_bytes);
}

bool HeadlessDisplay::enter_graphics(int width, int height, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "no picture of that size";
        return false;
    }
    in_graphics_ = true;
    ++graphics_entries_;
    // Forgets the frame copied last, so that a picture of generation 7 is copied again after a
    // mode change even if its size and generation are the same.
    frame_generation_ = 0;
    return true;
}

void HeadlessDisplay::refresh_graphics(const GraphicsFrame& frame) {
    if (!frame.pixels || !frame.palette) return;
    // The size is compared too, because the copy is only current if its dimensions match as well.
    if (frame.generation == frame_generation_ && frame.width == frame_width_ &&
        frame.height == frame_height_)
        return;
    frame_width_ = frame.width;
    frame_height_ = frame.height;
    frame_generation_ = frame.generation;
    frame_pixels_.assign(frame.pixels, frame.pixels + size_t(frame.width) * size_t(frame.height));
    frame_palette_.assign(frame.palette, frame.palette + 256 * 3);
}

// Writes the picture refresh_graphics() copied last, where a shot step asks the sink for the
// present one. With nothing copied yet, the pointers passed on are null.
bool HeadlessDisplay::write_png(const std::string& path, std::string& error) const {
    GraphicsFrame f;
    f.width = frame_width_;
    f.height = frame_height_;
    f.pixels = frame_pixels_.empty() ? nullptr : frame_pixels_.data();
    f.palette = frame_palette_.empty() ? nullptr : frame_palette_.data();
    return host::write_png(path, f, error);
}

std::string HeadlessDisplay::dump() const {
    TextScreen s;
    s.cells = cells_.data();
    return dump_screen(s);
}

std::vector<int> HeadlessDisplay::input_fds() const {
    // Only while we want more: a readable descriptor we leave unread would
    // wake every wait at once.
    if (!eof_ && pending_keys_.empty()) return {fd_};
    return {};
}

bool HeadlessDisplay::input_exhausted() const {
    // A stream is used up only when its end has been seen and the last key handed over; a script,
    // when its last step is done.
    if (fd_ >= 0) return eof_ && pending_keys_.empty();
    return next_step_ >= script_.steps.size();
}

uint64_t HeadlessDisplay::next_input_deadline_us() const {
    if (next_step_ >= script_.steps.size()) return UINT64_MAX;
    StepKind kind = script_.steps[next_step_].kind;
    if (kind == StepKind::click) return phase_ == Phase::start ? UINT64_MAX : until_us_;
    // A finger on the move is moved on every 10 ms.
    if (kind == StepKind::touch)
        return phase_ == Phase::start ? 0 : std::min(until_us_, last_touch_us_ + touch_step_us);
    // Keys, moves and dumps have no time of their own to wait for: a keys step goes on when the
    // program takes a key, not when a clock runs out.
    if (kind != StepKind::wait && kind != StepKind::sleep && kind != StepKind::shot)
        return UINT64_MAX;
    // A timed step that has not begun wants to begin now.
    return phase_ == Phase::start ? 0 : until_us_;
}

void HeadlessDisplay::read_input(uint64_t now_us, InputSink& sink) {
    if (fd_ >= 0)
        read_stream(sink);
    else
        run_script(now_us, sink);
}

// --- byte stream ------------------------------------------------------------

void HeadlessDisplay::fill_from_fd(bool block) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, block ? -1 : 0);
    } while (ready < 0 && errno == EINTR);
    // Only a look without blocking gets 0 here. If poll itself fails, the read below decides
    // whether the stream has ended.
    if (ready == 0) return;
    uint8_t buf[512];
    ssize_t n;
    do {
        n = ::read(fd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
        eof_ = true; // end of file, or a stream that cannot be read any more
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        uint8_t b = buf[i];
        // CR LF counts as one key, the one for CR. after_cr_ outlives the call, so the pair is
        // recognised even when split between two reads.
        bool lf_after_cr = after_cr_ && b == '\n';
        after_cr_ = b == '\r';
        if (lf_after_cr) continue;
        // A byte with no BIOS key yields 0 and is dropped.
        if (uint16_t key = bios_key_for_char(b)) pending_keys_.push_back(key);
    }
}

void HeadlessDisplay::read_stream(InputSink& sink) {
    // Read ahead even while the program has a key still to take: a stream at
    // its end stays readable, and until its end is seen every wait on it would
    // return at once. Block for input only when the program has none.
    const bool want_key = sink.keys_waiting() == 0;
    // Blocking repeats, because a read may bring only bytes that make no key. Without blocking,
    // one look is enough.
    while (pending_keys_.empty() && !eof_) {
        fill_from_fd(want_key && block_for_input_);
        if (!(want_key && block_for_input_)) break;
    }
    // Hands over one key a call, and only into an empty keyboard buffer. The others stay in
    // pending_keys_, and meanwhile input_fds() is empty.
    if (!want_key || pending_keys_.empty()) return;
    sink.key(pending_keys_.front());
    pending_keys_.pop_front();
}

// --- script -------------------------------------------------------------------

void HeadlessDisplay::run_script(uint64_t now_us, InputSink& sink) {
    // Several steps can finish in one call: a move and the dump after it are done at once. A step
    // that returns false keeps its place, and only a finished one resets phase_ and next_key_ for
    // its successor.
    while (next_step_ < script_.steps.size()) {
        if (!step(script_.steps[next_step_], now_us, sink)) return;
        ++next_step_;
        phase_ = Phase::start;
        next_key_ = 0;
    }
}

bool HeadlessDisplay::step(const ScriptStep& s, uint64_t now_us, InputSink& sink) {
    // Script rows and columns count from 1, so column 11 is x = 80, the left edge of its cell.
    int x = (s.col - 1) * cell_px;
    int y = (s.row - 1) * cell_px;
    switch (s.kind) {
    case StepKind::keys:
        while (next_key_ < s.keys.size()) {
            // The next key waits until the program has taken the one before; next_key_ remembers
            // the place between calls. The step ends once the last key is handed over, without
            // waiting for it to be taken.
            if (sink.keys_waiting() != 0) return false;
            sink.key(s.keys[next_key_++]);
        }
        return true;
    case StepKind::wait:
        if (phase_ == Phase::start) {
            until_us_ = deadline_after(now_us, s.ms);
            phase_ = Phase::running;
        }
        // Tested before the time-out, so text that is there on the very last call still counts.
        if (screen_shows(sink.screen(), s.screen_text)) return true;
        if (now_us >= until_us_)
            sink.fail("script line " + std::to_string(s.line) + ": timed out waiting for \"" +
                      s.text + "\"\n" + dump_screen(sink.screen()));
        return false;
    case StepKind::sleep:
        if (phase_ == Phase::start) {
            until_us_ = deadline_after(now_us, s.ms);
            phase_ = Phase::running;
        }
        return now_us >= until_us_;
    case StepKind::click:
        // The press is held until the program has read the mouse twice, so a
        // poll that looks for the button going down and then up sees both.
        if (phase_ == Phase::start) {
            sink.mouse(x, y, true);
            mouse_mark_ = sink.mouse_reads();
            phase_ = Phase::pressed;
            // Set once, so the press and the release share one time limit.
            until_us_ = deadline_after(now_us, click_timeout_ms);
        }
        if (now_us >= until_us_)
            sink.fail("script line " + std::to_string(s.line) +
                      ": the program did not read the mouse for the click\n" +
                      dump_screen(sink.screen()));
        if (phase_ == Phase::pressed) {
            // If the count stood at 5 after the press, the release is sent at 7 and the step ends
            // when the count goes beyond its value at the release.
            if (sink.mouse_reads() < mouse_mark_ + 2) return false;
            sink.mouse(x, y, false);
            mouse_mark_ = sink.mouse_reads();
            phase_ = Phase::released;
        }
        return sink.mouse_reads() > mouse_mark_;
    case StepKind::move:
        sink.mouse(x, y, false);
        return true;
    case StepKind::touch: {
        if (phase_ == Phase::start) {
            if (!sink.touch_screen())
                sink.fail("script line " + std::to_string(s.line) +
                          ": touch: there is no touch screen in front of the display");
            start_us_ = now_us;
            until_us_ = deadline_after(now_us, s.ms);
            phase_ = Phase::running;
        }
        // next_input_deadline_us() adds the touch interval to this to time the next movement.
        last_touch_us_ = now_us;
        // Comes before the division below, so a touch of 0 ms, whose start and end coincide, is
        // lifted without dividing by zero.
        if (now_us >= until_us_) {
            sink.touch(s.x2, s.y2, false);
            return true;
        }
        // The share of the way covered so far: from x = 10 to 110 in 1000 ms, 250 ms gives 0.25
        // and x = 35. The first call gives 0, which puts the finger down at the starting point.
        const double f = double(now_us - start_us_) / double(until_us_ - start_us_);
        sink.touch(int(std::lround(s.x + (s.x2 - s.x) * f)),
                   int(std::lround(s.y + (s.y2 - s.y) * f)), true);
        return false;
    }
    case StepKind::dump:
        // Shows the sink's present screen, not the copy from the last refresh(), and flushes so
        // that it appears at once.
        if (log_) *log_ << dump_screen(sink.screen()) << std::flush;
        return true;
    case StepKind::shot: {
        if (phase_ == Phase::start) {
            until_us_ = deadline_after(now_us, s.ms);
            phase_ = Phase::running;
        }
        // The picture the program is showing now, once it has dealt with
        // what was typed before.
        const GraphicsFrame frame = sink.graphics_frame();
        // Both conditions are tried again on each call until the deadline, so the shot can stand
        // directly after the keys that bring the picture up.
        if (frame.width <= 0 || sink.keys_waiting() != 0) {
            if (now_us >= until_us_)
                sink.fail("script line " + std::to_string(s.line) +
                          ": the screen did not show a graphics mode for the shot\n" +
                          dump_screen(sink.screen()));
            return false;
        }
        std::string error;
        if (!host::write_png(s.path, frame, error))
            sink.fail("script line " + std::to_string(s.line) + ": shot: " + error);
        return true;
    }
    }
    // Reached only by a kind with no case above, which counts as done.
    return true;
}

} // namespace host
