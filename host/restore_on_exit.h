// Every setting of a host device that this process has changed, kept so
// that it is put back on every way out: a normal close, the end of the
// process (exit, a return from main) and a fatal signal.
//
// Whoever changes a device registers what to put back; whoever undoes the
// change normally (closes the device) drops it. The registry restores what
// is still registered newest first, so that two changes of one device end
// at the setting found before the first. Registering and dropping block the
// handled signals; the handlers use only write, poll, ioctl and tcsetattr
// on descriptors saved in advance.
//
// Signals, while a SignalRestore exists (each display holds one):
//   SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals: everything is
//     put back, then the signal is raised again with the action it had
//     before (the default in the program), so the exit status shows it. An
//     ignored signal stays ignored.
//   SIGTSTP: the terminal is put back for the shell before the stop; the
//     serial ports keep their settings, since the process still holds them.
//   SIGCONT: the terminal is set up again and a redraw is requested.
//   SIGWINCH: a redraw is requested.
#pragma once

#include <cstddef>

struct termios;

namespace host {

// One registered change; 0 when none was registered (the registry is full),
// which only loses the restore on a fatal signal.
using RestoreSlot = int;

// Input modes of the terminal on `fd`: `saved` goes back on the way out and
// for a stop; `set` is set again on SIGCONT.
RestoreSlot keep_terminal_modes(int fd, const termios& saved, const termios& set);
// Terminal modes switched on by writing `setup` to `fd` and off by writing
// `restore` (both must outlive the slot: string literals). `restore` is
// written on the way out and for a stop, `setup` again after the stop.
RestoreSlot keep_terminal_screen(int fd, const char* restore, size_t restore_length,
                                 const char* setup, size_t setup_length);
// A serial device's settings as found at open, put back on the way out; a
// break held on it (note_break_held) is let go first.
RestoreSlot keep_serial_settings(int fd, const termios& saved);
void note_break_held(RestoreSlot slot, bool held);

// The change has been undone by its owner.
void drop_restore(RestoreSlot slot);

// Puts back everything still registered, newest first, and empties the
// registry. Runs at process exit once anything has been registered.
void restore_everything();

// True once after a SIGWINCH or SIGCONT: the terminal's content is unknown.
bool take_redraw_request();

// While at least one exists, the signals above are handled as described.
// Copies hold the handlers too.
class SignalRestore {
  public:
    SignalRestore();
    SignalRestore(const SignalRestore&);
    SignalRestore& operator=(const SignalRestore&) = default;
    ~SignalRestore();
};

// Writes all of `data` to `fd`, waiting up to a second whenever a
// non-blocking descriptor is full, then giving up. Async-signal-safe: the
// terminal's restore string goes out through it.
void write_fully(int fd, const char* data, size_t length);

// Blocks the handled signals for its lifetime, for changes that must be made
// and registered as one.
class HandledSignalsBlocked {
  public:
    HandledSignalsBlocked();
    ~HandledSignalsBlocked();
    HandledSignalsBlocked(const HandledSignalsBlocked&) = delete;
    HandledSignalsBlocked& operator=(const HandledSignalsBlocked&) = delete;

  private:
    alignas(8) unsigned char old_mask_[128]; // sigset_t
};

} // namespace host
