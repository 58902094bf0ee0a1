// A machine for the text-interface tests: virtual clock, a display that
// presents nothing but feeds queued keys and mouse clicks one at a time, as
// the program takes them, and the interface started on it.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "ui/screen.h"

namespace test {

// Input handed to the machine when the program is ready for it: a key when
// the keyboard buffer is empty, a press when the program has read the mouse,
// the release after it has seen the press.
class QueuedInputDisplay final : public host::Display {
  public:
    explicit QueuedInputDisplay(bool mouse) : mouse_(mouse) {}
    bool open(std::string&) override { return true; }
    void refresh(const host::TextScreen&) override {}
    void close() override {}
    void read_input(uint64_t now_us, host::InputSink& sink) override;
    bool has_mouse() const override { return mouse_; }
    bool input_exhausted() const override { return events_.empty(); }

    void key(uint16_t bios_key);
    // Left button down on (row, col) and up on (release_row, release_col).
    void click(int row, int col, int release_row, int release_col);
    size_t pending() const { return events_.size(); }

    // What the screen showed each time an event was handed over, i.e. after
    // the program had dealt with the one before.
    struct Seen {
        std::string cells;          // 4000 bytes
        int cursor_row, cursor_col; // 1-based
        bool cursor_visible;
        uint8_t ch(int row, int col) const {
            return uint8_t(cells[((row - 1) * 80 + col - 1) * 2]);
        }
        uint8_t attr(int row, int col) const {
            return uint8_t(cells[((row - 1) * 80 + col - 1) * 2 + 1]);
        }
        std::string text(int row, int first, int last) const;
    };
    const std::vector<Seen>& seen() const { return seen_; }
    void forget_seen() { seen_.clear(); }

  private:
    struct Event {
        enum Kind { key, press, release } kind;
        uint16_t bios_key;
        int row, col;
    };
    bool mouse_;
    std::deque<Event> events_;
    bool mouse_used_ = false;
    uint64_t reads_at_mouse_event_ = 0;
    std::vector<Seen> seen_;
};

// The BIOS key word for a KeyCode.
uint16_t bios_key_of(KeyCode code);

class UiTest : public ::testing::Test {
  protected:
    explicit UiTest(bool start_ui = true, bool mouse = true);
    ~UiTest() override;

    // Replaces the machine by a fresh one (interface not started).
    // graphics_adapter: the graphics library's adapter code (-1: the
    // machine's own choice).
    void new_machine(bool enhanced_adapter, bool mouse = true, int graphics_adapter = -1);

    void keys(std::initializer_list<KeyCode> codes);
    void type(const char* text);
    void click(int row, int col) { display_->click(row, col, row, col); }
    void click(int row, int col, int release_row, int release_col) {
        display_->click(row, col, release_row, release_col);
    }

    uint8_t ch(int row, int col);
    uint8_t attr(int row, int col);
    // Columns first..last of a row.
    std::string text(int row, int first, int last);
    std::string dump();
    // The whole text page, for comparing before and after.
    std::string snapshot();
    // Hardware cursor, 1-based.
    int cur_row();
    int cur_col();
    bool cur_visible();

    // Fills the screen with a pattern whose every cell differs from its
    // neighbours, so lost or shifted cells show.
    void fill_pattern();

    std::shared_ptr<QueuedInputDisplay> display_;
    std::shared_ptr<host::CapturedOutput> output_; // the program's standard output
    std::unique_ptr<pc::Machine> machine_;
};

} // namespace test
