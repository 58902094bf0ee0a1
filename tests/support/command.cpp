/*
 * Reads the command's output through a pipe until it ends, and only then collects the exit status.
 */
#include "tests/support/command.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace test {

CommandResult run_command(const std::string& shell_command) {
    CommandResult r;
    FILE* p = popen(shell_command.c_str(), "r");
    if (!p) return r;
    std::array<char, 256> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        r.out.append(buffer.data(), n);
    int status = pclose(p);
    // A command killed by a signal has no exit code and gives -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace test
