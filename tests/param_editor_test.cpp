// The operating parameter editor and the save prompt on their own (the keys,
// the screen, what is kept), and in the running program against simulated
// controllers: saving a new data rate and the Settings menu's Original and
// Factory.
#include "params/editor.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "link/identify.h"
#include "link/timer.h"
#include "params/save.h"
#include "sim/controller.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_run.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"
#include "tests/support/ui_fixture.h"

namespace {

using Commands = std::vector<std::string>;

class EditorTest : public test::UiTest {
  protected:
    EditorTest() {
        run_options = RunOptions{};
        screen_attr = 0x1F;
        status_line_attr = 0x70;
        status_valid = 0;
        controller_found = 1;
        controller_info = ControllerInfo{};
        bind_param_blocks();
        std::memset(working_block.data, 0, sizeof working_block.data);
        working_block.state = block_valid;
        timer_hook_install();
    }
    ~EditorTest() override { timer_hook_remove(); }

    void controller(uint8_t type, uint8_t revision, const char* name, const char* oi,
                    const char* ut) {
        controller_info.type = type;
        std::strcpy(controller_info.model_name, name);
        std::strcpy(controller_info.output_identity, oi);
        std::strcpy(controller_info.unit_type, ut);
        working_block.block_revision = revision;
    }
    const test::QueuedInputDisplay::Seen& seen(size_t n) {
        EXPECT_LT(n, display_->seen().size());
        return display_->seen().at(n);
    }
    // The attribute of the value area of a table row on a seen screen.
    static uint8_t value_attr(const test::QueuedInputDisplay::Seen& s, const ParamDescriptor& row) {
        return s.attr(row.row, row.column + 35);
    }
};

TEST_F(EditorTest, ScreenAndTheHighlightWrappingBothWays) {
    controller(type_qs, 'E', "QS Serial", "Q20210", "");
    working_block.data[24] = 0x00; // mode byte 0
    fill_pattern();
    const std::string before = snapshot();
    keys({key_up, key_down, key_down, key_escape});
    parameter_editor();

    const auto& first = seen(0);
    EXPECT_EQ(first.text(3, 1, 80).find("\272  QS Serial Operating Parameters  \272"), size_t(21))
        << first.text(3, 1, 80);
    // The frame is as long as the title: columns 22 to 57.
    EXPECT_EQ(first.ch(2, 22), 201);
    EXPECT_EQ(first.ch(2, 23), 205);
    EXPECT_EQ(first.ch(2, 57), 187);
    EXPECT_EQ(first.ch(4, 22), 200);
    EXPECT_EQ(first.ch(4, 57), 188);
    EXPECT_EQ(first.ch(4, 58), ' ');
    // Without a unit type the identity line leaves it out.
    EXPECT_NE(first.text(5, 1, 80).find("OI = Q20210, Block Rev. E"), std::string::npos);
    EXPECT_EQ(first.text(24, 2, 26), "ENTER to modify parameter");
    EXPECT_EQ(first.text(24, 48, 76), "ESCape to return to Main Menu");
    EXPECT_NE(first.text(9, 1, 40).find("Inactive"), std::string::npos);

    int rows = 0;
    while (qs_params[rows].label != nullptr)
        ++rows;
    const ParamDescriptor& top = qs_params[0];
    const ParamDescriptor& last = qs_params[rows - 1];
    EXPECT_EQ(value_attr(first, top), 0x30);
    EXPECT_EQ(value_attr(first, last), 0x1F);
    // Up from the first row lands on the last; down from there on the first.
    const auto& after_up = seen(1);
    EXPECT_EQ(value_attr(after_up, top), 0x1F);
    EXPECT_EQ(value_attr(after_up, last), 0x30);
    const auto& after_down = seen(2);
    EXPECT_EQ(value_attr(after_down, top), 0x30);
    EXPECT_EQ(value_attr(after_down, last), 0x1F);
    // The highlight covers the value area only.
    EXPECT_EQ(after_down.attr(top.row, top.column + 36 - top.width), 0x30);
    EXPECT_EQ(after_down.attr(top.row, top.column + 35 - top.width), 0x1F);

    // Nothing changed: no question, the screen as it was (the status line
    // was cleared before the screen was kept), the status window to be
    // drawn again.
    EXPECT_EQ(display_->seen().size(), 4u);
    EXPECT_EQ(snapshot().substr(0, 24 * 160), before.substr(0, 24 * 160));
    EXPECT_EQ(status_valid, 1);
}

TEST_F(EditorTest, PenAndFingerTitles) {
    controller(type_px7, 'A', "PX7", "P70100", "PX0001");
    for (uint16_t finger : {1, 0}) {
        editing_finger = finger;
        display_->forget_seen();
        keys({key_escape});
        parameter_editor();
        const std::string title = seen(0).text(3, 1, 80);
        const std::string want = finger ? "\272  PX7 Operating Parameters (Finger)  \272"
                                        : "\272  PX7 Operating Parameters (Pen)  \272";
        EXPECT_NE(title.find(want), std::string::npos) << title;
        EXPECT_NE(seen(0).text(5, 1, 80).find("OI = P70100, UT = PX0001, Block Rev. A"),
                  std::string::npos);
    }
}

TEST_F(EditorTest, DecliningTheSaveWaitsAtMost27Ticks) {
    working_block.state |= block_changed;
    keys({'N'});
    // The wait starts when the notice is up.
    uint64_t start = 0;
    const auto notice_up = test::ScreenWatch::row_shows(22, "Press any key to continue");
    test::on_every_poll(*machine_, [&] {
        if (start == 0 && notice_up(*machine_)) start = machine_->now_us();
    });
    save_prompt();
    ASSERT_NE(start, 0u);
    const uint64_t waited = machine_->now_us() - start;
    EXPECT_LE(waited, test::ticks_us(27));
    EXPECT_GT(waited, test::ticks_us(25));
    EXPECT_NE(text(10, 1, 80).find("Operating Parameters unchanged"), std::string::npos);
    EXPECT_NE(text(22, 1, 80).find("Press any key to continue"), std::string::npos);

    // A key ends the wait at once, and is taken.
    keys({key_escape, 'x'});
    const uint64_t again = machine_->now_us();
    save_prompt();
    EXPECT_LT(machine_->now_us() - again, test::ticks_us(26));
    EXPECT_EQ(display_->pending(), 0u);
    EXPECT_FALSE(key_available());
}

// ---- in the running program

class SettingsScenario : public testing::Test {
  protected:
    void SetUp() override { test::fresh_program_state(); }

