// The installed program plugs in a simulated controller only when
// ORVICAL_SIM asks for one; otherwise it looks for real hardware alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/command.h"

namespace {

// Runs the built program unattended with no host device on any port.
test::CommandResult run_orvical(const std::string& sim_setting, const std::string& switches) {
    std::string command = "env -u ORVICAL_SIM " + sim_setting +
                          " ORVICAL_DISPLAY=headless ORVICAL_CLOCK=virtual ORVICAL_PS2=none";
    for (int n = 1; n <= 8; ++n)
        command += " ORVICAL_COM" + std::to_string(n) + "=none";
    command += std::string(" '") + ORVICAL_BINARY + "' " + switches + " </dev/null 2>/dev/null";
    return test::run_command(command);
}

TEST(Boot, SimulatedControllerOnlyWhenTheSettingAsksForIt) {
    struct Case {
        const char* setting;
        const char* out;
        int status;
    } cases[] = {
        {"", "Cannot find controller (status -1)\n", 255},
        {"ORVICAL_SIM=none", "Cannot find controller (status -1)\n", 255},
        {"ORVICAL_SIM=model=QS3,port=COM1",
         "QS3 Serial Touch Controller found on COM1 (9600 Baud N81)\n"
         "COM1: Error setting frequency (status 0)\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting[0] ? c.setting : "ORVICAL_SIM unset");
        test::CommandResult r = run_orvical(c.setting, "/F /Q");
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

} // namespace
