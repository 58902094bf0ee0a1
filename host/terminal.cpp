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

void append_cup(std::string& out, int row, int col) {
    char buf[32];
    snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    out += buf;
}

void append_colours(std::string& out, int attr) {
    uint32_t fg = TerminalRenderer::vga_rgb(attr & 0x0F);
    uint32_t bg = TerminalRenderer::vga_rgb((attr >> 4) & 0x07);
    char buf[48];
    snprintf(buf, sizeof buf, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", (fg >> 16) & 0xFF,
             (fg >> 8) & 0xFF, fg & 0xFF, (bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
    out += buf;
}

} // namespace

// --- TerminalRenderer ------------------------------------------------------

uint32_t TerminalRenderer::vga_rgb(int colour) {
    static constexpr uint32_t palette[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    return palette[colour & 0x0F];
}

void TerminalRenderer::invalidate() {
    valid_ = false;
    attr_ = -1;
    cursor_shown_ = -1;
    cursor_row_ = cursor_col_ = -1;
}

std::string TerminalRenderer::render(const TextScreen& screen) {
    std::string out;
    if (screen.cells == nullptr) return out;
    bool cursor_on = screen.cursor_visible && screen.cursor_row >= 0 &&
                     screen.cursor_row < text_rows && screen.cursor_col >= 0 &&
                     screen.cursor_col < text_cols;
    bool drew = false;
    for (int row = 0; row < text_rows; ++row) {
        const uint8_t* now = screen.cells + row * text_cols * 2;
        uint8_t* was = shadow_.data() + row * text_cols * 2;
        int first = 0, last = text_cols - 1;
        if (valid_) {
            while (first < text_cols && now[first * 2] == was[first * 2] &&
                   now[first * 2 + 1] == was[first * 2 + 1])
                ++first;
            if (first == text_cols) continue;
            while (now[last * 2] == was[last * 2] && now[last * 2 + 1] == was[last * 2 + 1])
                --last;
        }
        if (!drew && cursor_shown_ != 0) out += "\x1b[?25l"; // no cursor flying over the cells
        if (!drew) cursor_shown_ = 0;
        drew = true;
        append_cup(out, row, first);
        for (int col = first; col <= last; ++col) {
            int attr = now[col * 2 + 1] & 0x7F; // the blink bit is not shown
            if (attr != attr_) {
                append_colours(out, attr);
                attr_ = attr;
            }
            out += cp437_glyph_utf8(now[col * 2]);
        }
        std::memcpy(was + first * 2, now + first * 2, static_cast<size_t>(last - first + 1) * 2);
    }
    valid_ = true;
    if (cursor_on) {
        if (drew || screen.cursor_row != cursor_row_ || screen.cursor_col != cursor_col_ ||
            cursor_shown_ != 1)
            append_cup(out, screen.cursor_row, screen.cursor_col);
        if (cursor_shown_ != 1) out += "\x1b[?25h";
        cursor_shown_ = 1;
        cursor_row_ = screen.cursor_row;
        cursor_col_ = screen.cursor_col;
    } else {
        if (cursor_shown_ != 0) out += "\x1b[?25l";
        cursor_shown_ = 0;
        cursor_row_ = cursor_col_ = -1;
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
