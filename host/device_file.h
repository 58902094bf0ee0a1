// Opening a host device for one program's own use.
#pragma once

#include <string>

namespace host {

// Opens `path` for reading and writing, non-blocking, without making it the
// controlling terminal, closed on exec, and locks it (flock, and TIOCEXCL
// for a terminal) so that no other program can use it meanwhile. With
// `must_be_tty` anything but a terminal is refused. Returns the descriptor,
// or -1 with `error` saying why ("<path>: in use by another program").
int open_device(const std::string& path, bool must_be_tty, std::string& error);

} // namespace host
