/*
 * Hangs a callback on the machine's host polls and copies the screen when a condition holds there.
 * The copy lives in a State shared by the ScreenWatch and its callback, and the accessors read
 * that copy, not the live screen.
 */
#include "tests/support/screen_watch.h"

namespace test {

void on_every_poll(pc::Machine& machine, std::function<void()> action) {
    class Poll final : public host::HostSource {
      public:
        explicit Poll(std::function<void()> action) : action_(std::move(action)) {}
        void poll() override { action_(); }

      private:
        std::function<void()> action_;
    };
    machine.add_host_source(std::make_shared<Poll>(std::move(action)));
}

ScreenWatch::ScreenWatch(pc::Machine& machine, Condition when, Keep keep)
    : state_(std::make_shared<State>()) {
    // The callback captures the shared state and not `this`, so it stays valid when the
    // ScreenWatch is moved or destroyed while the machine still polls.
    std::shared_ptr<State> state = state_;
    pc::Machine* m = &machine;
    on_every_poll(machine, [state, m, when = std::move(when), keep] {
        // With Keep::first this return comes before the condition, so `when` is not called again
        // once a copy exists.
        if (keep == Keep::first && !state->cells.empty()) return;
        if (!when(*m)) return;
        const uint8_t* cells = m->text_screen().cells;
        state->cells.assign(cells, cells + 4000);
        state->show_counter = m->mouse().show_counter;
    });
}

ScreenWatch::Condition ScreenWatch::waiting_for(const std::string& question) {
    // The question may be null between waits, and comparing a std::string with a null pointer is
    // undefined, so it is tested first.
    return [question](pc::Machine& m) { return m.question() && question == m.question(); };
}

ScreenWatch::Condition ScreenWatch::row_shows(int row, const std::string& text) {
    return [row, text](pc::Machine& m) {
        // A row takes 160 bytes with its characters at the even offsets. The text must lie within
        // this one row to be found.
        const uint8_t* line = m.text_screen().cells + (row - 1) * 160;
        std::string shown;
        for (int col = 0; col < 80; ++col)
            shown += char(line[2 * col]);
        return shown.find(text) != std::string::npos;
    };
}

uint8_t ScreenWatch::ch(int row, int col) const {
    // Before a copy exists each cell reads as 0, so text() then returns 80 NUL characters for a
    // full row, not an empty string.
    return seen() ? state_->cells[2 * ((row - 1) * 80 + col - 1)] : 0;
}

uint8_t ScreenWatch::attr(int row, int col) const {
    return seen() ? state_->cells[2 * ((row - 1) * 80 + col - 1) + 1] : 0;
}

std::string ScreenWatch::text(int row, int first, int last) const {
    std::string s;
    for (int col = first; col <= last; ++col)
        s += char(ch(row, col));
    return s;
}

std::string ScreenWatch::dump() const {
    std::string s;
    for (int row = 1; row <= 25; ++row)
        s += text(row) + "\n";
    return s;
}

} // namespace test
