// Tools, Terminal in the running program against a simulated controller:
// typed characters go out as they are and come back on the screen in
// yellow, replies in white; tablet reports become coordinates; F3 clears,
// F10 leaves and the controller is checked (and looked for) again.
#include "link/terminal.h"

#include <string>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "sim/controller.h"
#include "tests/support/program_run.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"

namespace {

class TerminalScenario : public testing::Test {
  protected:
    void SetUp() override { test::fresh_program_state(); }
};

const std::string open_terminal = "wait \"found on COM1\" 60000\n"
                                  "key Alt+T\nwait \"Noise Check\"\nkey T\n"
                                  "wait \"F3 clear  F10 exit\"\n";
const std::string quit = "key Esc\nkey Esc\n";

// Rows of the terminal window (the whole width, rows 1-24).
std::string row_text(const test::ScreenWatch& w, int row) {
    std::string t = w.text(row);
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

TEST_F(TerminalScenario, TabletReportsTextAndColours) {
    // A touch in the middle of the sensor; then, behind the terminal's back,
    // a command whose reply comes while the terminal is in packet mode and
    // stays hidden; then a command typed by the user, with its reply shown.
    test::ProgramRun run(open_terminal + "wait \"[ 500, 500 ]\"\nsleep 300\n" +
                         "key Ctrl+A\ntext \"Z\"\nkey Enter\nwait \"\u263a0\"\n" + "key F10\n" +
                         "wait \"Connection\"\n" + quit);
    run.attach_sim("model=QS3,port=COM1");
    pc::Machine& machine = run.machine();
    int stage = 0;
    const auto reports_shown = test::ScreenWatch::row_shows(2, "[ 500, 500 ]");
    test::on_every_poll(machine, [&] {
        const char* q = machine.question();
        if (stage == 0 && q && std::string(q) == "a key for the terminal") {
            run.controller().touch(1024, 1024, 3, machine.now_us());
            stage = 1;
        } else if (stage == 1 && reports_shown(machine) &&
                   run.controller().touches_pending() == 0) {
            for (char ch : std::string("\x01Z\r"))
                run.controller().receive(uint8_t(ch), false, machine.now_us());
            stage = 2;
        }
    });
    test::ScreenWatch open(machine, test::ScreenWatch::row_shows(25, "F3 clear  F10 exit"),
                           test::ScreenWatch::Keep::last);
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(machine.invented_answers(), 0u) << "the script went differently";
    ASSERT_EQ(stage, 2);
    ASSERT_TRUE(open.seen());
    EXPECT_EQ(row_text(open, 25), " ZIDOVI TERMINAL \x04 F3 clear  F10 exit");
    // Every report but the last (its end is the next sync byte) is a line.
    EXPECT_EQ(row_text(open, 1), "[ 500, 500 ]") << open.dump();
    EXPECT_EQ(row_text(open, 2), "[ 500, 500 ]");
    int row = 3;
    while (row < 24 && row_text(open, row).rfind("[", 0) == 0)
        ++row;
    // The hidden reply left nothing; the typed line and its reply follow.
    EXPECT_EQ(row_text(open, row), "\x01Z") << open.dump();
    EXPECT_EQ(row_text(open, row + 1), "\x01"
                                       "0");
    EXPECT_EQ(row_text(open, row + 2), "");
    for (int col = 1; col <= 2; ++col) {
        EXPECT_EQ(open.attr(row, col), 0x1E) << "typed, column " << col;
        EXPECT_EQ(open.attr(row + 1, col), 0x1F) << "reply, column " << col;
    }
    EXPECT_EQ(open.attr(1, 1), 0x1F);
}

TEST_F(TerminalScenario, ClearThenLeaveAfterTheLineWasChanged) {
    // The user moves the controller to 7E1 from the terminal and leaves: the
    // check after the terminal fails at 8N1, and the search finds it again.
    test::ProgramRun run(open_terminal + "key Ctrl+A\ntext \"Z\"\nkey Enter\n" +
                         "wait \"\u263a0\"\nsleep 100\nkey F3\nsleep 100\n" +
                         "key Ctrl+A\ntext \"PE71\"\nkey Enter\nsleep 500\nkey F10\n" +
                         "wait \"Parameters ......... E71\" 60000\n" + quit);
    run.attach_sim("model=QS3,port=COM1");
    pc::Machine& machine = run.machine();
    test::ScreenWatch cleared(machine, test::ScreenWatch::waiting_for("a key for the terminal"),
                              test::ScreenWatch::Keep::last);
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(machine.invented_answers(), 0u) << "the script went differently";
    ASSERT_TRUE(cleared.seen());
    // The last screen of the terminal: the first command and its reply were
    // cleared away; the second command's line is all there is.
    EXPECT_EQ(row_text(cleared, 1), "\x01PE71") << cleared.dump();
    EXPECT_EQ(row_text(cleared, 3), "");
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(port_config.line_control, 0x1A);
    EXPECT_EQ(status_valid, 1);
}

} // namespace
