#include "host/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/cp437.h"
#include "host/restore_on_exit.h"

namespace host {

namespace {

// Switched on in this order by open() ...
constexpr char setup_sequence[] = "\x1b[?1049h"           // alternate screen
                                  "\x1b[?7l"              // no auto-wrap
                                  "\x1b[?25l"             // cursor hidden
                                  "\x1b[?1000h"           // mouse buttons
                                  "\x1b[?1002h"           // mouse motion while held
                                  "\x1b[?1006h"           // SGR mouse reports
                                  "\x1b[0m\x1b[2J\x1b[H"; // default colours, cleared
// ... and off in reverse order by close() and on the way out
// (host/restore_on_exit).
constexpr char restore_sequence[] = "\x1b[0m"
                                    "\x1b[?1006l"
                                    "\x1b[?1002l"
                                    "\x1b[?1000l"
                                    "\x1b[?25h"
                                    "\x1b[?7h"
                                    "\x1b[?1049l";

// The terminal's modes as found, put back by close(). A process has one
// controlling terminal, so one display at a time may use it.
struct TerminalRecord {
    bool in_use = false;
    termios cooked{};
};

TerminalRecord terminal;

} // namespace

// --- TerminalRenderer ------------------------------------------------------

namespace {

// A cell as the terminal shows it: the blink bit is not shown.
int shown_attr(uint8_t attr) {
    return attr & 0x7F;
}
int fg_of(int attr) {
    return attr & 0x0F;
}
int bg_of(int attr) {
    return (attr >> 4) & 0x07;
}

void append_rgb(std::string& out, uint32_t rgb) {
    char buf[16];
    snprintf(buf, sizeof buf, ";%u;%u;%u", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    out += buf;
}

// The SGR that changes the colours from (fg, bg) to (want_fg, want_bg),
// -1 meaning unknown: only the colour that differs, both in one sequence
// when both do.
void append_colours(std::string& out, int fg, int bg, int want_fg, int want_bg) {
    bool set_fg = fg != want_fg;
    bool set_bg = bg != want_bg;
    if (!set_fg && !set_bg) return;
    out += "\x1b[";
    if (set_fg) {
        out += "38;2";
        append_rgb(out, TerminalRenderer::vga_rgb(want_fg));
    }
    if (set_fg && set_bg) out += ';';
    if (set_bg) {
        out += "48;2";
        append_rgb(out, TerminalRenderer::vga_rgb(want_bg));
    }
    out += 'm';
}

size_t colours_length(int fg, int bg, int want_fg, int want_bg) {
    std::string s;
    append_colours(s, fg, bg, want_fg, want_bg);
    return s.size();
}

// The shorter of CUP and, forwards on the same row from a known column,
// CUF. A column of -1 is unknown.
void append_move(std::string& out, int from_row, int from_col, int row, int col) {
    char cup[32];
    if (col == 0)
        snprintf(cup, sizeof cup, row == 0 ? "\x1b[H" : "\x1b[%dH", row + 1);
    else
        snprintf(cup, sizeof cup, "\x1b[%d;%dH", row + 1, col + 1);
    if (from_row == row && from_col >= 0 && col > from_col) {
        char cuf[32];
        int n = col - from_col;
        if (n == 1)
            snprintf(cuf, sizeof cuf, "\x1b[C");
        else
            snprintf(cuf, sizeof cuf, "\x1b[%dC", n);
        if (strlen(cuf) < strlen(cup)) {
            out += cuf;
            return;
        }
    }
    out += cup;
}

size_t move_length(int from_row, int from_col, int row, int col) {
    std::string s;
    append_move(s, from_row, from_col, row, col);
    return s.size();
}

} // namespace

uint32_t TerminalRenderer::vga_rgb(int colour) {
    static constexpr uint32_t palette[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    return palette[colour & 0x0F];
}

void TerminalRenderer::invalidate() {
    valid_ = false;
    fg_ = bg_ = -1;
    cursor_shown_ = -1;
    term_row_ = term_col_ = -1;
}

// Sends the glyph of cell `index` of `cells` at the terminal's cursor, in
// the colours set now.
void TerminalRenderer::send_glyph(std::string& out, const uint8_t* cells, int index) {
    out += cp437_glyph_utf8(cells[index * 2]);
    term_row_ = index / text_cols;
    int col = index % text_cols;
    // Without auto-wrap the cursor stays in the last column; count it as
    // unknown there rather than rely on how a terminal treats it.
    term_col_ = col + 1 < text_cols ? col + 1 : -1;
}

// The changed cells go out one colour pair at a time: a colour change costs
// 13 to 27 bytes, a cursor move 3 to 8, so a frame sets each pair once and
// moves between the cells that have it, in screen order. The next pair is
// the one cheapest to change to (a pull-down's frame, hot keys and text
// share their background). A run of cells between two of the same pair is
// sent again instead of moved over when all of it has that pair too and
// its glyphs are shorter than the move.
std::string TerminalRenderer::render(const TextScreen& screen) {
    std::string out;
    if (screen.cells == nullptr) return out;
    bool cursor_on = screen.cursor_visible && screen.cursor_row >= 0 &&
                     screen.cursor_row < text_rows && screen.cursor_col >= 0 &&
                     screen.cursor_col < text_cols;
    constexpr int cells = text_rows * text_cols;
    const uint8_t* now = screen.cells;
    auto pair_of = [&](int i) { return shown_attr(now[i * 2 + 1]); };

    std::array<bool, cells> pending{};
    std::array<int, 128> pending_per_pair{};
    int left = 0;
    for (int i = 0; i < cells; ++i) {
        if (valid_ && now[i * 2] == shadow_[i * 2] && pair_of(i) == shown_attr(shadow_[i * 2 + 1]))
            continue;
        pending[i] = true;
        ++pending_per_pair[pair_of(i)];
        ++left;
    }
    if (left > 0) {
        if (cursor_shown_ != 0) out += "\x1b[?25l"; // no cursor flying over the cells
        cursor_shown_ = 0;
    }
    while (left > 0) {
        int pair = -1;
        size_t best = SIZE_MAX;
        for (int p = 0; p < 128; ++p) {
            if (pending_per_pair[p] == 0) continue;
            size_t cost = colours_length(fg_, bg_, fg_of(p), bg_of(p));
            if (cost < best || (cost == best && pending_per_pair[p] > pending_per_pair[pair])) {
                best = cost;
                pair = p;
            }
        }
        append_colours(out, fg_, bg_, fg_of(pair), bg_of(pair));
        fg_ = fg_of(pair);
        bg_ = bg_of(pair);
        for (int i = 0; i < cells && pending_per_pair[pair] > 0; ++i) {
            if (!pending[i] || pair_of(i) != pair) continue;
            int row = i / text_cols, col = i % text_cols;
            if (term_row_ != row || term_col_ != col) {
                bool resend = term_row_ == row && term_col_ >= 0 && term_col_ < col;
                size_t glyph_bytes = 0;
                for (int c = row * text_cols + term_col_; resend && c < i; ++c) {
                    resend = pair_of(c) == pair;
                    glyph_bytes += cp437_glyph_utf8(now[c * 2]).size();
                }
                if (resend && glyph_bytes < move_length(term_row_, term_col_, row, col)) {
                    for (int c = row * text_cols + term_col_; c < i; ++c)
                        send_glyph(out, now, c);
                } else {
                    append_move(out, term_row_, term_col_, row, col);
                }
            }
            send_glyph(out, now, i);
            pending[i] = false;
            --pending_per_pair[pair];
            --left;
        }
    }
    std::memcpy(shadow_.data(), now, cell_bytes);
    valid_ = true;
    if (cursor_on) {
        if (term_row_ != screen.cursor_row || term_col_ != screen.cursor_col) {
            append_move(out, term_row_, term_col_, screen.cursor_row, screen.cursor_col);
            term_row_ = screen.cursor_row;
            term_col_ = screen.cursor_col;
        }
        if (cursor_shown_ != 1) out += "\x1b[?25h";
        cursor_shown_ = 1;
    } else {
        if (cursor_shown_ != 0) out += "\x1b[?25l";
        cursor_shown_ = 0;
    }
    return out;
}

// --- TerminalDisplay -------------------------------------------------------

TerminalDisplay::TerminalDisplay(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    if (!isatty(in_fd) || !isatty(out_fd)) {
        setup_error_ = "The terminal display needs standard input and output on a terminal.";
        return;
    }
    if (terminal.in_use) {
        setup_error_ = "The terminal is already in use by another display.";
        return;
    }
    termios cooked{};
    if (tcgetattr(in_fd, &cooked) != 0) {
        setup_error_ = std::string("Cannot read the terminal settings: ") + strerror(errno) + ".";
        return;
    }
    terminal.in_use = true;
    terminal.cooked = cooked;
    owner_ = true;
    signals_.emplace();
    if (!enter_raw())
        setup_error_ = std::string("Cannot set up the terminal: ") + strerror(errno) + ".";
}

TerminalDisplay::~TerminalDisplay() {
    close();
    if (!owner_) return;
    signals_.reset();
    terminal.in_use = false;
}

// Raw input, one byte at a time and never blocking (VMIN 0, VTIME 0), no
// echo, no flow control, no CR translation. Output processing stays on, so
// that ordinary writes to standard output still end their lines, and so do
// the signal keys (Ctrl+C, Ctrl+\, Ctrl+Z), the user's way out.
bool TerminalDisplay::enter_raw() {
    termios raw = terminal.cooked;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    HandledSignalsBlocked block;
    if (tcsetattr(in_fd_, TCSANOW, &raw) != 0) return false;
    modes_slot_ = keep_terminal_modes(in_fd_, terminal.cooked, raw);
    raw_ = true;
    return true;
}

bool TerminalDisplay::open(std::string& error) {
    if (!setup_error_.empty()) {
        error = setup_error_;
        return false;
    }
    if (open_) return true;
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col != 0 && ws.ws_row != 0 &&
        (ws.ws_col < text_cols || ws.ws_row < text_rows)) {
        char buf[96];
        snprintf(buf, sizeof buf, "The terminal is %ux%u; ORVICAL needs at least %dx%d.",
                 unsigned{ws.ws_col}, unsigned{ws.ws_row}, text_cols, text_rows);
        error = buf;
        return false;
    }
    if (!raw_ && !enter_raw()) {
        error = std::string("Cannot set up the terminal: ") + strerror(errno) + ".";
        return false;
    }
    {
        HandledSignalsBlocked block;
        write_fully(out_fd_, setup_sequence, sizeof setup_sequence - 1);
        screen_slot_ = keep_terminal_screen(out_fd_, restore_sequence, sizeof restore_sequence - 1,
                                            setup_sequence, sizeof setup_sequence - 1);
        take_redraw_request(); // the screen is drawn afresh anyway
    }
    renderer_.invalidate();
    open_ = true;
    return true;
}

void TerminalDisplay::refresh(const TextScreen& screen) {
    if (!open_) return;
    std::string out;
    if (take_redraw_request()) {
        out = "\x1b[0m\x1b[2J";
        renderer_.invalidate();
    }
    out += renderer_.render(screen);
    write_all(out);
}

void TerminalDisplay::close() {
    HandledSignalsBlocked block;
    if (open_) {
        write_fully(out_fd_, restore_sequence, sizeof restore_sequence - 1);
        drop_restore(screen_slot_);
        screen_slot_ = 0;
        open_ = false;
    }
    if (raw_) {
        tcsetattr(in_fd_, TCSADRAIN, &terminal.cooked);
        drop_restore(modes_slot_);
        modes_slot_ = 0;
        raw_ = false;
    }
}

void TerminalDisplay::read_input(uint64_t now_us, InputSink& sink) {
    if (!raw_) return; // a cooked terminal would block the read
    char buf[4096];
    for (int round = 0; round < 16; ++round) {
        ssize_t n = ::read(in_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        input_.feed(std::string_view(buf, static_cast<size_t>(n)), now_us);
        if (static_cast<size_t>(n) < sizeof buf) break;
    }
    input_.flush_expired(now_us);
    for (const TermEvent& e : input_.take_events()) {
        if (e.type == TermEvent::Type::key)
            sink.key(e.key);
        else
            sink.mouse(e.x_px, e.y_px, e.left);
    }
}

void TerminalDisplay::write_all(const std::string& bytes) const {
    if (!bytes.empty()) write_fully(out_fd_, bytes.data(), bytes.size());
}

} // namespace host
