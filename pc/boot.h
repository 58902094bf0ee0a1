// Starting the program on a machine built from the host's settings.
#pragma once

namespace pc {

using ProgramMain = int (*)(int, char**);

// Reads the ORVICAL_* settings, builds the machine with its display, clock
// and devices, and runs `program_main` on it. Returns the process exit
// status (a bad setting: a message on standard error and status 2).
int boot(int argc, char** argv, ProgramMain program_main);

} // namespace pc
