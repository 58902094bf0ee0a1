#include "host/restore_on_exit.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

static_assert(sizeof(sigset_t) <= 128 && alignof(sigset_t) <= 8, "saved signal mask does not fit");

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int job_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// The terminal the program and the shell share, eight serial ports, the
// custom UARTs: far more than a run changes.
constexpr int max_entries = 64;

enum class Kind { terminal_modes, terminal_screen, serial_settings };

struct Entry {
    RestoreSlot slot = 0;
    Kind kind = Kind::serial_settings;
    int fd = -1;
    termios saved{}; // termios kinds: what goes back
    termios set{};   // terminal modes: what is set again after a stop
    const char* restore = nullptr;
    size_t restore_length = 0;
    const char* setup = nullptr;
    size_t setup_length = 0;
    bool break_held = false;
};

// Process-wide by nature: signal and exit handlers take no argument. The
// entries and their count change only with the handled signals blocked, so
// a handler always sees whole entries.
struct Registry {
    Entry entries[max_entries];
    int count = 0; // entries in use, oldest first
    RestoreSlot last_slot = 0;
    bool exit_hooked = false;
    int holders = 0; // SignalRestore objects alive
    struct sigaction previous[NSIG] {};
    bool hooked[NSIG]{};
    volatile sig_atomic_t stopped = 0; // the terminal was put back for SIGTSTP
    volatile sig_atomic_t redraw = 0;
};

constinit Registry registry;

void handled_signal_set(sigset_t& set) {
    sigemptyset(&set);
    for (int sig : fatal_signals)
        sigaddset(&set, sig);
    for (int sig : job_signals)
        sigaddset(&set, sig);
}

// --- restoring: async-signal-safe ------------------------------------------

void set_termios(int fd, const termios& t) {
    while (::tcsetattr(fd, TCSANOW, &t) < 0 && errno == EINTR) {
    }
}

bool is_terminal_kind(const Entry& e) {
    return e.kind == Kind::terminal_modes || e.kind == Kind::terminal_screen;
}

void put_back(const Entry& e) {
    switch (e.kind) {
    case Kind::terminal_screen:
        write_fully(e.fd, e.restore, e.restore_length);
        break;
    case Kind::terminal_modes:
        set_termios(e.fd, e.saved);
        break;
    case Kind::serial_settings:
        if (e.break_held) ::ioctl(e.fd, TIOCCBRK);
        set_termios(e.fd, e.saved);
        break;
    }
}

// Everything, newest first; nothing is left to put back afterwards.
void put_back_all() {
    for (int i = registry.count; i-- > 0;)
        put_back(registry.entries[i]);
    registry.count = 0;
}

// --- the handlers ----------------------------------------------------------

bool is_fault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    put_back_all();
    sigaction(sig, &registry.previous[sig], nullptr);
    registry.hooked[sig] = false;
    // A fault returns to the faulting instruction and meets the previous
    // action there; anything else is raised again, to be delivered when
    // this handler returns.
    if (!is_fault(sig) || info == nullptr || info->si_code <= 0) raise(sig);
    errno = saved_errno;
}

void install(int sig);

void on_stop(int) {
    int saved_errno = errno;
    // The terminal goes back to the shell; the serial ports stay ours.
    for (int i = registry.count; i-- > 0;)
        if (is_terminal_kind(registry.entries[i])) put_back(registry.entries[i]);
    registry.stopped = 1;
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
    const struct sigaction& prev = registry.previous[sig];
    if (prev.sa_flags & SA_SIGINFO) {
        if (prev.sa_sigaction) prev.sa_sigaction(sig, nullptr, nullptr);
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler) {
        prev.sa_handler(sig);
    }
}

