#include "host/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "host/bios_keys.h"
#include "host/cp437.h"
#include "host/restore_on_exit.h"

#ifndef ORDER_BUDGET
#define ORDER_BUDGET 360000
#endif
namespace host {

namespace {

// Switched on in this order by open() ...
constexpr char setup_sequence[] = "\x1b[?1049h"           // alternate screen
                                  "\x1b[?7l"              // no auto-wrap
                                  "\x1b[?25l"             // cursor hidden
                                  "\x1b[?1000h"           // mouse buttons
                                  "\x1b[?1002h"           // mouse motion while held
                                  "\x1b[?1006h"           // SGR mouse reports
                                  "\x1b[r"                // scrolling region: the whole screen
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

constexpr int screen_cells = text_rows * text_cols;

// A cell as the terminal shows it: the blink bit is not shown.
int shown_attr(uint8_t attr) {
    return attr & 0x7F;
}
int fg_of(int pair) {
    return pair & 0x0F;
}
int bg_of(int pair) {
    return (pair >> 4) & 0x07;
}

int digits(int n) {
    return n < 10 ? 1 : n < 100 ? 2 : 3;
}

// The SGR parameters that set each VGA colour: "38;2;r;g;b" and "48;2;r;g;b".
struct ColourCodes {
    std::array<std::string, 16> fg, bg;
};

const ColourCodes& colour_codes() {
    static const ColourCodes codes = [] {
        ColourCodes c;
        for (int i = 0; i < 16; ++i) {
            uint32_t rgb = TerminalRenderer::vga_rgb(i);
            char buf[32];
            snprintf(buf, sizeof buf, "2;%u;%u;%u", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
                     rgb & 0xFF);
            c.fg[i] = std::string("38;") + buf;
            c.bg[i] = std::string("48;") + buf;
        }
        return c;
    }();
    return codes;
}

// The colours the terminal shows with `pen`'s settings, or -1 when unknown.
int shown_fg(const TerminalPen& pen) {
    return pen.reverse < 0 ? -1 : pen.reverse ? pen.bg : pen.fg;
}
int shown_bg(const TerminalPen& pen) {
    return pen.reverse < 0 ? -1 : pen.reverse ? pen.fg : pen.bg;
}

// The one SGR that makes the terminal show `fg` on `bg`; appended to `out`
// (when not null) and `pen` updated. Returns its length, 0 when the colours
// are shown already. Either the colours are set as they are, or swapped with
// reverse video on, whichever is shorter: a highlight bar is often its menu's
// colours swapped, and turning reverse video on or off costs 4 or 5 bytes
// where a colour costs 13 to 19. The colours themselves are always the exact
// 24-bit ones.
size_t change_colours(std::string* out, TerminalPen& pen, int fg, int bg) {
    if (shown_fg(pen) == fg && shown_bg(pen) == bg) return 0;
    const ColourCodes& codes = colour_codes();
    size_t best = SIZE_MAX;
    int best_reverse = 0;
    for (int reverse : {pen.reverse == 1 ? 1 : 0, pen.reverse == 1 ? 0 : 1}) {
        int set_fg = reverse ? bg : fg, set_bg = reverse ? fg : bg;
        size_t params = 0, count = 0;
        if (pen.reverse != reverse) params += reverse || pen.reverse < 0 ? 1 : 2, ++count;
        if (pen.fg != set_fg) params += codes.fg[set_fg].size(), ++count;
        if (pen.bg != set_bg) params += codes.bg[set_bg].size(), ++count;
        size_t length = 3 + params + count - 1; // ESC [ ... m, ';' between
        if (length < best) {
            best = length;
            best_reverse = reverse;
        }
    }
    int set_fg = best_reverse ? bg : fg, set_bg = best_reverse ? fg : bg;
    if (out != nullptr) {
        std::string sgr = "\x1b[";
        auto add = [&](const std::string& p) {
            if (sgr.size() > 2) sgr += ';';
            sgr += p;
        };
        // Reverse video on, off, or, from an unknown state, off by a reset
        // (the colours are unknown too then, and set in the same SGR).
        if (pen.reverse != best_reverse) add(best_reverse ? "7" : pen.reverse < 0 ? "0" : "27");
        if (pen.fg != set_fg) add(codes.fg[set_fg]);
        if (pen.bg != set_bg) add(codes.bg[set_bg]);
        *out += sgr + 'm';
    }
    pen.reverse = best_reverse;
    pen.fg = set_fg;
    pen.bg = set_bg;
    return best;
}

// The shortest cursor move from the pen's position to (row, col): CUP, or,
// from a known row, a vertical part (IND or RI, CUU or CUD) and a horizontal part (CUF;
// CUB or backspaces; CR or CHA). Appended to `out` when not null; returns
// its length. A position of -1 is unknown.
size_t move_cursor(std::string* out, const TerminalPen& pen, int row, int col) {
    if (pen.row == row && pen.col == col) return 0;
    // CUP: ESC [ H, ESC [ r H, ESC [ ; c H (row 1 is the default) or ESC [ r ; c H.
    size_t cup = 3 + (row > 0 ? digits(row + 1) : 0) + (col > 0 ? 1 + digits(col + 1) : 0);
    if (pen.row < 0) {
        if (out != nullptr) {
            char buf[32];
            if (col == 0)
                snprintf(buf, sizeof buf, row == 0 ? "\x1b[H" : "\x1b[%dH", row + 1);
            else if (row == 0)
                snprintf(buf, sizeof buf, "\x1b[;%dH", col + 1);
            else
                snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
            *out += buf;
        }
        return cup;
    }
    // One row down or up is IND (ESC D) or RI (ESC M), which never scroll
    // here: the cursor is not on the last row when it goes down, nor on the
    // first when it goes up.
    int down = row - pen.row;
    size_t vertical = down == 0 ? 0 : std::abs(down) == 1 ? 2 : 3 + digits(std::abs(down));
    enum class H { none, forward, back_cub, back_bs, cr, cha } h = H::none;
    size_t horizontal = 0;
    if (pen.col != col) {
        h = H::cha; // ESC [ c G
        horizontal = 3 + (col > 0 ? digits(col + 1) : 0);
        auto consider = [&](H kind, size_t length) {
            if (length < horizontal) {
                h = kind;
                horizontal = length;
            }
        };
        if (col == 0) consider(H::cr, 1);
        if (pen.col >= 0 && col > pen.col) {
            int n = col - pen.col;
            consider(H::forward, 3 + (n > 1 ? digits(n) : 0));
        }
        if (pen.col >= 0 && col < pen.col) {
            int n = pen.col - col;
            consider(H::back_bs, size_t(n));
            consider(H::back_cub, 3 + (n > 1 ? digits(n) : 0));
        }
    }
    if (cup <= vertical + horizontal) {
        TerminalPen unknown;
        return move_cursor(out, unknown, row, col);
    }
    if (out != nullptr) {
        char buf[32];
        auto relative = [&](int n, char final) {
            if (n == 1)
                snprintf(buf, sizeof buf, "\x1b[%c", final);
            else
                snprintf(buf, sizeof buf, "\x1b[%d%c", n, final);
            *out += buf;
        };
        if (down == 1)
            *out += "\x1b"
                    "D";
        else if (down == -1)
            *out += "\x1bM";
        else if (down != 0)
            relative(std::abs(down), down > 0 ? 'B' : 'A');
        switch (h) {
        case H::none:
            break;
        case H::forward:
            relative(col - pen.col, 'C');
            break;
        case H::back_cub:
            relative(pen.col - col, 'D');
            break;
        case H::back_bs:
            out->append(size_t(pen.col - col), '\b');
            break;
        case H::cr:
            *out += '\r';
            break;
        case H::cha:
            if (col == 0)
                *out += "\x1b[G";
            else
                relative(col + 1, 'G');
            break;
        }
    }
    return vertical + horizontal;
}

// One way of drawing a frame's changed cells, tried on copies of the
// terminal's state so that several can be compared.
class FramePlan {
  public:
    FramePlan(const uint8_t* now, const std::array<bool, screen_cells>& pending,
              const std::array<std::vector<int>, 128>& cells_of_pair,
              const std::array<int, 128>& runs_of_pair, TerminalPen pen)
        : now_(now), pending_(pending), cells_of_pair_(&cells_of_pair),
          runs_of_pair_(&runs_of_pair), pen_(pen) {
        for (int p = 0; p < 128; ++p)
            left_of_pair_[p] = static_cast<int>(cells_of_pair[p].size());
    }

