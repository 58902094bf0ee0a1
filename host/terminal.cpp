#include "host/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/cp437.h"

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
// ... and off in reverse order by close() and by the signal handlers.
constexpr char restore_sequence[] = "\x1b[0m"
                                    "\x1b[?1006l"
                                    "\x1b[?1002l"
                                    "\x1b[?1000l"
                                    "\x1b[?25h"
                                    "\x1b[?7h"
                                    "\x1b[?1049l";

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int other_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// What the signal handlers need to put the terminal back. A process has one
// controlling terminal, so there is one record, held by one TerminalDisplay
// at a time, which changes it only with the signals blocked.
struct RestoreRecord {
    int in_fd = -1;
    int out_fd = -1;
    termios cooked{};
    termios raw{};
    volatile sig_atomic_t raw_on = 0;
    volatile sig_atomic_t screen_on = 0;
    volatile sig_atomic_t stopped = 0; // screen left for SIGTSTP
    volatile sig_atomic_t redraw = 0;  // resized or resumed
    struct sigaction previous[NSIG] {};
    bool hooked[NSIG]{};
    bool in_use = false;
};

RestoreRecord record;

void handled_signal_set(sigset_t& set) {
    sigemptyset(&set);
    for (int sig : fatal_signals)
        sigaddset(&set, sig);
    for (int sig : other_signals)
        sigaddset(&set, sig);
}

// Blocks the handled signals for the lifetime of the object.
class SignalBlock {
  public:
    SignalBlock() {
        sigset_t set;
        handled_signal_set(set);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

  private:
    sigset_t old_;
};

// Async-signal-safe.
void write_fully(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0) continue;
            return;
        }
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// Puts the terminal back as it was before us. Async-signal-safe.
void put_back_now() {
    if (record.screen_on) write_fully(record.out_fd, restore_sequence, sizeof restore_sequence - 1);
    if (record.raw_on) tcsetattr(record.in_fd, TCSANOW, &record.cooked);
}

bool is_fault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    put_back_now();
    record.screen_on = 0;
    record.raw_on = 0;
    sigaction(sig, &record.previous[sig], nullptr);
    record.hooked[sig] = false;
    // A fault returns to the faulting instruction and meets the previous
    // action there; anything else is raised again, to be delivered when
    // this handler returns.
    if (!is_fault(sig) || info == nullptr || info->si_code <= 0) raise(sig);
    errno = saved_errno;
}

void install(int sig);

void on_stop(int) {
    int saved_errno = errno;
    put_back_now();
    record.stopped = 1;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    install(SIGTSTP);
    errno = saved_errno;
}

void chain(int sig) {
    const struct sigaction& prev = record.previous[sig];
    if (prev.sa_flags & SA_SIGINFO) {
        if (prev.sa_sigaction) prev.sa_sigaction(sig, nullptr, nullptr);
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler) {
        prev.sa_handler(sig);
    }
}

void on_continue(int sig) {
    int saved_errno = errno;
    if (record.raw_on) tcsetattr(record.in_fd, TCSANOW, &record.raw);
    if (record.screen_on && record.stopped)
        write_fully(record.out_fd, setup_sequence, sizeof setup_sequence - 1);
    record.stopped = 0;
    record.redraw = 1;
    chain(sig);
    errno = saved_errno;
}

void on_resize(int sig) {
    record.redraw = 1;
    chain(sig);
}

void install(int sig) {
    struct sigaction sa {};
    handled_signal_set(sa.sa_mask);
    if (sig == SIGTSTP) {
        sa.sa_handler = on_stop;
        sa.sa_flags = SA_RESTART;
    } else if (sig == SIGCONT) {
        sa.sa_handler = on_continue;
        sa.sa_flags = SA_RESTART;
    } else if (sig == SIGWINCH) {
        sa.sa_handler = on_resize;
        sa.sa_flags = SA_RESTART;
    } else {
        sa.sa_sigaction = on_fatal_signal;
        sa.sa_flags = SA_SIGINFO;
    }
    sigaction(sig, &sa, nullptr);
}

void hook_signals() {
    SignalBlock block;
    auto hook = [](int sig) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) return;
        // An ignored signal stays ignored (nohup, a background job).
        if (sig != SIGWINCH && sig != SIGCONT && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_IGN)
            return;
        record.previous[sig] = old;
        record.hooked[sig] = true;
        install(sig);
    };
    for (int sig : fatal_signals)
        hook(sig);
    for (int sig : other_signals)
        hook(sig);
}

void unhook_signals() {
    SignalBlock block;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!record.hooked[sig]) continue;
        sigaction(sig, &record.previous[sig], nullptr);
        record.hooked[sig] = false;
    }
}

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
    if (record.in_use) {
        setup_error_ = "The terminal is already in use by another display.";
        return;
    }
    termios cooked{};
    if (tcgetattr(in_fd, &cooked) != 0) {
        setup_error_ = std::string("Cannot read the terminal settings: ") + strerror(errno) + ".";
        return;
    }
    {
        SignalBlock block;
        record.in_use = true;
        record.in_fd = in_fd;
        record.out_fd = out_fd;
        record.cooked = cooked;
        record.raw_on = 0;
        record.screen_on = 0;
        record.stopped = 0;
        record.redraw = 0;
    }
    owner_ = true;
    hook_signals();
    if (!enter_raw())
        setup_error_ = std::string("Cannot set up the terminal: ") + strerror(errno) + ".";
}

TerminalDisplay::~TerminalDisplay() {
    close();
    if (!owner_) return;
    unhook_signals();
    SignalBlock block;
    record.in_use = false;
}

// Raw input, one byte at a time and never blocking (VMIN 0, VTIME 0), no
// echo, no flow control, no CR translation. Output processing stays on, so
// that ordinary writes to standard output still end their lines, and so do
// the signal keys (Ctrl+C, Ctrl+\, Ctrl+Z), the user's way out.
bool TerminalDisplay::enter_raw() {
    termios raw = record.cooked;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    SignalBlock block;
    if (tcsetattr(in_fd_, TCSANOW, &raw) != 0) return false;
    record.raw = raw;
    record.raw_on = 1;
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
        SignalBlock block;
        write_fully(out_fd_, setup_sequence, sizeof setup_sequence - 1);
        record.screen_on = 1;
        record.redraw = 0;
    }
    renderer_.invalidate();
    open_ = true;
    return true;
}

void TerminalDisplay::refresh(const TextScreen& screen) {
    if (!open_) return;
    std::string out;
    if (record.redraw) {
        record.redraw = 0;
        out = "\x1b[0m\x1b[2J";
        renderer_.invalidate();
    }
    out += renderer_.render(screen);
    write_all(out);
}

void TerminalDisplay::close() {
    SignalBlock block;
    if (open_) {
        write_fully(out_fd_, restore_sequence, sizeof restore_sequence - 1);
        record.screen_on = 0;
        open_ = false;
    }
    if (raw_) {
        tcsetattr(in_fd_, TCSADRAIN, &record.cooked);
        record.raw_on = 0;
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
