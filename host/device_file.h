// Opening a host device for one program's own use.
#pragma once

#include <string>

namespace host {

// Opens `path` for reading and writing, non-blocking, without making it the
// controlling terminal, closed on exec, and locks it (flock, and TIOCEXCL
// for a terminal) so that no other program can use it meanwhile. With
// `must_be_tty` anything but a terminal is refused, and so is the program's
// own terminal (see is_own_terminal). Returns the descriptor, or -1 with
// `error` saying why ("<path>: in use by another program", "<path> is this
// program's own terminal").
// When the device exists but this user may not open it, `error` says so
// with the usual fix (membership of the group that owns the device) and
// `denied`, when given, is set.
int open_device(const std::string& path, bool must_be_tty, std::string& error,
                bool* denied = nullptr);

// "<path>: permission denied; ..." with the group that owns `path`.
std::string permission_message(const std::string& path);

// True when `path` names a character device (a serial port, a pseudo-
// terminal, a raw PS/2 device) that this user may open for reading and
// writing. Nothing is opened.
bool device_usable(const std::string& path);

// True when `path` is the terminal this program runs on: its controlling
// terminal, or the terminal on standard input, output or error. Devices are
// compared by number, so another name of the same terminal (/dev/tty, a
// link, /dev/fd/0) counts too. `path` is looked at without being opened (a
// serial port raises its modem lines when opened), except for /dev/tty,
// /dev/console and /dev/tty0, which stand for another terminal and tell
// which one only when opened. False when `path` does not exist.
bool is_own_terminal(const std::string& path);

} // namespace host
