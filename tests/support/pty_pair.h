// Pseudo-terminals for the tests and benchmarks that play the far side of a
// serial port, and a look at a child process through /proc.
#pragma once

#include <string>
#include <sys/types.h>

namespace test {

// A pty whose master side (non-blocking) the test holds; the slave is left
// for the program under test to open by its path.
struct MasterPty {
    int master = -1;
    std::string slave;
    MasterPty();
    ~MasterPty();
    MasterPty(const MasterPty&) = delete;
    MasterPty& operator=(const MasterPty&) = delete;
};

// Everything that can be read from `fd` now, without waiting (what a
// display has written to its terminal so far, from the master side).
std::string read_pending(int fd);

// A field of /proc/<pid>/<file> ("status", "io"), such as "VmHWM:" in KiB or
// "rchar:" in bytes; -1 when the process or the field is not there.
long proc_field(pid_t pid, const char* file, const char* field);

} // namespace test
