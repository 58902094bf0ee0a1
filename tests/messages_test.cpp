/*
 * Checks the status row, the timed and multi-line error boxes, the please-wait window and the
 * controller check on a simulated text screen under virtual time. The fixture fills the screen
 * with a pattern and keeps a copy, so comparing snapshots afterwards shows whether a closed box
 * put back what it covered. Keys are queued before the call under test, because a box that waits
 * for one is gone when the call returns. Its look is therefore read from the screen recorded as a
 * key went in.
 */
#include "link/messages.h"

#include <string>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "link/timer.h"
#include "pc/pit.h"
#include "tests/support/ui_fixture.h"
#include "ui/screen.h"

namespace {

using test::UiTest;

// Virtual time of n timer ticks, rounded up.
constexpr uint64_t ticks_us(uint64_t n) {
    // One tick is 65536 PIT input clocks. Adding the divisor less one rounds up: a tick of about
    // 54925.4 us gives 54926. The ull factors keep the product in 64 bits.
    return (n * 65536ull * 1000000ull + pc::pit_input_hz - 1) / pc::pit_input_hz;
}

class MessagesTest : public UiTest {
  protected:
    MessagesTest() {
        // These globals outlive a test, and some tests change them (quiet, controller_found), so
        // each test starts by resetting them.
        run_options = RunOptions{};
        controller_found = 0;
        status_line_attr = 0x70;
        please_wait_window = nullptr;
        timer_hook_install();
        fill_pattern();
        // Taken last, after the pattern is drawn; an earlier copy would not match the restored
        // screen.
        before_ = snapshot();
    }
    ~MessagesTest() override { timer_hook_remove(); }

    // The screen as the program showed it when the n-th queued key went in.
    const test::QueuedInputDisplay::Seen& seen(size_t n) {
        // EXPECT_LT only records the failure and carries on, as a fatal assertion cannot be used
        // in a function that returns a value.
        EXPECT_LT(n, display_->seen().size());
        return display_->seen().at(n);
    }

