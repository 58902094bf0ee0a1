// Frequency lists, the noise measurement and the frequency choice: the
// parts against simulated controllers, and the Noise Check, the constant
// check and /F run whole on the headless display.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "frequency/frequency.h"
#include "frequency/noise_check.h"
#include "frequency/results.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/timer.h"
#include "params/transport.h"
#include "sim/controller.h"
#include "sim/raw_output.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_run.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"
#include "tests/support/ui_fixture.h"

namespace {

using test::SimRig;

// Common ground for the tests that drive the frequency code through a rig or a whole program run.
// The code under test keeps its results in globals such as noise_state, working_block and
// controller_info, so SetUp resets them before a test. SetUp runs once per TEST_F, not once per
// table row, which is why loops that open a new rig or run call fresh_program_state() again
// themselves.
class FrequencyTest : public testing::Test {
  protected:
    void SetUp() override { test::fresh_program_state(); }

    // The program's record of the controller the rig has open, as the
    // search leaves it.
    static void identified(SimRig& rig) {
        // The port settings come from the simulated controller's own configuration, so both ends
        // of the line agree whatever model string the test chose.
        const sim::ControllerConfig& c = rig.controller().config();
        port_config =
            PortConfig{c.line.baud_div10(), c.port.base, c.port.irq, c.line.line_control(), 1, 0};
        reply_timeout = 12;
        // A failed ASSERT here leaves only this helper, not the calling test: the caller goes on
        // with controller_found not set by this helper, and its later checks fail as well.
        ASSERT_EQ(identify_controller(controller_info), 1);
        controller_found = 1;
    }
};

// --- frequency lists -------------------------------------------------------------

TEST_F(FrequencyTest, ZrbRowZeroStandsForTheCodeInUse) {
    // A code found in the list keeps the ten rows and marks its own row as current. A code outside
    // it, such as "1E", gets a row of its own at index 0, which makes eleven. For the PX8 the
    // choice of pen or finger decides which of the two replies counts, and with no choice made it
    // is the pen's.
    struct Case {
        const char* name;
        uint8_t type;
        char pen_or_finger;
        const char *finger, *pen;
        int16_t result, count;
        const char* first;
        uint8_t current;
        const char* current_label;
    } cases[] = {
        {"code in the list", type_zrb, 0, "28", "", 0, 10, " 48.8", 5, " 70.1"},
        {"code not in the list", type_zrb, 0, "1E", "", 0, 11, " 90.2", 0, " 90.2"},
        {"PX8 finger", type_zrb_px8, 'F', "28", "C0", 0, 10, " 48.8", 5, " 70.1"},
        {"PX8 pen", type_zrb_px8, 'P', "28", "C0", 0, 10, " 15.1", 3, " 17.3"},
        {"PX8 not chosen yet: pen", type_zrb_px8, 0, "28", "C0", 0, 10, " 15.1", 3, " 17.3"},
        {"refused query", type_zrb, 0, "1", "", noise_unsupported, 0, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_info.type = c.type;
        noise_state.pen_or_finger = c.pen_or_finger;
        std::strcpy(finger_reply, c.finger);
        std::strcpy(pen_reply, c.pen);
        ASSERT_EQ(select_frequency_list(), c.result);
        // A refused query gives no list, so there are no rows to compare and the table holds null
        // labels.
        if (c.result != 0) continue;
        EXPECT_EQ(noise_state.count, c.count);
        EXPECT_STREQ(noise_state.rows[0].label, c.first);
        EXPECT_EQ(noise_state.current, c.current);
        EXPECT_STREQ(noise_state.rows[c.current].label, c.current_label);
        // The ZR-B lists have no byte in the parameter block that holds their code, unlike the
        // lists tied to positions in working_block in the next test.
        EXPECT_EQ(noise_state.code_byte, nullptr);
        // After the measurement's marks are reset it stays the current row.
        find_current_row();
        EXPECT_EQ(noise_state.current, c.current);
        EXPECT_TRUE(noise_state.rows[c.current].marks & frequency_current);
    }
}

TEST_F(FrequencyTest, ListOfEveryModel) {
    // The firmware figures sit on both sides of the limit: 240 still gets the ten-row QS3 list and
    // 239 the six-row one. QS3V gets ten rows even at 100, so the limit must not be applied to it.
    // A count of -1 marks a model for which the selection must answer noise_unsupported.
    struct Case {
        const char* name;
        uint8_t type;
        uint16_t firmware;
        int16_t count;
        const char* first_label;
        int code_position, code2_position; // -1: none
        uint8_t keep_mask;
    } cases[] = {
        {"QS3 list A", type_qs3, 241, 10, "33.5", 11, 14, 0},
        {"QS3 list A from 2.40", type_qs3, 240, 10, "33.5", 11, 14, 0},
        {"QS3 list B below 2.40", type_qs3, 239, 6, "33.5", 11, -1, 0},
        {"QS3V, any firmware", type_qs3v, 100, 10, "33.5", 11, 14, 0},
        {"QS", type_qs, 195, 10, "13.16", 21, -1, 0xC0},
        {"PX7", type_px7, 220, 6, "19.2", 27, -1, 0xE0},
        {"K4: none", type_k4, 205, -1, nullptr, -1, -1, 0},
        {"OV620: none", type_ov620, 200, -1, nullptr, -1, -1, 0},
        {"N8811: none", type_n8811, 110, -1, nullptr, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_info.type = c.type;
        controller_info.firmware = c.firmware;
        const int16_t r = select_frequency_list();
        if (c.count < 0) {
            EXPECT_EQ(r, noise_unsupported);
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(noise_state.count, c.count);
        EXPECT_STREQ(noise_state.rows[0].label, c.first_label);
        // The list points straight into working_block, so a change made through code_byte lands in
        // the image that is later written to the controller. A position of -1 in the table means
        // that the pointer for the second code must be null.
        EXPECT_EQ(noise_state.code_byte, &working_block.data[c.code_position]);
        EXPECT_EQ(noise_state.code2_byte,
                  c.code2_position < 0 ? nullptr : &working_block.data[c.code2_position]);
        // The mask names the bits of the code byte that belong to other parameters: 0xC0 keeps the
        // top two bits and leaves six for the code, 0xE0 keeps the top three and leaves five.
        EXPECT_EQ(noise_state.keep_mask, c.keep_mask);
    }
}

// --- setting a frequency ------------------------------------------------------------

TEST_F(FrequencyTest, CurrentRowGivesEightWithoutBoxOrCommand) {
    SimRig rig("model=QS3");
    identified(rig);
    ASSERT_EQ(read_block1(working_block), 1);
    ASSERT_EQ(select_frequency_list(), 0);
    find_current_row();
    ASSERT_EQ(noise_state.current, 6) << "the simulated QS3 runs at 38.7 kHz";
    // The argument of set_operating_frequency() is a rank, turned into a row through order[]. Rank
    // 0 is made the current row 6 here, and rank 1 another row, so the same setup serves both
    // halves of the test.
    noise_state.order[0] = 6;
    noise_state.order[1] = 8;
    // Identification and the block read have already sent commands. The log must be emptied here,
    // or the checks for an empty command list below would fail on those.
    rig.controller().clear_log();

    // Not the /F run, and no input: a box would be answered with Escape.
    EXPECT_EQ(set_operating_frequency(0), noise_already_current);
    EXPECT_EQ(frequency_result, 6);
    EXPECT_STREQ(chosen_label, "38.7");
    EXPECT_TRUE(rig.controller().commands().empty());
    EXPECT_EQ(rig.machine().invented_answers(), 0u) << "a box was shown";

    // Any other row asks first.
    EXPECT_EQ(set_operating_frequency(1), noise_cancelled);
    EXPECT_EQ(rig.machine().invented_answers(), 1u);
    EXPECT_TRUE(rig.controller().commands().empty());
}

TEST_F(FrequencyTest, SettingKeepsTheBitsOfOtherParameters) {
    // The expected byte joins both parts: for QS 0xC0 with code 15 gives 0xCF, for PX7 0xE0 with
    // code 20 gives 0xF4. The controller must still run at the bare code, 15 or 20.
    struct Case {
        const char* sim;
        int position;
        uint8_t other_bits;
        int row;
        uint8_t code;
    } cases[] = {
        {"model=QS", 21, 0xC0, 9, 15},
        {"model=PX7", 27, 0xE0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        test::fresh_program_state();
        SimRig rig(c.sim);
        identified(rig);
        // In the /F run the frequency is set without asking first. Without this flag the question
        // would come up and, with no input, cancel the setting.
        run_options.frequency_only = 1;
        noise_state.pen_or_finger = 'F';
        noise_state.restore_command = "FO";
        ASSERT_EQ(read_block1(working_block), 1);
        // The extra bits are put into the program's image after the read, so they can reach the
        // controller's block only through the write that sets the frequency. A write that replaced
        // the whole byte by the code would lose them.
        working_block.data[c.position] |= c.other_bits;
        ASSERT_EQ(select_frequency_list(), 0);
        find_current_row();
        noise_state.order[0] = int16_t(c.row);
        EXPECT_EQ(set_operating_frequency(0), noise_success);
        EXPECT_EQ(frequency_result, c.row);
        EXPECT_EQ(rig.controller().block1()[c.position], c.other_bits | c.code);
        EXPECT_EQ(rig.controller().running_frequency().code, c.code);
    }
}

// --- measurement -----------------------------------------------------------------------

TEST_F(FrequencyTest, NoiseFigureIsTheGreatestMeanDistance) {
    // The figure is the mean distance of a channel's samples from their own mean, taken for the
    // channel where it is greatest. Swinging between 700 and 720 gives a mean of 710 and a
    // distance of 10. Swings of 6, 10 and 4 give 3, 5 and 2, of which 5 counts. Of 120000 and
    // 120008 the low 16 bits are 54464 and 54472, so the distance is still 4.
    struct Case {
        const char* name;
        int32_t base[4];
        int32_t swing[4]; // added to every other sample
        float figure;
    } cases[] = {
        {"readings that never change", {300, 500, 700, 900}, {0, 0, 0, 0}, 0.0f},
        {"one channel swinging by 20", {300, 500, 700, 900}, {0, 0, 20, 0}, 10.0f},
        {"the greatest channel counts", {300, 500, 700, 900}, {6, 0, 10, 4}, 5.0f},
        {"large readings: the low 16 bits", {150000, 120000, 180000, 90000}, {0, 8, 0, 0}, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < noise_samples; ++i)
            for (int ch = 0; ch < 4; ++ch)
                noise_sample_buffer[i].channel[ch] = c.base[ch] + (i % 2 ? c.swing[ch] : 0);
        // The samples are laid directly into noise_sample_buffer, so the arithmetic is tested
        // without a controller or a stream.
        EXPECT_FLOAT_EQ(noise_figure(noise_samples), c.figure);
    }
}

TEST_F(FrequencyTest, PreScanRejectsOnlyFiguresAboveTen) {
    // The row starts with the current mark set to show that judging changes the rejected mark
    // alone. The three calls go below, above and below the limit again: a row judged a second time
    // must lose an old rejection, or a noisy moment would stick to it.
    FrequencyRow row{"33.5", 15, 10, 0, frequency_current};
    judge_pre_scan_row(row, 10.0f);
    EXPECT_EQ(row.marks, frequency_current) << "10.0 is not too noisy";
    judge_pre_scan_row(row, 10.01f);
    EXPECT_EQ(row.marks, frequency_current | frequency_rejected);
    EXPECT_FLOAT_EQ(row.noise, 10.01f);
    judge_pre_scan_row(row, 3.0f);
    EXPECT_EQ(row.marks, frequency_current);
}

TEST_F(FrequencyTest, RawFramesOfEveryLength) {
    // The frame length the reader expects follows from unit_flag_r, which identification sets. The
    // table pairs each kind of simulated frame with the flag it must lead to, and the frames are
    // then read with exactly that setting.
    struct Case {
        const char* sim;
        uint8_t flags;
    } cases[] = {
        {"model=QS3", 0},
        {"model=QS3,frames=long", 0},
        {"model=QS3,frames=long12", unit_flag_r},
        {"model=ZR-B", unit_flag_r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        test::fresh_program_state();
        SimRig rig(c.sim);
        identified(rig);
        ASSERT_EQ(controller_info.flags & unit_flag_r, c.flags);
        const bool zrb = controller_info.type == type_zrb;
        ASSERT_EQ(start_raw_stream(), 1);
        // The stream is taken up in the middle of a frame.
        ASSERT_GE(read_raw_byte(), 0);
        // Two bytes are taken away, so the first read_raw_frame() starts inside a frame and has to
        // find the next frame's start by itself. Five frames in a row then show that it stays in
        // step.
        ASSERT_GE(read_raw_byte(), 0);
        for (int f = 0; f < 5; ++f) {
            SCOPED_TRACE(f);
            ASSERT_EQ(read_raw_frame(), 1);
            EXPECT_EQ(noise_frame.status, 0);
            // Channels read out of step or from the wrong offset would miss the simulator's
            // resting values by far more than the 16 allowed for noise. ZR-B has resting values of
            // its own.
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(noise_frame.channel[ch], zrb ? sim::zrb_rest[ch] : sim::qs_rest[ch],
                            16);
        }
        EXPECT_EQ(stop_raw_stream(), 1);
        EXPECT_FALSE(rig.controller().raw_output());
    }
}

TEST_F(FrequencyTest, FramesShorterThanTheyClaimEndTheReadInTime) {
    SimRig rig("model=QS3,frames=long12");
    identified(rig);
    // The flag is cleared after identification on purpose, so that the reader's idea of the length
    // no longer fits what the controller sends. The read must then fail within two seconds on the
    // rig's clock instead of waiting on for a frame that fits.
    controller_info.flags = 0; // takes the frames for 32 bytes long
    ASSERT_EQ(start_raw_stream(), 1);
    const uint64_t start = rig.now_us();
    EXPECT_EQ(read_raw_frame(), 0);
    EXPECT_LT(rig.now_us() - start, 2'000'000u);
}

TEST_F(FrequencyTest, TestPassGivesUpAtTheEleventhBadFrame) {
    // Ten bad frames are put up with and the eleventh ends the pass, wherever they fall. With
    // every tenth frame bad, any 110 frames in a row hold 99 good and 11 bad ones, so the limit is
    // reached before the hundredth good frame.
    struct Case {
        const char* sim;
        int16_t result;
    } cases[] = {
        {"model=QS3,badstart=10", noise_success},
        {"model=QS3,badstart=11", noise_failure},
        {"model=QS3V,badstart=11", noise_failure},
        // Spread out: 100 good frames take 111 with every tenth bad.
        {"model=QS3,badframes=10", noise_failure},
        // Other models keep every frame.
        {"model=QS,badframes=2", noise_success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        test::fresh_program_state();
        SimRig rig(c.sim);
        identified(rig);
        EXPECT_EQ(collect_samples(), c.result);
        // This holds for the failing cases too: giving up early must still stop the raw stream,
        // since later commands share the same line.
        EXPECT_FALSE(rig.controller().raw_output()) << "the stream was left running";
    }
}

TEST_F(FrequencyTest, PreScanWaitsForFramesWithStatusZero) {
    SimRig rig("model=QS3,badframes=2");
    identified(rig);
    ASSERT_EQ(read_block1(working_block), 1);
    ASSERT_EQ(select_frequency_list(), 0);
    // Every second frame is bad here, which would end a test pass at the eleventh. The pre-scan
    // has no such limit and passes over them until it has enough good ones.
    EXPECT_EQ(pre_scan(), noise_success);
    // Measured from good frames only: the others read 0.
    for (int i = 0; i < noise_state.count; ++i) {
        // Zeros mixed in with readings in the hundreds would push the figure far above 10. The
        // lower bound shows that the row was measured at all and not left at zero.
        EXPECT_GT(noise_state.rows[i].noise, 0.5f) << i;
        EXPECT_LT(noise_state.rows[i].noise, 10.0f) << i;
    }
    // The frequency is the block's again.
    EXPECT_EQ(rig.controller().running_frequency().code, 13);
}

TEST_F(FrequencyTest, RegisterDialogueIsBounded) {
    {
        SimRig rig("model=QS3");
        identified(rig);
        // The register dialogue changes the running frequency directly, without a block write. The
        // braces end this rig before the state is reset and the second one is opened.
        EXPECT_EQ(write_register(0x01, 12), 1);
        EXPECT_EQ(rig.controller().running_frequency().code, 12);
    }
    test::fresh_program_state();
    SimRig rig("model=QS3,mute=QW");
    identified(rig);
    const uint64_t start = rig.now_us();
    // A controller that does not answer "QW" must cost a bounded time and give 0, because the
    // pre-scan depends on this call coming back.
    EXPECT_EQ(write_register(0x01, 12), 0);
    EXPECT_LT(rig.now_us() - start, 2'000'000u);
}

// --- ranking and choice ----------------------------------------------------------------

class ChoiceTest : public test::UiTest {
  protected:
    // The hook is installed after the base fixture is constructed and before SetUp runs. The
    // destructor takes it out after TearDown but before the base is destroyed, so it does not
    // outlast the fixture.
    ChoiceTest() { timer_hook_install(); }
    ~ChoiceTest() override { timer_hook_remove(); }
};

TEST_F(ChoiceTest, EqualFiguresKeepTheirListOrder) {
    FrequencyRow rows[5] = {};
    noise_state.rows = rows;
    noise_state.count = 5;
    // Rows 1 and 3 tie at 1.0 and rows 0 and 4 at 3.0. The ranking must be stable: in each pair
    // the lower row number comes first, which gives 1, 3, 2, 0, 4.
    const float figures[5] = {3.0f, 1.0f, 2.0f, 1.0f, 3.0f};
    analyse_results(figures);
    EXPECT_EQ(std::vector<int16_t>(noise_state.order, noise_state.order + 5),
              (std::vector<int16_t>{1, 3, 2, 0, 4}));
    // The bar is full when the ranking is done.
    for (int col = 30; col <= 49; ++col)
        EXPECT_EQ(ch(19, col), 177) << col;
}

TEST_F(ChoiceTest, TagsAndMarksOfTheSelectionList) {
    const char* up = " \x18";
    const char* down = " \x19";
    const char* line = " \xB3";
    // The ends are always tagged. The arrows need at least four rows, a list of three has just a
    // line between its ends, and with two rows nothing is left between them.
    struct Case {
        int count;
        std::vector<std::string> tags;
    } cases[] = {
        {10, {"Best", up, line, line, line, line, line, line, down, "Worst"}},
        {4, {"Best", up, down, "Worst"}},
        {3, {"Best", line, "Worst"}},
        {2, {"Best", "Worst"}},
    };
    static const char* labels[10] = {"33.5", "34.6", "35.4", "35.9", "36.9",
                                     "38.4", "38.7", "39.5", "41.9", "42.5"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        FrequencyRow rows[10] = {};
        for (int i = 0; i < c.count; ++i)
            rows[i] = FrequencyRow{labels[i], 0, 0, 0, 0};
        // Row 1 is marked rejected and row 0 current, which exist in each of the list lengths. The
        // expected text below shows them as \x07 and \x04 in two separate columns, so a row could
        // carry both.
        rows[1].marks = frequency_rejected;
        rows[0].marks = frequency_current;
        noise_state.rows = rows;
        noise_state.count = int16_t(c.count);
        // Ranked backwards.
        for (int i = 0; i < c.count; ++i)
            noise_state.order[i] = int16_t(c.count - 1 - i);
        // Screens kept from the previous case would otherwise come first, and front() would return
        // the wrong list.
        display_->forget_seen();
        keys({key_escape});
        EXPECT_EQ(choose_frequency(), 0);
        ASSERT_FALSE(display_->seen().empty());
        const auto& seen = display_->seen().front();
        EXPECT_EQ(seen.text(4, 32, 47), "Select Frequency");
        for (int i = 0; i < c.count; ++i) {
            // Line i shows the row ranked i, not row i. With ten rows, line A holds row 9, "42.5",
            // and line J holds row 0, "33.5", with the current mark. A list that ignored order[]
            // would fail here.
            const int r = c.count - 1 - i;
            const std::string expected = std::string(1, char('A' + i)) + ". " + labels[r] + " kHz" +
                                         (r == 1 ? "\x07" : " ") + (r == 0 ? "\x04" : " ") +
                                         "     " + c.tags[i];
            EXPECT_EQ(seen.text(7 + i, 28, 27 + int(expected.size())), expected) << i;
        }
    }
}

// --- whole runs ------------------------------------------------------------------------

const char* const pen_answer = "wait \"for Pen or Finger operation?\" 60000\nkey P\n";
const char* const finger_answer = "wait \"for Pen or Finger operation?\" 60000\nkey F\n";

size_t count_of(const std::vector<std::string>& commands, const std::string& command) {
    return size_t(std::count(commands.begin(), commands.end(), command));
}

// Cells of the progress bar that are filled on a copied screen.
int bar_cells(const test::ScreenWatch& watch) {
    int n = 0;
    for (int col = 30; col <= 49; ++col)
        n += watch.ch(19, col) == 177;
    return n;
}

TEST_F(FrequencyTest, FrequencyRunOnEveryModelWithAList) {
    // The exit status of a successful /F run is the chosen row's number counted from 1, and 0 is
    // left for failure. On the ten-row QS3 list 41.9 is row 8 and gives 9; on the six-row list it
    // is row 3 and gives 4, though the code is 12 in both.
    struct Case {
        const char* sim;
        const char* script;
        const char* summary;
        int status;
        uint8_t code; // the controller's frequency afterwards
    } cases[] = {
        {"model=QS3", "", "COM1: Frequency set to 41.9 kHz (status 9)\n", 9, 12},
        {"model=QS3,firmware=2.39", "", "COM1: Frequency set to 41.9 kHz (status 4)\n", 4, 12},
        {"model=QS3V", "", "COM1: Frequency set to 41.9 kHz (status 9)\n", 9, 12},
        {"model=QS", "", "COM1: Frequency set to 19.23 kHz (status 7)\n", 7, 20},
        {"model=PX7", finger_answer, "COM1: Frequency set to 27.8 kHz (status 5)\n", 5, 14},
        {"model=ZR-B", "", "COM1: Frequency set to  85.3 kHz (status 8)\n", 8, 32},
        {"model=ZR-B PX8", pen_answer, "COM1: Frequency set to  20.2 kHz (status 7)\n", 7, 160},
        {"model=QS3,port=COM2", "", "COM2: Frequency set to 41.9 kHz (status 9)\n", 9, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        test::fresh_program_state();
        test::ProgramRun run(c.script);
        run.attach_sim(c.sim);
        EXPECT_EQ(run.run({"/F"}), c.status);
        EXPECT_EQ(run.out(), c.summary);
        EXPECT_EQ(run.controller().running_frequency().code, c.code);
        EXPECT_FALSE(run.controller().raw_output());
        EXPECT_EQ(run.machine().invented_answers(), 1u) << "only the advice box, answered once";
    }
}

TEST_F(FrequencyTest, FrequencyRunOnTheCurrentFrequencySucceedsWithThatRow) {
    test::ProgramRun run;
    // The setting gives the pair of codes 13 and 10, which is 38.7 kHz and already in use, a level
    // of 0.3, so that it ranks first. It is row 6, hence status 7.
    run.attach_sim("model=QS3,noise=13/10/0.3");
    EXPECT_EQ(run.run({"/F"}), 7);
    EXPECT_EQ(run.out(), "COM1: Frequency set to 38.7 kHz (status 7)\n");
    // Ten rows measured and the frequency put back: no write after that.
    EXPECT_EQ(count_of(run.controller().commands(), "SP1"), 11u);
    EXPECT_EQ(run.controller().block1()[11], 13);
}

// Tools, Noise Check: choosing the frequency in use says so and offers
// the list again, without a question and without writing anything.
TEST_F(FrequencyTest, ChoosingTheCurrentFrequencySaysSo) {
    test::ProgramRun run("wait \"found on COM1\" 60000\nkey Alt+T\nwait \"Noise Check\"\nkey N\n"
                         "wait \"This test may take\"\nkey Y\nwait \"Press spacebar\"\n"
                         "text \" \"\nwait \"Select Frequency\" 600000\nkey A\n"
                         "wait \"It is the current operating frequency\"\nkey Esc\nkey Esc\n");
    run.attach_sim("model=QS3,noise=13/10/0.3");
    // The list is shown twice, and the message stands only on the second showing. Keep::last is
    // needed so that the copy examined is that one.
    test::ScreenWatch list(run.machine(), test::ScreenWatch::waiting_for("a choice from the list"),
                           test::ScreenWatch::Keep::last);
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(run.machine().invented_answers(), 0u) << "the script went differently";
    ASSERT_TRUE(list.seen());
    EXPECT_EQ(list.text(5, 22, 58), "It is the current operating frequency");
    EXPECT_EQ(list.text(7, 28, 40), "A. 38.7 kHz \x04");
    EXPECT_EQ(count_of(run.controller().commands(), "SP1"), 11u);
    EXPECT_EQ(frequency_result, 6);
}

TEST_F(FrequencyTest, FrequencyRunWithAFailedBlockWrite) {
    test::ProgramRun run("wait \"NoiseCheck Error:\" 600000\nkey Enter\n");
    run.attach_sim("model=QS3");
    // The test pass writes ten rows and puts the frequency back; the
    // setting that follows is refused.
    run.controller().refuse_block1_writes_after(11);
    test::ScreenWatch box(run.machine(), test::ScreenWatch::waiting_for("NoiseCheck Error:"));
    EXPECT_EQ(run.run({"/F"}), 0);
    EXPECT_EQ(run.out(), "COM1: Error setting frequency (status 0)\n");
    ASSERT_TRUE(box.seen());
    EXPECT_NE(box.dump().find("Touch screen data block write"), std::string::npos);
    EXPECT_EQ(run.controller().block1()[11], 13);
    // The new code goes into the image before the write, so a refused write must also take it out
    // again. Otherwise a later block write would carry the frequency to the controller unnoticed.
    EXPECT_EQ(working_block.data[11], 13) << "the image keeps what the controller holds";
}

TEST_F(FrequencyTest, FrequencyRunWithoutNoiseCheck) {
    // Two ways lead to the same message: OV620 and K4 have no list, while ZR-B has one but here
    // does not answer the query for its frequency.
    const char* cases[] = {"model=OV620", "model=K4", "model=ZR-B,mute=FQF00"};
    for (const char* sim : cases) {
        SCOPED_TRACE(sim);
        test::fresh_program_state();
        test::ProgramRun run("wait \"Noise Check is not available\" 60000\nkey Enter\n");
        run.attach_sim(sim);
        test::ScreenWatch box(run.machine(),
                              test::ScreenWatch::waiting_for("Noise Check is not available"));
        EXPECT_EQ(run.run({"/F"}), 0);
        EXPECT_EQ(run.out(), "COM1: Error setting frequency (status 0)\n");
        ASSERT_TRUE(box.seen());
        EXPECT_NE(box.dump().find("for this model touch screen."), std::string::npos);
        // The run must end before the measurement begins, so no "FR" may have been sent.
        EXPECT_EQ(count_of(run.controller().commands(), "FR"), 0u);
    }
}

TEST_F(FrequencyTest, ShortQs3ListLeavesTheSecondCodeAlone) {
    test::ProgramRun run;
    run.attach_sim("model=QS3,firmware=2.39");
    pc::Machine& m = run.machine();
    test::ScreenWatch pre_scan(m, test::ScreenWatch::row_shows(18, "Pre-Scanning..."),
                               test::ScreenWatch::Keep::last);
    const char* labels[6] = {"33.5", "35.9", "38.7", "41.9", "45.7", "50.3"};
    std::vector<test::ScreenWatch> tested;
    // One watch per row, each set up before the run and keeping the last screen with its label, so
    // the bar is examined as it stood when that row was finished.
    for (const char* label : labels)
        tested.emplace_back(
            m, test::ScreenWatch::row_shows(18, std::string("Testing ") + label + " kHz"),
            test::ScreenWatch::Keep::last);
    EXPECT_EQ(run.run({"/F"}), 4);

    // Two cells per row of the pre-scan, the whole bar for every tested row.
    ASSERT_TRUE(pre_scan.seen());
    // Six rows at two cells each fill 12 of the 20 cells.
    EXPECT_EQ(bar_cells(pre_scan), 12);
    for (size_t i = 0; i < tested.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        ASSERT_TRUE(tested[i].seen());
        EXPECT_EQ(bar_cells(tested[i]), 20);
    }

    // Byte 14 goes out as it came in, and the register dialogue sets only
    // register 0x01.
    int after_qw = -1; // data lines since "QW"
    size_t writes = 0, registers = 0;
    for (const sim::LoggedLine& l : run.controller().log()) {
        if (l.framed) {
            after_qw = l.text == "QW" ? 0 : -1;
            continue;
        }
        if (after_qw >= 0 && after_qw++ == 0) {
            EXPECT_EQ(l.text, "01");
            ++registers;
        }
        // A block goes out as two hex digits per byte, so 52 characters are 26 bytes and byte 14
        // starts at character 28. "0A" is the 10 the controller began with.
        if (!l.framed && l.text.size() == 52) {
            ++writes;
            EXPECT_EQ(l.text.substr(28, 2), "0A") << l.text;
        }
    }
    // One register write for each row of the pre-scan. A second one per row would mean that the
    // second code had been touched as well.
    EXPECT_EQ(registers, 6u);
    EXPECT_EQ(writes, 6u + 1 + 1) << "six rows, the frequency put back, the one set";
    EXPECT_EQ(run.controller().block1()[14], 10);
}

TEST_F(FrequencyTest, FrequencyRunWhenTheMeasurementFails) {
    // The two phases treat bad frames differently, so "Testing" on the screen tells which one
    // failed. With every second frame bad, the test pass reaches its eleventh bad frame within 22.
    struct Case {
        const char* sim;
        bool test_pass; // the pre-scan got through
    } cases[] = {
        // The pre-scan waits for good frames; the test pass gives up.
        {"model=QS3,badstart=11", true},
        {"model=QS3,badframes=2", true},
        // A controller that never prompts ends the register dialogue.
        {"model=QS3,mute=QW", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        test::fresh_program_state();
        test::ProgramRun run("wait \"NoiseCheck Error:\" 600000\nkey Enter\n");
        run.attach_sim(c.sim);
        test::ScreenWatch testing(run.machine(), test::ScreenWatch::row_shows(18, "Testing"));
        test::ScreenWatch box(run.machine(), test::ScreenWatch::waiting_for("NoiseCheck Error:"));
        EXPECT_EQ(run.run({"/F"}), 0);
        EXPECT_EQ(run.out(), "COM1: Error setting frequency (status 0)\n");
        EXPECT_EQ(testing.seen(), c.test_pass);
        ASSERT_TRUE(box.seen());
        EXPECT_NE(box.dump().find("General failure"), std::string::npos);
        EXPECT_FALSE(run.controller().raw_output());
        // Whichever phase fails, the controller must be back at the code it started with, 13, and
        // not at the row being measured.
        EXPECT_EQ(run.controller().running_frequency().code, 13);
    }
}

TEST_F(FrequencyTest, Px7GetsItsModeBack) {
    // The second case leaves "FR" unanswered. The mode has to come back there too, so the status
    // of the run is not compared: it is not the point of this test.
    const char* cases[] = {"model=PX7", "model=PX7,mute=FR"};
    for (const char* sim : cases) {
        SCOPED_TRACE(sim);
        test::fresh_program_state();
        test::ProgramRun run(pen_answer);
        run.attach_sim(sim);
        run.run({"/F"});
        const auto commands = run.controller().commands();
        EXPECT_GE(count_of(commands, "PO"), 1u) << "the check runs in the pen mode chosen";
        // The search left the controller in automatic pen and finger, and
        // the last mode command gives it that back.
        std::string last_mode;
        for (const std::string& c : commands)
            if (c == "PO" || c == "FO" || c == "PF") last_mode = c;
        EXPECT_EQ(last_mode, "PF");
        EXPECT_EQ(run.controller().sensing(), sim::Sensing::both);
    }
}

TEST_F(FrequencyTest, KeyStopsTheConstantCheckAndTheRankingComesFromWholePasses) {
    // Noise levels 1 to 14.5 in no order; once the first pass is shown,
    // the first two rows turn very noisy, and the key comes while the next pass
    // measures the third.
    test::ProgramRun run("wait \"found on COM1\" 60000\nkey Alt+T\nwait \"Noise Check\"\nkey F\n"
                         "wait \"Press spacebar\" 60000\ntext \" \"\n"
                         "wait \"Noise Check Frequency Test Results\" 600000\n"
                         "wait \"Testing 35.4 kHz\" 600000\nkey x\n"
                         "wait \"Select Frequency\" 600000\nkey Esc\nkey Esc\n");
    // The levels stand in list order and lie 1.5 apart, so no two rows are close enough to change
    // places by chance. Sorted, they give row 3 at 1, row 1 at 2.5, row 5 at 4, row 0 at 5.5 and
    // so on, which is the order in ranked[] below.
    run.attach_sim("model=QS3,noise=15/10/5.5+16/9/2.5+13/11/10+14/10/1+15/9/14.5+12/11/4+"
                   "13/10/8.5+14/9/13+12/10/7+13/9/11.5");
    pc::Machine& m = run.machine();
    sim::Controller& controller = run.controller();
    bool turned = false;
    const auto first_results = test::ScreenWatch::row_shows(2, "Frequency Test Results");
    // The levels are changed from inside the polling, as the run does not return between passes.
    // The flag limits this to the first poll that sees the results, when the first pass is
    // complete.
    test::on_every_poll(m, [&] {
        if (turned || !first_results(m)) return;
        turned = true;
        std::vector<sim::NoiseLevel> levels = controller.config().noise;
        levels[0].level = 300;
        levels[1].level = 300;
        controller.set_noise(levels);
    });
    run.capture_at("a choice from the list");
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(m.invented_answers(), 0u) << "the script went differently";
    ASSERT_TRUE(run.captured());
    ASSERT_TRUE(turned);
    // The interrupted pass measured the noisy rows...
    EXPECT_GT(noise_state.rows[0].noise, 100.0f);
    EXPECT_GT(noise_state.rows[1].noise, 100.0f);
    // ... but only the first, whole pass ranks them.
    const char* ranked[10] = {"35.9", "34.6", "38.4", "33.5", "41.9",
                              "38.7", "35.4", "42.5", "39.5", "36.9"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(run.snapshot_row(7 + i, 28, 38),
                  std::string(1, char('A' + i)) + ". " + ranked[i] + " kHz")
            << i;
    // The pass stopped at the third row: ten rows and the put-back of the
    // first pass, three and the put-back of the second.
    EXPECT_EQ(count_of(controller.commands(), "SP1"), 11u + 4u);
    EXPECT_FALSE(controller.raw_output());
}

} // namespace