    // The commands the controller took after the first search, which ends
    // with the originals read.
    static Commands after_search(test::ProgramRun& run, const char* last_of_search = "GP1") {
        Commands after;
        bool found = false;
        for (const sim::LoggedLine& line : run.controller().log()) {
            if (!line.framed) continue; // data lines of the block writes
            if (found && line.text != "Z") after.push_back(line.text);
            if (line.text == last_of_search) found = true;
        }
        return after;
    }
};

test::ScreenWatch::Condition shown_anywhere(const std::string& text) {
    return [text](pc::Machine& m) {
        for (int row = 1; row <= 25; ++row)
            if (test::ScreenWatch::row_shows(row, text)(m)) return true;
        return false;
    };
}

const std::string found = "wait \"found on COM1\" 60000\n";
const std::string open_settings = "key Alt+S\nwait \"Factory\"\n";
const std::string quit = "key Esc\nkey Esc\n";

TEST_F(SettingsScenario, NewDataRateSavedAndTheControllerFoundThere) {
    // Baud Rate is the seventh row of the QS3V table.
    test::ProgramRun run(found + open_settings + "key M\nwait \"ESCape to return\"\n" +
                         "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n" +
                         "key Enter\nwait \"19200\"\nkey 1\nkey Esc\n" +
                         "wait \"Do you wish to save\"\nkey Y\n" +
                         "wait \"Operating Parameters saved\" 60000\n" +
                         "wait \"Baud Rate .......... 19200\" 60000\n" + quit);
    run.attach_sim("model=QS3V,port=COM1,baud=9600");
    test::ScreenWatch rate_shown(run.machine(),
                                 test::ScreenWatch::row_shows(25, "Baud Rate set to 19200"));
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "the script went differently";
    EXPECT_TRUE(rate_shown.seen());
    // Block 1 of the QS3V keeps the rate code in the low half of byte 10.
    EXPECT_EQ(run.controller().block1()[10] & 0x0F, 1);
    EXPECT_EQ(run.controller().config().line.baud, 9600u) << "the configuration as started";
    EXPECT_EQ(port_config.baud_div10, 1920);
    EXPECT_EQ(controller_found, 1);
    const Commands after = after_search(run);
    EXPECT_EQ(std::count(after.begin(), after.end(), "SP1"), 1) << "one write";
}

TEST_F(SettingsScenario, AbortedEditWritesNothing) {
    test::ProgramRun run(found + open_settings + "key M\nwait \"ESCape to return\"\n" +
                         "key Enter\nwait \"Enter value\"\ntext \"77\"\nkey Esc\n" +
                         "key Esc\nwait \"Connection\"\n" + quit);
    run.attach_sim("model=QS3,port=COM1");
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "the script went differently";
    for (const std::string& c : after_search(run))
        EXPECT_NE(c, "SP1");
}

TEST_F(SettingsScenario, OriginalOnAZrbShowsTheNoticeFirst) {
    test::ProgramRun run(found + open_settings + "key O\n" +
                         "wait \"only supports restoring\"\nkey Enter\n" +
                         "wait \"Do you wish to restore original\"\nkey Y\n" +
                         "wait \"Original Parameters Loaded\" 60000\n" + quit);
    run.attach_sim("model=ZR-B,port=COM1");
    test::ScreenWatch notice(run.machine(), shown_anywhere("This controller only supports"));
    test::ScreenWatch restoring(run.machine(),
                                test::ScreenWatch::row_shows(10, "Restoring Original Parameters"));
    const auto block_at_start = run.controller().block1();
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "the script went differently";
    ASSERT_TRUE(notice.seen());
    EXPECT_NE(notice.dump().find("calibration and communication parameters."), std::string::npos);
    EXPECT_EQ(notice.dump().find("Do you wish"), std::string::npos) << "the notice comes first";
    EXPECT_TRUE(restoring.seen());
    EXPECT_EQ(after_search(run), Commands{"SP1"});
    EXPECT_EQ(run.controller().block1(), block_at_start);
}

TEST_F(SettingsScenario, OriginalOnAPx7WritesThePenSetThenTheFingerSet) {
    test::ProgramRun run(found + open_settings + "key O\n" +
                         "wait \"Do you wish to restore original\"\nkey Y\n" +
                         "wait \"Original Parameters Loaded\" 60000\n" + quit);
    run.attach_sim("model=PX7,port=COM1");
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "the script went differently";
    // The search reads the finger set, then the pen set, and goes back with
    // PF; the restore then writes both.
    EXPECT_EQ(after_search(run, "PF"), (Commands{"PO", "SP1", "FO", "SP1"}));
}

TEST_F(SettingsScenario, FactoryAskedAndDeclined) {
    struct Case {
        const char* answer;
        const char* shown;
        Commands sent;
    } cases[] = {
        {"Y", "Factory Default Parameters Loaded", {"RD"}},
        {"N", "Operating Parameters unchanged", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        test::fresh_program_state();
        test::ProgramRun run(found + open_settings + "key F\n" +
                             "wait \"Factory Default Operating Parameters?\"\nkey " + c.answer +
                             "\nwait \"" + c.shown + "\" 60000\n" + quit);
        run.attach_sim("model=QS3,port=COM1");
        EXPECT_EQ(run.run({}), 0);
        EXPECT_EQ(run.machine().invented_answers(), 0u) << "the script went differently";
        EXPECT_EQ(after_search(run), c.sent);
    }
}

} // namespace