    // Draws the pairs in `order`; with an empty order, each next pair is the
    // one cheapest to change the colours to (ties: the one with most cells).
    void draw(const std::vector<int>& order, size_t give_up_after) {
        size_t steps = order.empty() ? SIZE_MAX : order.size();
        for (size_t k = 0; k < steps && out_.size() < give_up_after; ++k) {
            int pair = order.empty() ? cheapest_pair() : order[k];
            if (pair < 0) break;
            change_colours(&out_, pen_, fg_of(pair), bg_of(pair));
            if ((*runs_of_pair_)[pair] > 48) {
                draw_pair(pair, false);
            } else {
                FramePlan in_screen_order = *this;
                in_screen_order.draw_pair(pair, false);
                draw_pair(pair, true);
                if (in_screen_order.out_.size() < out_.size()) *this = std::move(in_screen_order);
            }
        }
    }

    const std::string& output() const { return out_; }
    const TerminalPen& pen() const { return pen_; }

  private:
    int pair_of(int i) const { return shown_attr(now_[i * 2 + 1]); }

    int cheapest_pair() {
        int pair = -1;
        size_t best = SIZE_MAX;
        for (int p = 0; p < 128; ++p) {
            if (left_of_pair_[p] == 0) continue;
            TerminalPen pen = pen_;
            size_t cost = change_colours(nullptr, pen, fg_of(p), bg_of(p));
            if (cost < best || (cost == best && left_of_pair_[p] > left_of_pair_[pair])) {
                best = cost;
                pair = p;
            }
        }
        return pair;
    }

