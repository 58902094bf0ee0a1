// Host settings from the environment: which display, which clock, the input
// script and the directory behind drive C.
//
//   ORVICAL_DISPLAY  terminal | sdl | headless   (default: terminal when
//                    standard input and output are both terminals, else
//                    headless)
//   ORVICAL_SDL      window | fullscreen   (the sdl display; default window)
//   ORVICAL_CLOCK    real | virtual        (default: virtual on the headless
//                    display, real on the others)
//   ORVICAL_SCRIPT   input script for the headless display, a regular file
//                    of at most 16 MiB, or - for standard input (which is
//                    then all script); implies headless
//   ORVICAL_DRIVE_C  host directory for drive C (default:
//                    $XDG_DATA_HOME/orvical/drive_c, else
//                    ~/.local/share/orvical/drive_c)
//
// An empty value counts as unset. Readers of further settings take the same
// Getenv, so that tests can hand in a table instead of the environment.
#pragma once

#include <functional>
#include <string>

namespace host {

using Getenv = std::function<const char*(const char*)>;

enum class DisplayKind { terminal, headless, sdl };

struct Settings {
    DisplayKind display = DisplayKind::terminal;
    bool sdl_fullscreen = false;
    bool virtual_clock = false;
    bool clock_chosen = false; // ORVICAL_CLOCK was given
    std::string script_path;   // empty: no script
    std::string drive_c;       // not created here: whoever uses it first does
};

// The value of `name`, or null when it is unset or empty.
const char* setting_value(const Getenv& getenv, const char* name);

// Reads and checks the settings above. On a bad value returns false with
// `error` naming the variable, e.g.
//   ORVICAL_CLOCK: unknown value "fast" (use real or virtual)
bool read_settings(const Getenv& getenv, bool stdin_tty, bool stdout_tty, Settings& out,
                   std::string& error);

} // namespace host
