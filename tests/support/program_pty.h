// The built program on a pseudo-terminal of its own, as a user would run it
// in a terminal: its output is followed into a screen of 80 x 25 cells (the
// cursor positions and the text the terminal display sends; colours and
// modes are passed over), keys are typed on the master side, and the
// process can be looked at while it runs.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "tests/support/vt_model.h"

namespace test {

// What the terminal display has drawn: rows of characters as UTF-8, as the
// model terminal reads the program's output.
class TermScreen {
  public:
    void feed(const char* data, size_t size) { vt_.feed(std::string_view(data, size)); }
    // Row 1 to 25, one string of 80 characters.
    std::string row(int row) const { return vt_.row_text(row - 1); }
    bool contains(const std::string& text) const { return vt_.shows(text); }
    std::string dump() const;
    void clear() { vt_ = VtModel{}; }

  private:
    VtModel vt_;
};

class ProgramOnPty {
  public:
    // Starts `binary` with `env` added to this process's environment, in a
    // terminal of 80 x 25. An empty error() means it started.
    ProgramOnPty(const std::string& binary,
                 const std::vector<std::pair<std::string, std::string>>& env);
    ~ProgramOnPty(); // ends the program (SIGTERM) if it still runs
    ProgramOnPty(const ProgramOnPty&) = delete;
    ProgramOnPty& operator=(const ProgramOnPty&) = delete;

    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    const TermScreen& screen() const { return screen_; }

    // Reads the program's output for up to `seconds` (never longer); returns
    // the bytes read.
    size_t read_for(double seconds);
    // Reads until `text` is on the screen; false after `seconds` without.
    bool wait_for(const std::string& text, double seconds);
    void type(const std::string& bytes);
    // CPU time the process has used so far, user and system, in seconds.
    double cpu_seconds() const;
    // Asks the program to end and waits for it; the exit status, or 128 +
    // the signal.
    int stop();

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string error_;
    TermScreen screen_;
};

} // namespace test
