/*
 * Checks how the program's settings are read from environment variables, with a map standing in
 * for the real environment. Each table row builds its map, wraps it in a lookup function and
 * passes it to the reader together with whether standard input and output are terminals; the
 * result or the full error text is then compared. The last test chains two steps, reading the
 * serial settings and then checking them against the program's own terminal, and both must be
 * given the same environment.
 */
#include "host/settings.h"

#include <gtest/gtest.h>
#include <map>

#include "host/serial_settings.h"

namespace {

using host::DisplayKind;
using Env = std::map<std::string, std::string>;

// Keeps a reference to the map, not a copy, so the map must outlive the returned function; table
// rows and named locals do. A variable set to an empty string gives a pointer to "", not nullptr,
// which is how the row about empty values differs from one that leaves them out.
host::Getenv getenv_of(const Env& env) {
    return [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

// The smallest environment that reads without error: without HOME, drive C would need
// XDG_DATA_HOME or ORVICAL_DRIVE_C.
const Env home{{"HOME", "/home/u"}};

// The first map is taken by value, so `home` itself is never changed. Where both maps have a name,
// the value from `more` wins.
Env with(Env env, const Env& more) {
    for (const auto& [k, v] : more)
        env[k] = v;
    return env;
}

TEST(Settings, GoodValuesAndDefaults) {
    struct Case {
        const char* name;
        Env env;
        bool stdin_tty, stdout_tty;
        DisplayKind display;
        // Follows the display unless ORVICAL_CLOCK is set: headless runs on the virtual clock,
        // terminal and sdl on the real one.
        bool virtual_clock;
        // The fields from here on have defaults, so most rows stop after the clock. Rows are
        // filled by position, which is why one that gives only drive C must first write "" for the
        // script.
        std::string script = {};
        // What HOME=/home/u leads to when neither ORVICAL_DRIVE_C nor XDG_DATA_HOME decides it.
        // The row with a relative XDG_DATA_HOME relies on this default to show that the value was
        // ignored.
        std::string drive_c = "/home/u/.local/share/orvical/drive_c";
        bool sdl_fullscreen = false;
    };
    const Case cases[] = {
        {"both ttys: terminal, real clock", home, true, true, DisplayKind::terminal, false},
        {"stdin piped: headless, virtual clock", home, false, true, DisplayKind::headless, true},
        {"stdout redirected: headless", home, true, false, DisplayKind::headless, true},
        {"headless asked for on a tty", with(home, {{"ORVICAL_DISPLAY", "headless"}}), true, true,
         DisplayKind::headless, true},
        {"headless on the real clock", with(home, {{"ORVICAL_CLOCK", "real"}}), false, false,
         DisplayKind::headless, false},
        {"terminal on the virtual clock",
         with(home, {{"ORVICAL_DISPLAY", "terminal"}, {"ORVICAL_CLOCK", "virtual"}}), true, true,
         DisplayKind::terminal, true},
        {"a script makes it headless even on a tty", with(home, {{"ORVICAL_SCRIPT", "/t/a.txt"}}),
         true, true, DisplayKind::headless, true, "/t/a.txt"},
        {"script with headless said outright",
         with(home, {{"ORVICAL_SCRIPT", "a.txt"}, {"ORVICAL_DISPLAY", "headless"}}), true, true,
         DisplayKind::headless, true, "a.txt"},
        {"empty values count as unset",
         with(home, {{"ORVICAL_DISPLAY", ""}, {"ORVICAL_CLOCK", ""}, {"ORVICAL_SCRIPT", ""}}), true,
         true, DisplayKind::terminal, false},
        {"drive C given", with(home, {{"ORVICAL_DRIVE_C", "/data/c"}}), false, false,
         DisplayKind::headless, true, "", "/data/c"},
        {"drive C under XDG_DATA_HOME", with(home, {{"XDG_DATA_HOME", "/x/share"}}), false, false,
         DisplayKind::headless, true, "", "/x/share/orvical/drive_c"},
        {"relative XDG_DATA_HOME is ignored", with(home, {{"XDG_DATA_HOME", "share"}}), false,
         false, DisplayKind::headless, true},
        {"no HOME needed when XDG_DATA_HOME is set",
         {{"XDG_DATA_HOME", "/x"}},
         false,
         false,
         DisplayKind::headless,
         true,
         "",
         "/x/orvical/drive_c"},
        {"sdl needs no terminal, and runs on the real clock",
         with(home, {{"ORVICAL_DISPLAY", "sdl"}}), false, false, DisplayKind::sdl, false},
        {"sdl full screen", with(home, {{"ORVICAL_DISPLAY", "sdl"}, {"ORVICAL_SDL", "fullscreen"}}),
         true, true, DisplayKind::sdl, false, "", "/home/u/.local/share/orvical/drive_c", true},
        {"sdl in a window, said outright",
         with(home, {{"ORVICAL_DISPLAY", "sdl"}, {"ORVICAL_SDL", "window"}}), true, true,
         DisplayKind::sdl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new struct for every row, so a value set by one row cannot make the next one pass.
        host::Settings s;
        std::string error;
        // A failed read ends the whole test, not just this row, because the fields compared below
        // would mean nothing.
        ASSERT_TRUE(host::read_settings(getenv_of(c.env), c.stdin_tty, c.stdout_tty, s, error))
            << error;
        EXPECT_EQ(s.display, c.display);
        EXPECT_EQ(s.virtual_clock, c.virtual_clock);
        EXPECT_EQ(s.script_path, c.script);
        EXPECT_EQ(s.drive_c, c.drive_c);
        EXPECT_EQ(s.sdl_fullscreen, c.sdl_fullscreen);
    }
}

TEST(Settings, BadValuesNameTheVariable) {
    struct Case {
        Env env;
        // Used for standard input and standard output alike. It is true in nearly every row so
        // that a missing terminal cannot be the cause of the error; only the row about that error
        // sets it to false.
        bool ttys;
        const char* error;
    };
    // Values are matched with their case, so "Headless" is refused. A script conflicts only with a
    // display that was named: with ORVICAL_DISPLAY unset, the same script simply selects headless,
    // as the test above shows.
    const Case cases[] = {
        {with(home, {{"ORVICAL_CLOCK", "fast"}}), true,
         "ORVICAL_CLOCK: unknown value \"fast\" (use real or virtual)"},
        {with(home, {{"ORVICAL_DISPLAY", "window"}}), true,
         "ORVICAL_DISPLAY: unknown value \"window\" (use terminal, headless or sdl)"},
        {with(home, {{"ORVICAL_DISPLAY", "Headless"}}), true,
         "ORVICAL_DISPLAY: unknown value \"Headless\" (use terminal, headless or sdl)"},
        {with(home, {{"ORVICAL_DISPLAY", "sdl"}, {"ORVICAL_SDL", "big"}}), true,
         "ORVICAL_SDL: unknown value \"big\" (use window or fullscreen)"},
        {with(home, {{"ORVICAL_DISPLAY", "sdl"}, {"ORVICAL_SCRIPT", "a.txt"}}), true,
         "ORVICAL_SCRIPT: a script needs the headless display, but ORVICAL_DISPLAY is "
         "\"sdl\""},
        {with(home, {{"ORVICAL_DISPLAY", "terminal"}, {"ORVICAL_SCRIPT", "a.txt"}}), true,
         "ORVICAL_SCRIPT: a script needs the headless display, but ORVICAL_DISPLAY is "
         "\"terminal\""},
        {with(home, {{"ORVICAL_DISPLAY", "terminal"}}), false,
         "ORVICAL_DISPLAY: \"terminal\" needs standard input and standard output on a terminal"},
        {{}, true, "ORVICAL_DRIVE_C: not set, and there is no HOME to put drive C under"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        host::Settings s;
        // A marker no environment here could produce, to show after the failed read that the
        // caller's struct was not written to.
        s.drive_c = "untouched";
        std::string error;
        EXPECT_FALSE(host::read_settings(getenv_of(c.env), c.ttys, c.ttys, s, error));
        // The whole message is compared, so a change of wording in the reader has to be made here
        // too.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(s.drive_c, "untouched"); // nothing half-read is handed out
    }
}

// Only devices the environment names are refused as the program's own
// terminal; a port at its default is left to its open, an echo plug is no
// device, and the error names the variable that set it.
TEST(SerialSettings, OwnTerminalIsRefusedWhereTheEnvironmentNamesIt) {
    const std::string own = "/dev/pts/7";
    // Stands in for the question whether a path is the terminal the program runs on, so the test
    // needs no terminal of its own.
    auto own_terminal = [&](const std::string& path) { return path == own; };
    struct Case {
        const char* name;
        Env env;
        // A lookup function cannot list what is set, and custom bases are open-ended, so their
        // names are passed separately. The COM and PS/2 names are fixed and are found without
        // being listed, as the rows with an empty list show.
        std::vector<std::string> names; // of the ORVICAL_UART_* variables
        std::string error;              // empty: accepted
    } cases[] = {
        {"COM1 set to it",
         {{"ORVICAL_COM1", own}},
         {},
         "ORVICAL_COM1: " + own + " is this program's own terminal"},
        {"COM8 set to it with an IRQ",
         {{"ORVICAL_COM8", own + ",irq5"}},
         {},
         "ORVICAL_COM8: " + own + " is this program's own terminal"},
        {"a custom UART",
         {{"ORVICAL_UART_2A8", own}},
         {"ORVICAL_UART_2A8"},
         "ORVICAL_UART_2A8: " + own + " is this program's own terminal"},
        {"the PS/2 port",
         {{"ORVICAL_PS2", own}},
         {},
         "ORVICAL_PS2: " + own + " is this program's own terminal"},
        {"another device", {{"ORVICAL_COM1", "/dev/pts/8"}, {"ORVICAL_PS2", "/dev/pts/9"}}, {}, ""},
        {"loopback and none", {{"ORVICAL_COM1", "loopback"}, {"ORVICAL_PS2", "none"}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Getenv getenv = getenv_of(c.env);
        host::SerialSettings serial;
        std::string error;
        // Reading succeeds even in the rows that name the own terminal; the refusal belongs to the
        // next step. Answering false here leaves out the default PS/2 device, so a PS/2 device is
        // present only where the row names one.
        ASSERT_TRUE(host::read_serial_settings(getenv, c.names, serial, error,
                                               [](const std::string&) { return false; }))
            << error;
        // The environment is passed again because the settings alone do not show whether a device
        // was named or is a default. The device is compared without its options: "/dev/pts/7,irq5"
        // is refused as /dev/pts/7.
        EXPECT_EQ(host::check_not_own_terminal(getenv, serial, error, own_terminal),
                  c.error.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
    }

    // A default that is the terminal (a login on /dev/ttyS0) is not looked
    // at here: opening it leaves the port absent.
    Env none;
    host::SerialSettings serial;
    std::string error;
    // Answering true keeps the default PS/2 device, so that it too is among the defaults the check
    // has to pass over.
    ASSERT_TRUE(host::read_serial_settings(getenv_of(none), {}, serial, error,
                                           [](const std::string&) { return true; }));
    std::vector<std::string> asked;
    EXPECT_TRUE(
        host::check_not_own_terminal(getenv_of(none), serial, error, [&](const std::string& path) {
            // Records each path and claims it as the own terminal, so a single question would both
            // fail the check and leave its path in the list.
            asked.push_back(path);
            return true;
        }));
    // Stronger than the result above: the defaults were not merely accepted, they were never asked
    // about.
    EXPECT_EQ(asked, std::vector<std::string>{});
}

} // namespace
