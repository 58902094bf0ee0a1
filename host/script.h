// Input scripts for the headless display.
//
// A script is a text file, one step a line:
//
//   key NAME                  one key (Esc Enter Tab Backspace Space Up Down
//                             Left Right Home End PgUp PgDn Ins Del F1..F10,
//                             Alt+ a letter, digit, - or =, Ctrl+ a letter,
//                             a printable character, or 0xHHHH for a raw
//                             BIOS key word); names in any case
//   text "..."                each character as a key (\" and \\ escapes;
//                             printable ASCII only)
//   wait "..." [TIMEOUT_MS]   until the text shows within one row of the
//                             screen (default 10000 ms); UTF-8 text matches
//                             code page 437, so box characters can be waited for
//   sleep MS                  lets MS milliseconds pass
//   click ROW COL             presses and releases the left button on a cell
//   move ROW COL              moves the pointer to a cell
//   touch X Y [X2 Y2] MS      a finger on pixel (X, Y) of the graphics
//                             picture, held MS milliseconds (moved evenly to
//                             (X2, Y2) on the way), then lifted; needs a touch
//                             screen in front of the display (a simulated
//                             controller); pixels 0-4095
//   dump                      writes the screen to standard error
//   shot FILE                 once the screen is in a graphics mode and the
//                             program has taken every key typed so far,
//                             writes the picture to FILE as a PNG (FILE is
//                             one word, or text in double quotes); fails
//                             after the default wait time-out otherwise
//
// Rows are 1-25 and columns 1-80. A '#' starts a comment line; blank lines
// are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr uint64_t default_wait_timeout_ms = 10000;

enum class StepKind { keys, wait, sleep, click, move, touch, dump, shot };

struct ScriptStep {
    StepKind kind = StepKind::dump;
    int line = 0;               // 1-based line of the script
    std::vector<uint16_t> keys; // keys: BIOS key words in order (key: one; text: several)
    std::string text;           // wait: the text as written (UTF-8)
    std::string screen_text;    // wait: the same text in code page 437
    std::string path;           // shot: the file to write
    uint64_t ms = 0;            // wait, shot: time-out; sleep: duration
    int row = 0;                // click, move: 1-based cell
    int col = 0;
    int x = 0, y = 0, x2 = 0, y2 = 0; // touch: from and to, pixels
};

struct Script {
    std::vector<ScriptStep> steps;
};

// Parses a whole script. On failure returns false with `error` naming the
// line, e.g. "line 4: unknown key \"Foo\"".
bool parse_script(std::string_view source, Script& out, std::string& error);

// Scripts larger than this are refused rather than read.
inline constexpr size_t max_script_bytes = size_t{16} << 20;

// Reads the text of a script: the regular file at `path`, or standard input
// when `path` is "-" (then everything it holds, up to end of file, is the
// script). Anything that is not a regular file (a directory, a FIFO, a
// device) is refused without being opened, so a device of endless bytes is
// never read; text over `limit` bytes is refused too. On failure returns false
// with `error` naming the source, e.g. "/dev/zero is not a regular file" or
// "standard input is larger than 16 MiB".
bool read_script_file(const std::string& path, std::string& text, std::string& error,
                      size_t limit = max_script_bytes);

// How messages name the source of a script: its path, or "standard input"
// for "-".
std::string script_source_name(const std::string& path);

// The BIOS key word of a key name as scripts write it (see above), or 0:
// the names of host/bios_keys.h, and 0xHHHH for a raw key word.
uint16_t key_from_name(std::string_view name);

// Maps UTF-8 text to code page 437 bytes. False when a character has no
// code page 437 form or the UTF-8 is malformed.
bool screen_text_from_utf8(std::string_view text, std::string& out);

} // namespace host
