// Runs a shell command to its end and keeps what it wrote on standard output
// and its exit status, for the tests that start the built programs.
#pragma once

#include <string>

namespace test {

struct CommandResult {
    int status = -1; // exit status, -1 when it did not exit by itself
    std::string out;
};

CommandResult run_command(const std::string& shell_command);

} // namespace test