    // What it costs to write over cell `i` on the way along a row in the
    // colours shown now, or -1 when it must not be written: a cell that is
    // done and has these colours is sent again as it is; a cell still to be
    // drawn in other colours takes a one-byte stand-in, as it is drawn
    // properly later in this frame.
    int pass_bytes(int i, int pair) const {
        if (!pending_[i]) {
            return pair_of(i) == pair ? static_cast<int>(cp437_glyph_utf8(now_[i * 2]).size()) : -1;
        }
        return 1;
    }

    void pass_over(int i) {
        std::string_view glyph = cp437_glyph_utf8(now_[i * 2]);
        if (pending_[i] && glyph.size() != 1) glyph = " ";
        out_ += glyph;
        ++pen_.col;
    }

    void draw_cell(int i) {
        out_ += cp437_glyph_utf8(now_[i * 2]);
        pending_[i] = false;
        --left_of_pair_[pair_of(i)];
        int col = i % text_cols;
        pen_.row = i / text_cols;
        // Without auto-wrap the cursor stays in the last column; count it
        // as unknown there rather than rely on how a terminal treats it.
        pen_.col = col + 1 < text_cols ? col + 1 : -1;
    }

    // The cells of `pair` go out run by run, each time the run cheapest to
    // reach from where the cursor is (`nearest`) or the next in screen
    // order: by a move, or, along the row, by writing over the cells up to
    // it when that is shorter. Neither order is always the shorter (moving
    // down a box's edge, back to the first column), so both are tried.
    void draw_pair(int pair, bool nearest) {
        const std::vector<int>& cells = (*cells_of_pair_)[pair];
        size_t first = 0; // cells before it are drawn
        while (left_of_pair_[pair] > 0) {
            while (!pending_[cells[first]])
                ++first;
            int target = -1;
            size_t best = SIZE_MAX;
            int pass_to = -1; // the cell reached by writing over the cells before it
            size_t pass_cost = SIZE_MAX;
            if (pen_.row >= 0 && pen_.col >= 0) {
                size_t bytes = 0;
                for (int i = pen_.row * text_cols + pen_.col, end = (pen_.row + 1) * text_cols;
                     i < end && bytes < 16; ++i) {
                    if (pending_[i] && pair_of(i) == pair) {
                        pass_to = i;
                        pass_cost = bytes;
                        break;
                    }
                    int b = pass_bytes(i, pair);
                    if (b < 0) break;
                    bytes += static_cast<size_t>(b);
                }
            }
            for (size_t k = first; k < cells.size(); ++k) {
                int i = cells[k];
                if (!pending_[i]) continue;
                bool run_start = i % text_cols == 0 || !pending_[i - 1] || pair_of(i - 1) != pair;
                if (!run_start && i != pass_to) continue;
                size_t cost = move_cursor(nullptr, pen_, i / text_cols, i % text_cols);
                if (i == pass_to) cost = std::min(cost, pass_cost);
                if (cost < best) {
                    best = cost;
                    target = i;
                }
                if (!nearest) break;
            }
            int row = target / text_cols, col = target % text_cols;
            if (target == pass_to && pass_cost < move_cursor(nullptr, pen_, row, col)) {
                for (int i = row * text_cols + pen_.col; i < target; ++i)
                    pass_over(i);
            } else {
                move_cursor(&out_, pen_, row, col);
                pen_.row = row;
                pen_.col = col;
            }
            for (int i = target; i < (row + 1) * text_cols && pending_[i] && pair_of(i) == pair;
                 ++i)
                draw_cell(i);
        }
    }

