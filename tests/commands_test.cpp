// The single controller commands against simulated controllers: what the
// controller was sent, what it holds afterwards and whether the program can
// still talk to it; and Tools, Reset as the user sees it.
#include "link/commands.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "sim/controller.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_run.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"

namespace {

using test::LinkRig;
using test::SimRig;
using Commands = std::vector<std::string>;

// The commands without the search's probes ("Z"), whose count depends on
// how the search went.
Commands without_probes(Commands commands) {
    std::erase(commands, std::string("Z"));
    return commands;
}

constexpr uint16_t lc_8n1 = 0x03;
constexpr uint16_t lc_7e1 = 0x1A;

class CommandsTest : public testing::Test {
  protected:
    void SetUp() override { test::fresh_program_state(); }

    // The program's record of a controller found on COM1 at 9600 baud.
    static void found_on_com1(uint8_t type, uint16_t line_control) {
        port_config = PortConfig{960, 0x3F8, 4, line_control, 1, 0};
        reply_timeout = 4;
        controller_info.type = type;
        controller_found = 1;
    }
    // The controller answers on the connection the program has open.
    static bool answers() {
        send_command("Z", 1);
        return receive_status() == '0';
    }
};

TEST_F(CommandsTest, SetOutputFormat) {
    struct Case {
        const char* name;
        const char* sim;
        uint8_t type;
        uint16_t line_control;
        uint8_t code;
        Commands sent;
        uint16_t line_after; // where the program and the controller meet
        sim::ReportFormat format;
    };
    const Case cases[] = {
        // Tablet needs 8 data bits: the QS is switched to 8N1 and found
        // again there before the format is set.
        {"QS at 7E1, Tablet",
         "model=QS,port=COM1,format=7E1",
         type_qs,
         lc_7e1,
         0,
         {"PN81", "FT", "MS", "MT"},
         lc_8n1,
         sim::ReportFormat::tablet},
        // A QS3 is not switched.
        {"QS3 at 7E1, Tablet",
         "model=QS3,port=COM1,format=7E1",
         type_qs3,
         lc_7e1,
         0,
         {"FT", "MS", "MT"},
         lc_7e1,
         sim::ReportFormat::tablet},
        {"QS at 7E1, Binary",
         "model=QS,port=COM1,format=7E1",
         type_qs,
         lc_7e1,
         4,
         {"FB", "MS", "MT"},
         lc_7e1,
         sim::ReportFormat::binary},
        {"QS at 8N1, Tablet",
         "model=QS,port=COM1",
         type_qs,
         lc_8n1,
         0,
         {"FT", "MS", "MT"},
         lc_8n1,
         sim::ReportFormat::tablet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::fresh_program_state();
        SimRig rig(c.sim);
        found_on_com1(c.type, c.line_control);
        output_format = 0x32; // both nibbles differ from every case's
        rig.controller().clear_log();

        ASSERT_EQ(set_output_format(c.code), 1);
        EXPECT_EQ(output_format, c.code);
        EXPECT_EQ(without_probes(rig.commands()), c.sent);
        EXPECT_EQ(rig.controller().report_format(), c.format);
        EXPECT_EQ(rig.controller().report_mode(), sim::ReportMode::stream);
        EXPECT_EQ(rig.controller().line_settings(rig.now_us()).line_control(), c.line_after);
        EXPECT_EQ(port_config.line_control, c.line_after);
        EXPECT_TRUE(answers());
    }
}

TEST_F(CommandsTest, RefusedFormatCommandStopsThere) {
    LinkRig rig;
    found_on_com1(type_qs3, lc_8n1);
    reply_timeout = 12;
    rig.reply("\x01"
              "1\r");
    output_format = 0x14;
    EXPECT_EQ(set_output_format(0), 0);
    EXPECT_EQ(output_format, 0x14);
    rig.run_ticks(30);
    EXPECT_EQ(rig.received(), "\x01"
                              "FT\r")
        << "no mode command after a refused format";
}

TEST_F(CommandsTest, CodesOutsideTheTableSendNothing) {
    SimRig rig("model=QS3,port=COM1");
    found_on_com1(type_qs3, lc_8n1);
    rig.controller().clear_log();
    for (uint8_t code : {uint8_t(0x06), uint8_t(0x50), uint8_t(0x55), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(code));
        EXPECT_EQ(set_output_format(code), 0);
    }
    EXPECT_EQ(rig.commands(), Commands{});
}

// The QS test bracket: save, switch to Tablet (which moves the line to
// 8N1), restore. The block write puts the format and the line back; the
// program follows the controller to its old line format.
TEST_F(CommandsTest, TestBracketPutsTheQsBack) {
    SimRig rig("model=QS,port=COM1,format=7E1");
    found_on_com1(type_qs, lc_7e1);
    const auto before = rig.controller().block1();
    ASSERT_EQ(save_settings_for_test(), 1);
    ASSERT_EQ(set_output_format(0), 1);
    ASSERT_EQ(port_config.line_control, lc_8n1);
    ASSERT_NE(rig.controller().block1(), before);

    EXPECT_EQ(restore_settings_after_test(), 1);
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(rig.controller().block1(), before);
    EXPECT_EQ(rig.controller().line_settings(rig.now_us()).line_control(), lc_7e1);
    EXPECT_EQ(port_config.line_control, lc_7e1);
    EXPECT_TRUE(answers()) << "the channel is not at the controller's line format";
}

TEST_F(CommandsTest, RestoreThatCannotBeDoneWritesNothing) {
    struct Case {
        const char* name;
        const char* sim;
        uint8_t type;
        bool saved;
    };
    const Case cases[] = {
        {"K4 after a save", "model=K4,port=COM1", type_k4, true},
        {"QS without a save", "model=QS,port=COM1", type_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::fresh_program_state();
        SimRig rig(c.sim);
        found_on_com1(c.type, lc_8n1);
        if (c.saved) {
            ASSERT_EQ(save_settings_for_test(), 1);
        }
        const auto block = rig.controller().block1();
        rig.controller().clear_log();
        EXPECT_EQ(restore_settings_after_test(), 0);
        EXPECT_EQ(rig.commands(), Commands{});
        EXPECT_EQ(rig.controller().block1(), block);
    }
}

// "RD" moves the line to the factory 9600 8N1: the program follows, and
// the report format is Tablet again.
TEST_F(CommandsTest, FactoryDefaultsFollowTheLine) {
    SimRig rig("model=QS,port=COM1,baud=19200,format=7E1");
    found_on_com1(type_qs, lc_7e1);
    port_config.baud_div10 = 1920;
    output_format = 4;
    EXPECT_EQ(restore_factory_defaults(), 1);
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(status_valid, 1);
    EXPECT_EQ(output_format, 0);
    EXPECT_EQ(port_config.baud_div10, 960);
    EXPECT_EQ(port_config.line_control, lc_8n1);
    EXPECT_EQ(without_probes(rig.commands()), Commands{"RD"});
    EXPECT_TRUE(answers());
}

TEST_F(CommandsTest, OriginalParametersGoBackPenSetFirst) {
    SimRig rig("model=PX7,port=COM1");
    found_on_com1(type_px7, lc_8n1);
    send_command("FO", 1);
    receive_status();
    ASSERT_EQ(read_block1(original_block), 1);
    send_command("PO", 1);
    receive_status();
    ASSERT_EQ(read_block1(original_pen_block), 1);
    originals_read = 1;
    const auto finger = rig.controller().block1(sim::Sensing::finger);
    const auto pen = rig.controller().block1(sim::Sensing::pen);
    // Both sets edited since.
    for (const char* set : {"PO", "FO"}) {
        send_command(set, 1);
        receive_status();
        working_block = std::string(set) == "PO" ? original_pen_block : original_block;
        working_block.data[0] ^= 0x01;
        ASSERT_EQ(write_block1(working_block), 1);
    }
    ASSERT_NE(rig.controller().block1(sim::Sensing::finger), finger);
    ASSERT_NE(rig.controller().block1(sim::Sensing::pen), pen);
    rig.controller().clear_log();

    EXPECT_EQ(write_original_parameters(), 1);
    EXPECT_EQ(without_probes(rig.commands()), (Commands{"PO", "SP1", "FO", "SP1"}));
    EXPECT_EQ(rig.controller().block1(sim::Sensing::finger), finger);
    EXPECT_EQ(rig.controller().block1(sim::Sensing::pen), pen);
    EXPECT_EQ(rig.controller().sensing(), sim::Sensing::finger);
}

// Before the originals were read their images are empty: writing them
// would wipe the controller's settings.
TEST_F(CommandsTest, NoOriginalsNothingWritten) {
    SimRig rig("model=QS3,port=COM1");
    found_on_com1(type_qs3, lc_8n1);
    const auto block = rig.controller().block1();
    rig.controller().clear_log();
    EXPECT_EQ(write_original_parameters(), 0);
    EXPECT_EQ(rig.commands(), Commands{});
    EXPECT_EQ(rig.controller().block1(), block);
}

TEST_F(CommandsTest, EnsureControllerFollowsALineChange) {
    SimRig rig("model=QS,port=COM1");
    found_on_com1(type_qs, lc_8n1);
    // Someone else moves the controller to 7E1.
    send_command("PE71", 1);
    wait_ticks(3);
    ASSERT_FALSE(answers());
    controller_found = 0;

    EXPECT_EQ(ensure_controller(), 1);
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(port_config.line_control, lc_7e1);
    EXPECT_TRUE(answers());
}

TEST_F(CommandsTest, EnsureControllerWithNoneThereSaysSo) {
    SimRig rig("", false);
    found_on_com1(type_qs, lc_8n1);
    EXPECT_EQ(ensure_controller(), 0);
    EXPECT_EQ(controller_found, 0);
}

} // namespace

namespace {

// Tools, Reset in the running program. The first search finds the
// controller on COM1, or nothing (and says so in a box).
class ResetAction : public testing::Test {
  protected:
    void SetUp() override { test::fresh_program_state(); }

    static std::vector<uint32_t> tones(test::ProgramRun& run) {
        std::vector<uint32_t> hz;
        for (const pc::Tone& t : run.machine().pit().tone_log())
            hz.push_back(t.hz);
        return hz;
    }
    // The commands the controller took after the first search.
    static Commands after_search(test::ProgramRun& run) {
        const Commands all = run.controller().commands();
        Commands after;
        bool found = false;
        for (const std::string& c : all) {
            if (found) after.push_back(c);
            // The search ends with the originals read.
            if (c == "GP1") found = true;
        }
        return after;
    }
};

const std::string open_reset = "key Alt+T\nwait \"Noise Check\"\nkey R\n";

TEST_F(ResetAction, ResetsTheController) {
    test::ProgramRun run("wait \"found on COM1\" 60000\n" + open_reset +
                         "wait \"was reset\"\nkey Esc\nkey Esc\n");
    run.attach_sim("model=QS3,port=COM1");
    test::ScreenWatch resetting(run.machine(),
                                test::ScreenWatch::row_shows(25, "Resetting touch screen ..."));
    test::ScreenWatch done(run.machine(),
                           test::ScreenWatch::row_shows(25, "Touch screen controller was reset."));
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "the script went differently";
    EXPECT_TRUE(resetting.seen());
    ASSERT_TRUE(done.seen());
    EXPECT_EQ(done.text(25),
              std::string(22, ' ') + "Touch screen controller was reset." + std::string(24, ' '));
    EXPECT_EQ(after_search(run), Commands{"R"});
    EXPECT_EQ(controller_found, 1);
    for (uint32_t hz : tones(run))
        EXPECT_NE(hz, 175u) << "a failure tone";
}

// The controller stops understanding the line (it was moved to 7E1 behind
// the program's back while the Tools menu was open): the reset fails, says
// so on the status line and in a box, with the failure tone, and the
// controller counts as lost.
TEST_F(ResetAction, FailedResetLosesTheController) {
    test::ProgramRun run("wait \"found on COM1\" 60000\n" + open_reset +
                         "wait \"Reset Error\" 60000\nkey Enter\nkey Esc\nkey Esc\n");
    run.attach_sim("model=QS3,port=COM1");
    pc::Machine& machine = run.machine();
    bool moved = false;
    test::on_every_poll(machine, [&] {
        if (moved || !machine.question() || std::string(machine.question()) != "a menu item")
            return;
        moved = true;
        for (char ch : std::string("\x01PE71\r"))
            run.controller().receive(uint8_t(ch), false, machine.now_us());
    });
    test::ScreenWatch box(machine, test::ScreenWatch::row_shows(25, "Unable to reset"));
    test::ScreenWatch shown(machine, test::ScreenWatch::row_shows(10, "Touch Screen Reset Error"),
                            test::ScreenWatch::Keep::last);
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(machine.invented_answers(), 0u) << "the script went differently";
    ASSERT_TRUE(moved);
    ASSERT_TRUE(box.seen());
    EXPECT_EQ(box.text(25), std::string(19, ' ') + "Unable to reset touch screen controller." +
                                std::string(21, ' '));
    ASSERT_TRUE(shown.seen());
    EXPECT_EQ(shown.text(10, 26, 53), "\xFE Touch Screen Reset Error \xFE") << shown.dump();
    EXPECT_EQ(shown.text(12, 20, 59), "Unable to reset touch screen controller.");
    const std::vector<uint32_t> hz = tones(run);
    ASSERT_FALSE(hz.empty());
    EXPECT_EQ(hz.back(), 175u);
    EXPECT_EQ(controller_found, 0);
    EXPECT_EQ(status_valid, 1);
}

TEST_F(ResetAction, WithoutAControllerOnlyAsksToFindItFirst) {
    test::ProgramRun run("wait \"Find Touch Screen Error\" 60000\nkey Enter\n" + open_reset +
                         "wait \"SORRY!\"\nkey Enter\nkey Esc\nkey Esc\n");
    test::ScreenWatch resetting(run.machine(), test::ScreenWatch::row_shows(25, "Resetting"));
    test::ScreenWatch sorry(run.machine(), test::ScreenWatch::row_shows(10, "SORRY!"));
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "the script went differently";
    EXPECT_TRUE(sorry.seen());
    EXPECT_FALSE(resetting.seen());
}

} // namespace
