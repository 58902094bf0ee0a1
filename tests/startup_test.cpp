// The program's start-up paths, run whole on the headless display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/startup.h"
#include "app/state.h"
#include "link/channel.h"
#include "params/transport.h"
#include "pc/dos.h"
#include "tests/support/program_run.h"

namespace {

TEST(Startup, FrequencyPathWithoutControllerEndsWith255AndSummary) {
    test::ProgramRun run;
    EXPECT_EQ(run.run({"/F"}), 255);
    EXPECT_EQ(run.out(), "Cannot find controller (status -1)\n");
}

TEST(Startup, FrequencyPathWinsOverCalibrate) {
    test::ProgramRun run;
    EXPECT_EQ(run.run({"/F", "/CAL"}), 255);
    EXPECT_EQ(run.out(), "Cannot find controller (status -1)\n");
}

TEST(Startup, BadSwitchPrintsHelpAndTouchesNothing) {
    test::ProgramRun run;
    pc::FarPtr user_tick = run.machine().vector(0x1C);
    EXPECT_EQ(run.run({"/X"}), 1);
    EXPECT_EQ(run.out().rfind("\n\x04 ORVICAL \x04\n", 0), 0u) << run.out();
    EXPECT_EQ(run.machine().vector(0x1C), user_tick);
    EXPECT_FALSE(run.machine().display_open()) << "the screen was not touched";
    EXPECT_EQ(run.out().find("Cannot find"), std::string::npos);
}

TEST(Startup, InteractivePathShowsTitleAndStatusWindowAndEscapeEnds) {
    test::ProgramRun run("wait \"Find Touch Screen Error\" 60000\nkey Enter\nkey Esc\n");
    run.capture_at("a menu choice");
    pc::FarPtr user_tick = run.machine().vector(0x1C);
    EXPECT_EQ(run.run({}), 0);
    ASSERT_TRUE(run.captured());

    EXPECT_EQ(run.snapshot_row(8, 15, 25), "\x04 ORVICAL \x04");
    EXPECT_EQ(run.snapshot_row(9, 3, 36), "Touch Screen Configuration Utility");
    EXPECT_EQ(run.snapshot_row(10, 15, 25), "Version 7.3");
    std::string notice = maker_notice;
    int notice_col = 40 - int(notice.size()) / 2;
    EXPECT_EQ(run.snapshot_row(23, notice_col, notice_col + int(notice.size()) - 1), notice);

    // Work area and status line colours, the status window with its frame.
    EXPECT_EQ(run.snapshot_attr(2, 1), 0x1F);
    EXPECT_EQ(run.snapshot_attr(24, 80), 0x1F);
    EXPECT_EQ(run.snapshot_attr(25, 1), 0x70);
    EXPECT_EQ(run.snapshot_char(4, 45), 218);
    EXPECT_EQ(run.snapshot_char(20, 77), 217);
    EXPECT_EQ(run.snapshot_attr(12, 60), 0x71);

    // Shut-down gives back the DOS screen and the user tick.
    EXPECT_EQ(run.machine().vector(0x1C), user_tick);
    EXPECT_EQ(run.machine().text_screen().cells[2 * (7 * 80 + 16)], ' ');
    EXPECT_EQ(run.machine().text_screen().cells[2 * (1 * 80) + 1], 0x07);
    EXPECT_EQ(run.out(), "");
}

// The program as started with the controller's port already open, as a
// search leaves it.
int main_with_channel_open(int argc, char** argv) {
    if (channel_open(0, &channel_area.block, 0x3F8, 4, 960, 0x03, channel_rx_size,
                     channel_tx_size) != 0)
        return 99;
    return orvical_main(argc, argv);
}

TEST(Startup, ShutDownGivesBackTheSerialPort) {
    test::ProgramRun run;
    run.ports().add_uart(0x3F8, 4);
    const pc::FarPtr irq4_vector = run.machine().vector(0x0C);
    std::vector<std::string> strings{"orvical"};
    std::vector<char*> argv{strings[0].data(), nullptr};
    EXPECT_EQ(pc::run_program(run.machine(), main_with_channel_open, 1, argv.data()), 0);
    EXPECT_EQ(channel_table[0], nullptr) << "channel 0 left open";
    EXPECT_EQ(run.machine().vector(0x0C), irq4_vector);
}

TEST(Startup, BindsTheParameterImagesToTheControllerRecord) {
    test::ProgramRun run;
    for (ParamBlock* b : {&working_block, &original_block, &original_pen_block}) {
        b->controller = nullptr;
        b->state = block_valid | block_changed;
    }
    EXPECT_EQ(run.run({}), 0);
    for (ParamBlock* b : {&working_block, &original_block, &original_pen_block}) {
        EXPECT_EQ(b->controller, &controller_info);
        EXPECT_EQ(b->state, 0);
    }
}

TEST(Startup, InteractivePathEndsUnattendedWithoutHanging) {
    test::ProgramRun run; // no input: the menu gets Escape
    EXPECT_EQ(run.run({}), 0);
}

TEST(Startup, ExitSummaryLabels) {
    struct Case {
        const char* name;
        int16_t port_index;
        uint16_t base, irq;
        uint16_t found;
        int16_t result;
        const char* expected;
    } cases[] = {
        {"not found", 0, 0x3F8, 4, 0, -1, "Cannot find controller (status -1)\n"},
        {"custom base", -1, 0x2A8, 5, 1, 2,
         "Custom com port(BaseAddress:2a8 Irq:5)  Frequency set to 45.5 kHz (status 3)\n"},
        {"COM2 error", 1, 0x2F8, 3, 1, -1, "COM2: Error setting frequency (status 0)\n"},
    };
    pc::MachineConfig config;
    auto output = std::make_shared<host::CapturedOutput>();
    config.output = output;
    pc::Machine machine(config);
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_options.frequency_only = 1;
        port_config.port_index = c.port_index;
        port_config.base = c.base;
        port_config.irq = c.irq;
        controller_found = c.found;
        frequency_result = c.result;
        std::snprintf(chosen_label, sizeof chosen_label, "45.5");
        exit_summary();
        EXPECT_EQ(output->out_text().substr(seen), c.expected);
        seen = output->out_text().size();
    }
    run_options.frequency_only = 0;
    exit_summary();
    EXPECT_EQ(output->out_text().size(), seen) << "prints only on the frequency path";
}

} // namespace

