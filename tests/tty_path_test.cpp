// The real tty path end to end: orvical-sim serves a controller on a
// pseudo-terminal, the program is pointed at it as COM1 and finds and
// identifies it through the host's termios, on the real clock, and sets its
// quietest frequency.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/command.h"
#include "tests/support/sim_server.h"

namespace {

using test::SimServer;

// The program headless (standard input is no terminal) with only COM1, on
// `com1`. Without `clock` the run keeps its default clock.
test::CommandResult run_orvical(const std::string& com1, const std::string& switches,
                                const std::string& clock = "real") {
    std::string command = "env ORVICAL_SIM=none ORVICAL_PS2=none ORVICAL_COM1='" + com1 + "'";
    if (!clock.empty()) command += " ORVICAL_CLOCK=" + clock;
    for (int n = 2; n <= 8; ++n)
        command += " ORVICAL_COM" + std::to_string(n) + "=none";
    command += std::string(" '") + ORVICAL_BINARY + "' " + switches + " </dev/null";
    return test::run_command(command);
}

TEST(TtyPath, ProgramFindsAndIdentifiesTheControllerOnAPty) {
    // The last case leaves the clock to the program: a headless run with a
    // device on a port must keep real time, or it finds nothing.
    struct Case {
        const char* sim;
        const char* found;
        const char* clock;
    } cases[] = {
        {"model=QS3,baud=9600", "QS3 Serial Touch Controller found on COM1 (9600 Baud N81)\n",
         "real"},
        {"model=PX7,baud=9600",
         "PX7 Pen and Finger Touch Controller found on COM1 (9600 Baud N81)\n", "real"},
        {"model=QS3,baud=19200", "QS3 Serial Touch Controller found on COM1 (19200 Baud N81)\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        SimServer server(c.sim);
        ASSERT_EQ(server.path().rfind("/dev/", 0), 0u) << "orvical-sim printed no terminal path";
        // Quiet mode tells the find on standard output; with no input the
        // menu that follows is answered with Escape.
        test::CommandResult r = run_orvical(server.path(), "/Q", c.clock);
        EXPECT_EQ(r.out, c.found);
        EXPECT_EQ(r.status, 0);
    }
}

// /F end to end over the tty: raw frames, XOFF and XON and the register
// dialogue pass the host's termios untouched. A QS3 with the short list at
// the highest rate keeps the run to seconds.
TEST(TtyPath, FrequencyRunSetsTheQuietestFrequencyOnAPty) {
    SimServer server("model=QS3,baud=19200,firmware=2.39");
    ASSERT_EQ(server.path().rfind("/dev/", 0), 0u) << "orvical-sim printed no terminal path";
    test::CommandResult r = run_orvical(server.path(), "/F /Q /B19200");
    // The simulated QS3 is quietest at 41.9 kHz, row 3 of its list.
    EXPECT_EQ(r.out, "QS3 Serial Touch Controller found on COM1 (19200 Baud N81)\n"
                     "COM1: Frequency set to 41.9 kHz (status 4)\n");
    EXPECT_EQ(r.status, 4);

    // What the controller keeps: code 12 in byte 11; byte 14 as it was.
    const std::string replies = test::ask_on_tty(server.path(), 19200, "GP1");
    ASSERT_EQ(replies.rfind("A|", 0), 0u) << replies;
    const std::string block = replies.substr(2, replies.find('|', 2) - 2);
    ASSERT_GE(block.size(), 30u);
    EXPECT_EQ(block.substr(22, 2), "0C") << block;
    EXPECT_EQ(block.substr(28, 2), "0A") << block;
}

} // namespace