    std::string before_;
};

// The first entry is the title and nullptr ends the list. The trailing blanks bring the second
// text line to 25 characters, the length of the one above.
const char* const read_failure[] = {"\xFE Controller Error \xFE", "Unable to read controller",
                                    "operating parameters.    ", nullptr};

TEST_F(MessagesTest, StatusMessageClearsRowAndCentresText) {
    show_status_message("Controller NOT Found!");
    // The text has 21 characters, leaving 59 blanks: 29 go left and the odd one goes right.
    EXPECT_EQ(text(25, 1, 80),
              std::string(29, ' ') + "Controller NOT Found!" + std::string(30, ' '));
    for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(attr(25, col), 0x70) << col;

    show_status_message(nullptr);
    EXPECT_EQ(text(25, 1, 80), std::string(80, ' '));
}

TEST_F(MessagesTest, StatusMessageLeavesRowsAboveAlone) {
    show_status_message("Polling  |");
    // A row takes 160 bytes, two for each of 80 columns, so this compares rows 1-24 and leaves out
    // the status row.
    EXPECT_EQ(snapshot().substr(0, 24 * 160), before_.substr(0, 24 * 160));
}

TEST_F(MessagesTest, QuietModeDrawsNothing) {
    run_options.quiet = 1;
    show_status_message("Polling  |");
    show_error_lines(read_failure);
    EXPECT_EQ(snapshot(), before_);
    // The quiet form joins the text lines with a blank and leaves out the title.
    EXPECT_EQ(output_->out_text(), "\nERROR: Unable to read controller operating parameters.    ");
}

TEST_F(MessagesTest, TimedErrorStaysTwentySevenTicksWithoutKey) {
    const uint64_t start = machine_->now_us();
    show_timed_error("Unable to reset controller");
    const uint64_t elapsed = machine_->now_us() - start;
    // The call can start part way through a tick, so the first of the 27 may be short; hence a
    // range of 26 to 27 ticks.
    EXPECT_GE(elapsed, ticks_us(26));
    EXPECT_LE(elapsed, ticks_us(27));
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(MessagesTest, TimedErrorBoxEndsOnKeyAndTakesIt) {
    keys({'x'});
    const uint64_t start = machine_->now_us();
    show_timed_error("Unable to reset controller");
    EXPECT_LT(machine_->now_us() - start, ticks_us(2));
    EXPECT_FALSE(key_available());
    EXPECT_EQ(snapshot(), before_);

    // 26 characters: columns 23-53 on rows 12-14, the text from column 25.
    const auto& box = seen(0);
    EXPECT_EQ(box.ch(12, 23), 218);
    EXPECT_EQ(box.ch(12, 53), 191);
    EXPECT_EQ(box.ch(14, 53), 217);
    EXPECT_EQ(box.text(13, 24, 52), " Unable to reset controller  ");
    EXPECT_EQ(box.attr(13, 30), 0xE4);
    EXPECT_EQ(box.attr(13, 54), 0x07); // shadow
}

TEST_F(MessagesTest, TimedErrorWithOverlongTextStaysOnScreen) {
    keys({'x'});
    const std::string text_100(100, 'E');
    show_timed_error(text_100.c_str());
    const auto& box = seen(0);
    // Cut to 71 characters: the box spans columns 1-76, its shadow 77-78.
    EXPECT_EQ(box.ch(12, 1), 218);
    EXPECT_EQ(box.ch(12, 76), 191);
    EXPECT_EQ(box.text(13, 3, 73), std::string(71, 'E'));
    // The frame and padding add five columns to the text, 71 + 5 = 76. A 72nd E would stand here.
    EXPECT_EQ(box.ch(13, 74), ' ');
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(MessagesTest, ErrorLinesBoxIsYellowOnRedWithTitleAndOk) {
    const uint8_t normal = ui_colours.normal;
    // The x does not close the box, but the o does; the empty queue checked at the end shows that
    // both were taken.
    keys({'x', 'o'});
    show_error_lines(read_failure);
    EXPECT_EQ(ui_colours.normal, normal);
    EXPECT_EQ(snapshot(), before_);
    EXPECT_EQ(output_->out_text(), "");

    const auto& box = seen(0);
    bool title = false, line1 = false, line2 = false;
    for (int row = 1; row <= 25; ++row) {
        const std::string r = box.text(row, 1, 80);
        if (r.find("\xFE Controller Error \xFE") != std::string::npos) {
            title = true;
            EXPECT_EQ(box.attr(row, 40), 0x4E);
        }
        line1 |= r.find("Unable to read controller") != std::string::npos;
        line2 |= r.find("operating parameters.") != std::string::npos;
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(line1);
    EXPECT_TRUE(line2);
    EXPECT_EQ(display_->pending(), 0u);
}

TEST_F(MessagesTest, ErrorLinesUseAtMostFiveLines) {
    // The title counts towards the five, so L4 is the last line shown; finding it proves the limit
    // is not lower.
    const char* const six[] = {"T", "L1", "L2", "L3", "L4", "SIXTH LINE", nullptr};
    keys({'x', key_escape});
    show_error_lines(six);
    const auto& box = seen(0);
    bool l4 = false;
    for (int row = 1; row <= 25; ++row) {
        const std::string r = box.text(row, 1, 80);
        EXPECT_EQ(r.find("SIXTH LINE"), std::string::npos) << row;
        l4 |= r.find("L4") != std::string::npos;
    }
    EXPECT_TRUE(l4);
}

TEST_F(MessagesTest, PleaseWaitOpensAndCloses) {
    // 0 opens the window and returns with it still up, so the live screen is read here instead of
    // a recorded one.
    please_wait(0);
    ASSERT_NE(please_wait_window, nullptr);
    // "Please Wait ..." is 15 characters: columns 29-48.
    EXPECT_EQ(ch(12, 29), 218);
    EXPECT_EQ(ch(12, 48), 191);
    EXPECT_EQ(text(13, 30, 47), " Please Wait ...  ");
    EXPECT_EQ(attr(13, 35), 0xE4);
    please_wait(1);
    EXPECT_EQ(please_wait_window, nullptr);
    EXPECT_EQ(snapshot(), before_);
    please_wait(1); // closing again is harmless
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(MessagesTest, RequireControllerPassesWhenFound) {
    controller_found = 1;
    EXPECT_EQ(require_controller(), 1);
    EXPECT_EQ(snapshot(), before_);
}

TEST_F(MessagesTest, RequireControllerRefusesWithSorryBox) {
    for (KeyCode answer : {KeyCode('o'), key_escape}) {
        SCOPED_TRACE(answer);
        // Without this, seen(0) in the second round would still be the first round's box.
        display_->forget_seen();
        keys({'x', answer});
        EXPECT_EQ(require_controller(), 0);
        EXPECT_EQ(snapshot(), before_);
        ASSERT_FALSE(display_->seen().empty());
        // Three lines and one button centred on (13, 40): the box spans rows
        // 8-17 and columns 23-56, each line centred on column 40 from row 10
        // (the last keeps its two trailing blanks), OK in the current,
        // double frame over rows 14-16 from column 37.
        const auto& box = seen(0);
        EXPECT_EQ(box.ch(8, 23), 218);
        EXPECT_EQ(box.ch(17, 56), 217);
        EXPECT_EQ(box.text(9, 24, 55), std::string(32, ' '));
        EXPECT_EQ(box.text(10, 24, 55), std::string(13, ' ') + "SORRY!" + std::string(13, ' '));
        EXPECT_EQ(box.text(11, 24, 55), " You must find the touch screen ");
        EXPECT_EQ(box.text(12, 24, 55), "  before using this function!   ");
        EXPECT_EQ(box.text(13, 24, 55), std::string(32, ' '));
        EXPECT_EQ(box.attr(10, 37), ui_colours.normal);
        EXPECT_EQ(box.ch(14, 37), 201);
        EXPECT_EQ(box.ch(16, 42), 188);
        EXPECT_EQ(box.text(15, 39, 40), "OK");
        EXPECT_EQ(box.attr(15, 39), ui_colours.hotkey);
    }
}

} // namespace