namespace {

TEST(Startup, DiagnosticsShowFreeMemoryOnRow3) {
    // The option summary takes a key first, then the main loop starts.
    test::ProgramRun run("key Enter\nkey Esc\n");
    run.capture_at("a menu choice");
    EXPECT_EQ(run.run({"//"}), 0);
    ASSERT_TRUE(run.captured());
    char expected[48];
    std::snprintf(expected, sizeof expected, "(%u max avail mem)",
                  unsigned(run.snapshot_heap_free()));
    EXPECT_EQ(run.snapshot_row(3, 2, 1 + int(std::strlen(expected))), expected);
    EXPECT_LT(run.snapshot_heap_free(), run.machine().heap().largest_free())
        << "the windows' memory is not counted";
}

} // namespace

namespace {

TEST(Startup, FrequencyPathFindsAnAttachedController) {
    test::ProgramRun run;
    run.attach_sim("model=QS3,port=COM2");
    int status = run.run({"/F"});
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(port_config.port_index, 1);
    // The frequency choice is not there yet: the summary tells that the
    // frequency was not set, with the status the program ends with.
    EXPECT_EQ(run.out(), "COM2: Error setting frequency (status 0)\n");
    EXPECT_EQ(status, 0);
    EXPECT_NE(run.controller().commands().size(), 0u);
    EXPECT_EQ(run.controller().commands().front(), "Z");
}

} // namespace
