// The process's standard descriptors as the run finds them at start.
#pragma once

namespace host {

// A closed standard descriptor would be taken by the next device opened (a
// serial port read as the keyboard): each of 0, 1 and 2 that is closed gets
// /dev/null instead.
void ensure_standard_descriptors();

// True when descriptor `fd` (0: standard input, 1: standard output) is a
// terminal.
bool is_terminal(int fd);

} // namespace host