    const uint8_t* now_;
    std::array<bool, screen_cells> pending_;
    const std::array<std::vector<int>, 128>* cells_of_pair_;
    std::array<int, 128> left_of_pair_{};
    const std::array<int, 128>* runs_of_pair_; // at the start of the frame
    TerminalPen pen_;
    std::string out_;
};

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
    pen_ = TerminalPen{};
    cursor_shown_ = -1;
}

// The changed cells go out one colour pair at a time: a colour change costs
// 4 to 31 bytes, a cursor move 1 to 8, so a frame sets each pair once and
// moves between the cells that have it. The order of the pairs decides what
// the colour changes and the moves between pairs cost; with few pairs (a
// pull-down, a box) every order is tried and the shortest output kept, with
// many (a whole new screen) the next pair is the one cheapest to change to.
std::string TerminalRenderer::render(const TextScreen& screen) {
    std::string out;
    if (screen.cells == nullptr) return out;
    bool cursor_on = screen.cursor_visible && screen.cursor_row >= 0 &&
                     screen.cursor_row < text_rows && screen.cursor_col >= 0 &&
                     screen.cursor_col < text_cols;
    const uint8_t* now = screen.cells;

    std::array<bool, screen_cells> pending{};
    std::array<std::vector<int>, 128> cells_of_pair;
    std::array<int, 128> runs_of_pair{}; // runs of a pair's cells along a row
    std::vector<int> pairs;
    int left = 0;
    for (int i = 0; i < screen_cells; ++i) {
        int pair = shown_attr(now[i * 2 + 1]);
        if (valid_ && now[i * 2] == shadow_[i * 2] && pair == shown_attr(shadow_[i * 2 + 1]))
            continue;
        pending[i] = true;
        if (cells_of_pair[pair].empty()) pairs.push_back(pair);
        if (cells_of_pair[pair].empty() || cells_of_pair[pair].back() != i - 1 ||
            i % text_cols == 0)
            ++runs_of_pair[pair];
        cells_of_pair[pair].push_back(i);
        ++left;
    }
    if (left > 0) {
        if (cursor_shown_ != 0) out += "\x1b[?25l"; // no cursor flying over the cells
        cursor_shown_ = 0;
        // Every order while that is little work (a pull-down, a box: a
        // millisecond at the most), one greedy order otherwise. The work of
        // an order grows with the cells, and with the square of the runs
        // for the runs taken nearest first.
        std::sort(pairs.begin(), pairs.end());
        size_t orders = 1, runs_squared = 0;
        for (size_t n = 2; n <= pairs.size(); ++n)
            orders *= n;
        for (int p : pairs)
            runs_squared += size_t(runs_of_pair[p]) * size_t(runs_of_pair[p]);
        bool search = pairs.size() <= 6 && orders * static_cast<size_t>(left) <= 20'000 &&
                      orders * runs_squared <= 100'000;
        FramePlan first(now, pending, cells_of_pair, runs_of_pair, pen_);
        first.draw(search ? pairs : std::vector<int>{}, SIZE_MAX);
        std::string best = first.output();
        TerminalPen best_pen = first.pen();
        while (search && std::next_permutation(pairs.begin(), pairs.end())) {
            FramePlan plan(now, pending, cells_of_pair, runs_of_pair, pen_);
            plan.draw(pairs, best.size());
            if (plan.output().size() < best.size()) {
                best = plan.output();
                best_pen = plan.pen();
            }
        }
        out += best;
        pen_ = best_pen;
    }
    std::memcpy(shadow_.data(), now, cell_bytes);
    valid_ = true;
    if (cursor_on) {
        move_cursor(&out, pen_, screen.cursor_row, screen.cursor_col);
        pen_.row = screen.cursor_row;
        pen_.col = screen.cursor_col;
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
// the signal keys (Ctrl+C, Ctrl+\, Ctrl+Z), the user's way out; but a CR
// the renderer sends as a cursor move must reach the terminal as a CR.
bool TerminalDisplay::enter_raw() {
    termios raw = terminal.cooked;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_oflag &= ~static_cast<tcflag_t>(OCRNL | ONOCR | ONLRET);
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
    graphics_window_.close();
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
    last_read_us_ = now_us;
    if (graphics_window_.is_open()) {
        graphics_window_.take_events(sink, graphics_width_, graphics_height_, sink.touch_screen());
        if (graphics_window_.take_close_request()) sink.key(bios_key::escape);
    }
}

uint64_t TerminalDisplay::next_input_deadline_us() const {
    uint64_t deadline = input_.deadline_us();
    // SDL's events have no descriptor to wait on: they are looked at every
    // 10 ms while the window is open.
    if (graphics_window_.is_open()) deadline = std::min(deadline, last_read_us_ + 10'000);
    return deadline;
}

bool TerminalDisplay::can_show_graphics() const {
    if (graphics_possible_ < 0) {
        std::string driver, why;
        graphics_possible_ =
            setup_error_.empty() && sdl_video_available(is_linux_console(in_fd_), driver, why);
    }
    return graphics_possible_ == 1;
}

bool TerminalDisplay::enter_graphics(int width, int height, std::string& error) {
    if (!can_show_graphics()) {
        error = "there is no display for a graphics window beside this terminal";
        return false;
    }
    if (width <= 0 || height <= 0) {
        error = "no picture of " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    SdlWindow::Options options;
    options.fullscreen = true;
    options.picture_width = width;
    options.picture_height = height;
    options.allow_kms = is_linux_console(in_fd_);
    if (!graphics_window_.open(options, error)) return false;
    graphics_width_ = width;
    graphics_height_ = height;
    return true;
}

void TerminalDisplay::refresh_graphics(const GraphicsFrame& frame) {
    graphics_window_.present_frame(frame);
}

void TerminalDisplay::leave_graphics() {
    if (!graphics_window_.is_open()) return;
    graphics_window_.close();
    // On the Linux console the window took the screen: draw it all again.
    renderer_.invalidate();
}

void TerminalDisplay::write_all(const std::string& bytes) const {
    if (!bytes.empty()) write_fully(out_fd_, bytes.data(), bytes.size());
}

} // namespace host