void on_continue(int sig) {
    int saved_errno = errno;
    // Oldest first, the order they were set up in. The input modes are set
    // again on any continue (whoever stopped us may have changed them); the
    // screen only after our own stop put it back.
    for (int i = 0; i < registry.count; ++i) {
        const Entry& e = registry.entries[i];
        if (e.kind == Kind::terminal_modes)
            set_termios(e.fd, e.set);
        else if (e.kind == Kind::terminal_screen && registry.stopped)
            write_fully(e.fd, e.setup, e.setup_length);
    }
    registry.stopped = 0;
    registry.redraw = 1;
    chain(sig);
    errno = saved_errno;
}

void on_resize(int sig) {
    registry.redraw = 1;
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
    auto hook = [](int sig) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) return;
        // An ignored signal stays ignored (nohup, a background job).
        if (sig != SIGWINCH && sig != SIGCONT && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_IGN)
            return;
        registry.previous[sig] = old;
        registry.hooked[sig] = true;
        install(sig);
    };
    for (int sig : fatal_signals)
        hook(sig);
    for (int sig : job_signals)
        hook(sig);
}

void unhook_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!registry.hooked[sig]) continue;
        sigaction(sig, &registry.previous[sig], nullptr);
        registry.hooked[sig] = false;
    }
}

// --- the registry ----------------------------------------------------------

void restore_at_exit() {
    restore_everything();
}

RestoreSlot add(const Entry& e) {
    HandledSignalsBlocked block;
    if (!registry.exit_hooked) {
        registry.exit_hooked = true;
        std::atexit(restore_at_exit);
    }
    if (registry.count >= max_entries) return 0;
    Entry& entry = registry.entries[registry.count];
    entry = e;
    entry.slot = ++registry.last_slot;
    ++registry.count;
    return entry.slot;
}

// Index of `slot`, or -1 (never registered, dropped, or already put back).
int find(RestoreSlot slot) {
    if (slot == 0) return -1;
    for (int i = 0; i < registry.count; ++i)
        if (registry.entries[i].slot == slot) return i;
    return -1;
}

} // namespace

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

RestoreSlot keep_terminal_modes(int fd, const termios& saved, const termios& set) {
    Entry e;
    e.kind = Kind::terminal_modes;
    e.fd = fd;
    e.saved = saved;
    e.set = set;
    return add(e);
}

RestoreSlot keep_terminal_screen(int fd, const char* restore, size_t restore_length,
                                 const char* setup, size_t setup_length) {
    Entry e;
    e.kind = Kind::terminal_screen;
    e.fd = fd;
    e.restore = restore;
    e.restore_length = restore_length;
    e.setup = setup;
    e.setup_length = setup_length;
    return add(e);
}

RestoreSlot keep_serial_settings(int fd, const termios& saved) {
    Entry e;
    e.kind = Kind::serial_settings;
    e.fd = fd;
    e.saved = saved;
    return add(e);
}

void note_break_held(RestoreSlot slot, bool held) {
    HandledSignalsBlocked block;
    int i = find(slot);
    if (i >= 0) registry.entries[i].break_held = held;
}

void drop_restore(RestoreSlot slot) {
    HandledSignalsBlocked block;
    int i = find(slot);
    if (i < 0) return;
    for (; i + 1 < registry.count; ++i)
        registry.entries[i] = registry.entries[i + 1];
    --registry.count;
}

void restore_everything() {
    HandledSignalsBlocked block;
    put_back_all();
}

bool take_redraw_request() {
    if (!registry.redraw) return false;
    registry.redraw = 0;
    return true;
}

SignalRestore::SignalRestore() {
    HandledSignalsBlocked block;
    if (registry.holders++ == 0) hook_signals();
}

SignalRestore::SignalRestore(const SignalRestore&) : SignalRestore() {}

SignalRestore::~SignalRestore() {
    HandledSignalsBlocked block;
    if (--registry.holders == 0) unhook_signals();
}

HandledSignalsBlocked::HandledSignalsBlocked() {
    sigset_t set;
    handled_signal_set(set);
    sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(old_mask_));
}

HandledSignalsBlocked::~HandledSignalsBlocked() {
    sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(old_mask_), nullptr);
}

} // namespace host
