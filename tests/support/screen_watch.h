// Looks at the screen while the program waits: a test names a condition and
// gets a copy of the screen, with the mouse pointer's show counter, the
// first time (or every time) the condition holds at a poll of a wait.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace test {

// Runs `action` at every host poll of `machine` from now on (after every wait
// and on service), where a test can look at or change what the program shows.
void on_every_poll(pc::Machine& machine, std::function<void()> action);

class ScreenWatch {
  public:
    using Condition = std::function<bool(pc::Machine&)>;
    enum class Keep { first, last };

    // Watches `machine` from now on; with Keep::last every poll at which the
    // condition holds replaces the copy, so the copy is the last such screen.
    ScreenWatch(pc::Machine& machine, Condition when, Keep keep = Keep::first);

    // A condition that holds while the program waits for `question`.
    static Condition waiting_for(const std::string& question);
    // A condition that holds while row `row` (1-based) shows `text`.
    static Condition row_shows(int row, const std::string& text);

    bool seen() const { return !state_->cells.empty(); }
    uint8_t ch(int row, int col) const;
    uint8_t attr(int row, int col) const;
    std::string text(int row, int first = 1, int last = 80) const;
    // The mouse driver's show counter (0: pointer drawn) at the copy.
    int mouse_show_counter() const { return state_->show_counter; }
    // Whole copied screen, 25 lines, for failure messages.
    std::string dump() const;

  private:
    struct State {
        std::vector<uint8_t> cells;
        int show_counter = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace test
