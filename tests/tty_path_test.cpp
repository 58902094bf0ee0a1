// The real tty path end to end: orvical-sim serves a controller on a
// pseudo-terminal, the program is pointed at it as COM1 and finds and
// identifies it through the host's termios, on the real clock.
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

test::CommandResult run_orvical(const std::string& com1, const std::string& switches) {
    std::string command =
        "env ORVICAL_SIM=none ORVICAL_CLOCK=real ORVICAL_PS2=none ORVICAL_COM1='" + com1 + "'";
    for (int n = 2; n <= 8; ++n)
        command += " ORVICAL_COM" + std::to_string(n) + "=none";
    command += std::string(" '") + ORVICAL_BINARY + "' " + switches + " </dev/null";
    return test::run_command(command);
}

TEST(TtyPath, ProgramFindsAndIdentifiesTheControllerOnAPty) {
    struct Case {
        const char* sim;
        const char* found;
    } cases[] = {
        {"model=QS3,baud=9600", "QS3 Serial Touch Controller found on COM1 (9600 Baud N81)\n"},
        {"model=PX7,baud=9600",
         "PX7 Pen and Finger Touch Controller found on COM1 (9600 Baud N81)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        SimServer server(c.sim);
        ASSERT_EQ(server.path().rfind("/dev/", 0), 0u) << "orvical-sim printed no terminal path";
        test::CommandResult r = run_orvical(server.path(), "/F /Q");
        // Quiet mode tells the find on standard output; the frequency step
        // is not there yet, so the summary says the frequency was not set.
        EXPECT_EQ(r.out, std::string(c.found) + "COM1: Error setting frequency (status 0)\n");
        EXPECT_EQ(r.status, 0);
    }
}

} // namespace
