// Command line switches: the parser that fills in PortConfig and
// RunOptions, the help screen and the option summary of "//".
#pragma once

#include "common/run_options.h"

using HelpPrinter = void (*)();

// Parses the switches of a program started as `argv[0] argv[1] ...`
// (argc counts argv[0], as main's does). Returns 1 to go on; 0 after a bad
// switch or a help request, when `help_printer` (may be null) has been
// called once. With "//" the option summary is shown before returning 1.
int parse_command_line(int argc, const char* const* argv, HelpPrinter help_printer);

// The help screen on standard output; waits for a key half-way.
void print_help();

// The option summary on standard output, ending with the key prompt; the
// caller reads the key.
void print_option_summary();
