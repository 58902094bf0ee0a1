/*
 * Builds a checked Settings from environment variables. read_settings works in order of
 * dependency: the script decides the default display, and the display decides the default clock.
 * Values with a fixed set of words go through read_choice, and drive C falls back to
 * default_drive_c. The result is gathered in a local object and moved to the caller only when the
 * checks have passed, so a failure leaves out as it was.
 */
#include "host/settings.h"

#include <cstring>

namespace host {

namespace {

struct Choice {
    const char* value;
    int code;
};

constexpr Choice display_choices[] = {
    {"terminal", static_cast<int>(DisplayKind::terminal)},
    {"headless", static_cast<int>(DisplayKind::headless)},
    {"sdl", static_cast<int>(DisplayKind::sdl)},
};
constexpr Choice sdl_choices[] = {{"window", 0}, {"fullscreen", 1}};
constexpr Choice clock_choices[] = {{"real", 0}, {"virtual", 1}};

// Looks `name` up among `choices`. Returns false with the error when the
// value is none of them; leaves `code` alone when the variable is unset.
template <size_t N>
bool read_choice(const Getenv& getenv, const char* name, const Choice (&choices)[N], int& code,
                 std::string& error) {
    const char* value = setting_value(getenv, name);
    if (!value) return true;
    for (const Choice& c : choices) {
        if (std::strcmp(value, c.value) == 0) {
            code = c.code;
            return true;
        }
    }
    // Joins the words as a sentence does: three give "terminal, headless or sdl", two give "real
    // or virtual".
    std::string list;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) list += i + 1 == N ? " or " : ", ";
        list += choices[i].value;
    }
    error = std::string(name) + ": unknown value \"" + value + "\" (use " + list + ")";
    return false;
}

bool default_drive_c(const Getenv& getenv, std::string& path, std::string& error) {
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    const char* data_home = setting_value(getenv, "XDG_DATA_HOME");
    // XDG_DATA_HOME=/data gives /data/orvical/drive_c; with the relative value data the path goes
    // under HOME instead.
    if (data_home && data_home[0] == '/') {
        path = std::string(data_home) + "/orvical/drive_c";
        return true;
    }
    const char* home = setting_value(getenv, "HOME");
    if (!home) {
        error = "ORVICAL_DRIVE_C: not set, and there is no HOME to put drive C under";
        return false;
    }
    path = std::string(home) + "/.local/share/orvical/drive_c";
    return true;
}

} // namespace

// The pointer is the one getenv gave, not a copy, so it is valid only as long as the entry behind
// it.
const char* setting_value(const Getenv& getenv, const char* name) {
    const char* value = getenv(name);
    return value && value[0] ? value : nullptr;
}

bool read_settings(const Getenv& getenv, bool stdin_tty, bool stdout_tty, Settings& out,
                   std::string& error) {
    Settings s;
    if (const char* script = setting_value(getenv, "ORVICAL_SCRIPT")) s.script_path = script;

    // The default is terminal only with both streams on a terminal and no script, so the two
    // errors below arise only when ORVICAL_DISPLAY itself asks for terminal.
    int display =
        static_cast<int>(stdin_tty && stdout_tty && s.script_path.empty() ? DisplayKind::terminal
                                                                          : DisplayKind::headless);
    if (!read_choice(getenv, "ORVICAL_DISPLAY", display_choices, display, error)) return false;
    s.display = static_cast<DisplayKind>(display);
    if (s.display == DisplayKind::terminal) {
        if (!s.script_path.empty()) {
            error = "ORVICAL_SCRIPT: a script needs the headless display, but ORVICAL_DISPLAY "
                    "is \"terminal\"";
            return false;
        }
        if (!stdin_tty || !stdout_tty) {
            error = "ORVICAL_DISPLAY: \"terminal\" needs standard input and standard output on "
                    "a terminal";
            return false;
        }
    }

    // Past this check a script implies the headless display.
    if (s.display == DisplayKind::sdl && !s.script_path.empty()) {
        error = "ORVICAL_SCRIPT: a script needs the headless display, but ORVICAL_DISPLAY is "
                "\"sdl\"";
        return false;
    }
    // Checked on the other displays too: a bad ORVICAL_SDL also stops a headless run.
    int fullscreen = 0;
    if (!read_choice(getenv, "ORVICAL_SDL", sdl_choices, fullscreen, error)) return false;
    s.sdl_fullscreen = fullscreen == 1;

    int clock = s.display == DisplayKind::headless ? 1 : 0;
    if (!read_choice(getenv, "ORVICAL_CLOCK", clock_choices, clock, error)) return false;
    // True also when the value given equals the default.
    s.clock_chosen = setting_value(getenv, "ORVICAL_CLOCK") != nullptr;
    s.virtual_clock = clock == 1;

    if (const char* drive = setting_value(getenv, "ORVICAL_DRIVE_C"))
        s.drive_c = drive;
    else if (!default_drive_c(getenv, s.drive_c, error))
        return false;

    out = std::move(s);
    return true;
}

} // namespace host
