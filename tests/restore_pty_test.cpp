// Settings, Factory and then Settings, Original over a real serial line:
// orvical-sim serves a QS3V at 19200 baud on a pseudo-terminal (its factory
// rate is 9600), the built program drives it through the host's termios on
// the real clock. Factory moves the controller to its factory block and
// rate, Original puts back the block read when it was found, rate included,
// and the program follows the line both times.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_pty.h"
#include "tests/support/sim_server.h"

namespace {

TEST(RestorePty, FactoryThenOriginalLeaveTheBlockAsItWasRead) {
    test::SimServer server("model=QS3V,baud=19200");
    ASSERT_EQ(server.path().rfind("/dev/", 0), 0u) << "orvical-sim printed no terminal path";
    const std::string at_start = test::ask_on_tty(server.path(), 19200, "GP1");
    ASSERT_NE(at_start.find('|'), std::string::npos) << "no block from the controller";

    std::vector<std::pair<std::string, std::string>> env = {
        {"ORVICAL_SIM", "none"},
        {"ORVICAL_CLOCK", "real"},
        {"ORVICAL_PS2", "none"},
        {"ORVICAL_COM1", server.path()},
    };
    for (int n = 2; n <= 8; ++n)
        env.push_back({"ORVICAL_COM" + std::to_string(n), "none"});
    {
        test::ProgramOnPty program(ORVICAL_BINARY, env);
        ASSERT_EQ(program.error(), "");
        ASSERT_TRUE(program.wait_for("Baud Rate .......... 19200", 60)) << program.screen().dump();

        program.type("\x1bs");
        ASSERT_TRUE(program.wait_for("Factory", 10)) << program.screen().dump();
        program.type("f");
        ASSERT_TRUE(program.wait_for("Factory Default Operating Parameters?", 10));
        program.type("y");
        ASSERT_TRUE(program.wait_for("Factory Default Parameters Loaded", 60))
            << program.screen().dump();
        ASSERT_TRUE(program.wait_for("Baud Rate .......... 9600", 30)) << program.screen().dump();

        program.type("\x1bs");
        ASSERT_TRUE(program.wait_for("Original", 10)) << program.screen().dump();
        program.type("o");
        ASSERT_TRUE(program.wait_for("Do you wish to restore original", 10));
        program.type("y");
        ASSERT_TRUE(program.wait_for("Original Parameters Loaded", 60)) << program.screen().dump();
        ASSERT_TRUE(program.wait_for("Baud Rate .......... 19200", 30)) << program.screen().dump();
        program.type("\x1b");
        program.stop();
    }
    EXPECT_EQ(test::ask_on_tty(server.path(), 19200, "GP1"), at_start);
}

} // namespace
