/*
 * Runs the controller search against simulated ports and compares what it tried, sent, stored and
 * showed. The first tests call find_ctrlr and try_port and follow the settings tried through a
 * callback; the later ones call find_touch_screen, which also identifies the controller, reads its
 * parameters and reports the result. Both groups work on global state such as port_config, the
 * parameter blocks and channel_table, so that state has to be put back before each search that is
 * meant to start afresh. The last tests call the polling displays directly.
 */
#include "link/search.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "link/channel.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "params/transport.h"
#include "pc/machine.h"
#include "tests/support/link_rig.h"
#include "tests/support/screen_text.h"

namespace {

using test::LinkRig;
using test::SimRig;

// A successful search leaves its setting in port_config with fixed set to 1, and a fixed port is
// the sole base the next search tries. Without this reset, a case that found COM1 would keep the
// following case from ever reaching COM2.
void reset_run_state() {
    run_options = RunOptions{};
    port_config = PortConfig{};
    controller_found = 0;
    status_valid = 0;
    originals_read = 0;
    status_line_attr = 0x70;
    reply_timeout = 15;
    controller_info = ControllerInfo{};
    // All three blocks point to the one controller_info, so they share whatever the identification
    // writes there.
    working_block = original_block = original_pen_block = ParamBlock{&controller_info, 0, 0, {}};
}

// The attempts as the detail display saw them: "base/IRQ/baud/format", or
// "closed" for a port that could not be opened.
std::vector<std::string> attempts;
size_t escape_after = 0; // push Escape once this many ports were opened

// Opened attempts only.
std::vector<std::string> opened() {
    std::vector<std::string> out;
    for (const std::string& a : attempts)
        if (a != "closed") out.push_back(a);
    return out;
}

// Callback for find_ctrlr. The text is stored before the count is taken, so the attempt under way
// is included: with escape_after at 6, the key goes in during the sixth opening. The test of base
// matters because a port that can't be opened leaves the count unchanged, and a second Escape
// would be pushed if one followed the chosen attempt.
void record_attempt(const AttemptInfo* a) {
    char text[40];
    if (a->base == 0)
        std::snprintf(text, sizeof text, "closed");
    else
        std::snprintf(text, sizeof text, "%X/%u/%u/%s", a->base, a->irq, a->baud, a->format);
    attempts.push_back(text);
    if (escape_after != 0 && a->base != 0 && opened().size() == escape_after)
        pc::current_machine()->push_key(0x011B);
}

// Builds the text record_attempt would store, so that expected and actual lists compare as
// strings. The rate comes in tenths here but in full in AttemptInfo, hence the factor of ten:
// attempt(0x3F8, 4, 960, 0x03) gives "3F8/4/9600/N81".
std::string attempt(uint16_t base, uint16_t irq, uint16_t baud_div10, uint16_t lc) {
    char text[40];
    std::snprintf(text, sizeof text, "%X/%u/%u/%s", base, irq, baud_div10 * 10u,
                  line_format_text(lc).text);
    return text;
}

// The constructor runs for each test before its body, so a rig made in the body meets cleared
// globals. Tests that loop over cases share one fixture and have to reset for themselves.
class SearchTest : public ::testing::Test {
  protected:
    SearchTest() {
        reset_run_state();
        attempts.clear();
        escape_after = 0;
    }
};

TEST_F(SearchTest, FindsCom2AfterMousePortAndCom1) {
    SimRig rig("model=QS3,port=COM2,baud=9600,format=8N1", false);
    EXPECT_EQ(find_ctrlr(nullptr, record_attempt), 1);

    // The mouse port is opened twice at 1200 baud. COM1 then goes through every line format at
    // 9600 before COM2 is tried, where the first format already matches and ends the search.
    std::vector<std::string> expected = {attempt(0x60, 12, 120, 0), attempt(0x60, 12, 120, 0)};
    for (uint16_t lc : line_control_table)
        expected.push_back(attempt(0x3F8, 4, 960, lc));
    expected.push_back(attempt(0x2F8, 3, 960, 0x03));
    EXPECT_EQ(opened(), expected);

    EXPECT_EQ(port_config.base, 0x2F8);
    EXPECT_EQ(port_config.irq, 3);
    EXPECT_EQ(port_config.baud_div10, 960);
    EXPECT_EQ(port_config.line_control, 0x03);
    EXPECT_EQ(port_config.fixed, 1);
    EXPECT_EQ(port_config.port_index, 1);
    // The timeout for the rate found plus ten: 2 for 9600 baud, so 12.
    EXPECT_EQ(reply_timeout, 12);
    // The channel stays open with the setting found.
    send_command("Z", 1);
    EXPECT_EQ(receive_status(), '0');
}

TEST_F(SearchTest, FixedPortTriesOnlyItsBase) {
    SimRig rig("", false);
    rig.ports().add_uart(0x3E8, 5); // a port with nothing on it
    port_config = PortConfig{960, 0x3E8, 5, 0x03, 1, 0};
    EXPECT_EQ(find_ctrlr(nullptr, record_attempt), 0);

    std::vector<std::string> one_pass;
    for (uint16_t rate : baud_table)
        for (uint16_t lc : line_control_table)
            one_pass.push_back(attempt(0x3E8, 5, rate, lc));
    // The configured setting is tried twice by itself, then come two full passes over every rate
    // with every format, the format changing fastest. With 92 attempts in all, one pass is (92 -
    // 2) / 2 = 45. The full attempts list is compared, not opened(), so an opening that failed
    // would show up too.
    std::vector<std::string> expected = {attempt(0x3E8, 5, 960, 3), attempt(0x3E8, 5, 960, 3)};
    expected.insert(expected.end(), one_pass.begin(), one_pass.end());
    expected.insert(expected.end(), one_pass.begin(), one_pass.end());
    EXPECT_EQ(attempts, expected);
    EXPECT_EQ(attempts.size(), 92u);
    EXPECT_EQ(channel_table[0], nullptr);
}

TEST_F(SearchTest, FindsEachLineSetting) {
    struct Case {
        const char* sim;
        uint16_t base, irq, baud_div10, line_control;
    };
    // The simulator names a format as data bits, parity, stop bits, while line_control holds the
    // UART's register value. For 7E1 that is 0x1A, binary 11010: the low two bits, 10, select 7
    // data bits, bit 2 clear means one stop bit, and bits 3 and 4 turn on parity and make it even.
    const Case cases[] = {
        {"port=COM1,baud=2400,format=7E1", 0x3F8, 4, 240, 0x1A},
        {"port=COM2,baud=1200,format=8O1", 0x2F8, 3, 120, 0x0B},
        {"port=COM1,baud=19200,format=7N2", 0x3F8, 4, 1920, 0x06},
        {"port=COM2,baud=4800,format=8E1", 0x2F8, 3, 480, 0x1B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        reset_run_state();
        attempts.clear();
        SimRig rig(std::string("model=QS3V,") + c.sim, false);
        EXPECT_EQ(find_ctrlr(nullptr, record_attempt), 1);
        ASSERT_FALSE(attempts.empty());
        EXPECT_EQ(attempts.back(), attempt(c.base, c.irq, c.baud_div10, c.line_control));
        EXPECT_EQ(port_config.baud_div10, c.baud_div10);
        EXPECT_EQ(port_config.line_control, c.line_control);
        EXPECT_EQ(reply_timeout, reply_timeout_for_rate(c.baud_div10) + 10);
    }
}

TEST_F(SearchTest, FoundOnMousePort) {
    SimRig rig("model=ZR-B,port=PS2", false);
    EXPECT_EQ(find_ctrlr(nullptr, record_attempt), 1);
    EXPECT_EQ(attempts, std::vector<std::string>{attempt(0x60, 12, 120, 0)});
    EXPECT_EQ(port_config.base, 0x60);
    // On the mouse port the index is the base address itself, 0x60 = 96, not a COM number counted
    // from 0.
    EXPECT_EQ(port_config.port_index, 96);
    // 18 for 1200 baud plus the same ten that serial ports get.
    EXPECT_EQ(reply_timeout, 28);
}

TEST_F(SearchTest, ReplyWithLineErrorIsNotAccepted) {
    struct Case {
        const char* name;
        pc::FrameFaults faults;
        int result;
    };
    const Case cases[] = {
        {"clean", {}, 1},
        {"framing error", {false, true, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        // The literal is split because a hex escape takes in every hex digit after it: written in
        // one piece, "\x010" would be the single character 0x10. Both cases send these same bytes,
        // so only the line error can change the result.
        rig.reply("\x01"
                  "0\r",
                  c.faults);
        EXPECT_EQ(try_port(0x2F8, 3, 960, 0x03, nullptr, nullptr), c.result);
        // A channel stays open exactly when the attempt succeeds; after a failure the slot is null
        // again.
        EXPECT_EQ(channel_table[0] != nullptr, c.result == 1);
    }
}

// A reply of '1' makes try_port send the probe again on the same setting, while '0' accepts it.
// Three refusals and one acceptance therefore make four probes.
TEST_F(SearchTest, RefusalsKeepTheAttemptGoingUpToABound) {
    {
        LinkRig rig;
        for (int k = 0; k < 3; ++k)
            rig.reply("\x01"
                      "1\r");
        rig.reply("\x01"
                  "0\r");
        EXPECT_EQ(try_port(0x2F8, 3, 960, 0x03, nullptr, nullptr), 1);
        EXPECT_EQ(rig.received(), "\x01Z\r\x01Z\r\x01Z\r\x01Z\r");
    }
    {
        LinkRig rig;
        for (int k = 0; k < 100; ++k)
            rig.reply("\x01"
                      "1\r");
        EXPECT_EQ(try_port(0x2F8, 3, 960, 0x03, nullptr, nullptr), 0);
        // Each refused probe uses up one reply, so the replies left over show that the attempt
        // stopped after most_refused_probes. The 100 queued must stay above that bound for this to
        // hold.
        EXPECT_EQ(rig.replies_left(), 100u - most_refused_probes);
        EXPECT_EQ(channel_table[0], nullptr);
    }
}

TEST_F(SearchTest, EscapeEndsTheSearch) {
    struct Case {
        const char* name;
        size_t escape_after;
    };
    // The mouse port takes the first two openings, so the sixth falls on a serial port. The result
    // 27 is Escape's character code, the low byte of the key 0x011B.
    const Case cases[] = {{"on the mouse port", 1}, {"on a serial port", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run_state();
        attempts.clear();
        escape_after = c.escape_after;
        SimRig rig("", false);
        EXPECT_EQ(find_ctrlr(nullptr, record_attempt), 27);
        // The attempt under way ends; no other starts.
        EXPECT_EQ(opened().size(), c.escape_after);
        EXPECT_EQ(rig.machine().keys_buffered(), 0u);
    }
}

// Keys waiting in the buffer are removed even when they do not stop the search. The extended key
// has a low byte of zero, so it covers a key without a character code. Both callbacks are null
// here, which find_ctrlr accepts.
TEST_F(SearchTest, OtherKeysAreTakenAndTheSearchGoesOn) {
    SimRig rig("model=QS3,port=COM1", false);
    rig.machine().push_key(0x1E61); // 'a'
    rig.machine().push_key(0x4800); // Up, an extended key
    EXPECT_EQ(find_ctrlr(nullptr, nullptr), 1);
    EXPECT_EQ(rig.machine().keys_buffered(), 0u);
}

// The value does not simply fall as the rate rises: 3000 baud gets 18, like 1200, although the
// slower 2400 gets 3.
TEST_F(SearchTest, ReplyTimeoutByRate) {
    const uint16_t rates[] = {120, 240, 480, 960, 1920, 300};
    const uint16_t ticks[] = {18, 3, 2, 2, 2, 18};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(rates[i]);
        EXPECT_EQ(reply_timeout_for_rate(rates[i]), ticks[i]);
    }
}

} // namespace

namespace {

// Trims only the ends of row 25, so the two spaces inside "Polling  |" remain. A blank row has to
// return early, since substr throws when its start is npos.
std::string status_line(pc::Machine& m) {
    std::string row = test::row_text(m, 25);
    const size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

std::vector<uint32_t> tones(pc::Machine& m) {
    std::vector<uint32_t> hz;
    for (const pc::Tone& t : m.pit().tone_log())
        hz.push_back(t.hz);
    return hz;
}

// Inherits the reset of the globals and gives the find_touch_screen tests a suite name of their
// own.
class FindTouchScreenTest : public SearchTest {};

TEST_F(FindTouchScreenTest, FoundIdentifiedAndOriginalsRead) {
    SimRig rig("model=QS3,port=COM2", false);
    find_touch_screen();
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(status_valid, 1);
    EXPECT_EQ(controller_info.type, type_qs3);
    EXPECT_EQ(originals_read, 1);
    EXPECT_EQ(original_block.state, block_valid);
    EXPECT_TRUE(std::equal(original_block.data, original_block.data + 26,
                           rig.controller().block1().begin()));
    EXPECT_EQ(std::vector<uint8_t>(working_block.data, working_block.data + 40),
              std::vector<uint8_t>(original_block.data, original_block.data + 40));
    // The order matters as well as the content: the probe comes first, then the reset, the
    // identification commands, and GP1 last to read the parameters.
    EXPECT_EQ(rig.commands(), (std::vector<std::string>{"Z", "R", "GF",
                                                        "\x03"
                                                        "E",
                                                        "OI", "UT", "NM", "GP1"}));
    EXPECT_EQ(status_line(rig.machine()), std::string(controller_info.model_name) +
                                              " Touch Controller found on COM2 (9600 Baud N81)");
    EXPECT_EQ(tones(rig.machine()), std::vector<uint32_t>{1200});
}

// The parameters are read from the controller just once per run. A later search puts the working
// block back from the stored originals, which discards unwritten edits and sends no GP1.
TEST_F(FindTouchScreenTest, SecondSearchKeepsTheOriginals) {
    SimRig rig("model=QS3,port=COM1", false);
    find_touch_screen();
    ASSERT_EQ(originals_read, 1);
    // Without this the GP1 of the first search would still be in the log and fail the check below.
    rig.controller().clear_log();
    working_block.data[16] ^= 0xFF; // an edit not written
    const uint8_t original = original_block.data[16];

    find_touch_screen();
    EXPECT_EQ(controller_found, 1);
    for (const std::string& c : rig.commands())
        EXPECT_NE(c, "GP1");
    EXPECT_EQ(working_block.data[16], original);
}

TEST_F(FindTouchScreenTest, PenAndFingerModelsReadBothSets) {
    SimRig rig("model=PX7,port=COM1", false);
    find_touch_screen();
    const std::vector<std::string> commands = rig.commands();
    // GP1 appears twice, once after FO and once after PO, so the same read command fetches both
    // sets and the command before it decides which. The order has to hold for each set to land in
    // its own block.
    const std::vector<std::string> tail(commands.end() - 5, commands.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"FO", "GP1", "PO", "GP1", "PF"}));
    EXPECT_EQ(original_block.state, block_valid);
    EXPECT_EQ(original_pen_block.state, block_valid);
    EXPECT_EQ(originals_read, 1);
}

TEST_F(FindTouchScreenTest, FoundMessageForms) {
    struct Case {
        const char* sim;
        PortConfig switches;
        const char* message; // after the model name
    };
    // Only the standard COM port message gives rate and format; the custom port and the mouse port
    // are just named. The custom address is supplied through port_config, which is why that is
    // assigned after the reset and before the search.
    const Case cases[] = {
        {"model=QS3V,port=COM1,baud=2400,format=7E1",
         {},
         " Touch Controller found on COM1 (2400 Baud E71)"},
        {"model=QS3,port=2A8,irq=5",
         {960, 0x2A8, 5, 0x03, 1, 0},
         " Touch Controller found on Custom COM port"},
        {"model=ZR-B,port=PS2", {}, " Touch Controller found on Mouse Port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        reset_run_state();
        port_config = c.switches;
        SimRig rig(c.sim, false);
        find_touch_screen();
        ASSERT_EQ(controller_found, 1);
        EXPECT_EQ(status_line(rig.machine()), controller_info.model_name + std::string(c.message));
        EXPECT_EQ(rig.out(), "");
    }
}

TEST_F(FindTouchScreenTest, QuietFoundMessageGoesToStandardOutput) {
    run_options.quiet = 1;
    SimRig rig("model=QS3,port=COM2", false);
    find_touch_screen();
    EXPECT_EQ(rig.out(), std::string(controller_info.model_name) +
                             " Touch Controller found on COM2 (9600 Baud N81)\n");
    EXPECT_EQ(status_line(rig.machine()), "");
    EXPECT_TRUE(tones(rig.machine()).empty());
}

// A failed search still sets status_valid, and it clears the whole port_config, including a port
// fixed by a switch, so the next search is not held to that port. The message and the 175 Hz tone
// come only when neither quiet nor frequency_only is set.
TEST_F(FindTouchScreenTest, NotFound) {
    struct Case {
        const char* name;
        uint16_t quiet, frequency_only;
        bool told;
        const char* status;
    };
    const Case cases[] = {
        {"interactive", 0, 0, true, "Controller NOT Found!"},
        {"quiet", 1, 0, false, ""},
        {"frequency path", 0, 1, false, "Polling  |"}, // only the spinner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run_state();
        run_options.quiet = c.quiet;
        run_options.frequency_only = c.frequency_only;
        port_config = PortConfig{960, 0x2E8, 7, 0x03, 1, 0}; // fixed by a switch
        SimRig rig("", false);
        find_touch_screen();
        EXPECT_EQ(controller_found, 0);
        EXPECT_EQ(status_valid, 1);
        EXPECT_EQ(port_config.base, 0);
        EXPECT_EQ(port_config.irq, 0);
        EXPECT_EQ(port_config.baud_div10, 0);
        EXPECT_EQ(port_config.line_control, 0);
        EXPECT_EQ(port_config.fixed, 0);
        EXPECT_EQ(channel_table[0], nullptr);
        EXPECT_EQ(status_line(rig.machine()), c.status);
        EXPECT_EQ(tones(rig.machine()),
                  c.told ? std::vector<uint32_t>{175} : std::vector<uint32_t>{});
        EXPECT_EQ(rig.out(), "");
    }
}

// The key is already waiting when the second search starts, so no attempt is made. The channel
// left open by the first search must be closed all the same, and its setting cleared, or the
// globals would still describe a found controller.
TEST_F(FindTouchScreenTest, EscapeBeforeTheFirstAttemptLeavesTheChannelClosed) {
    run_options.quiet = 1;
    SimRig rig("model=QS3,port=COM1", false);
    find_touch_screen();
    ASSERT_EQ(controller_found, 1);
    ASSERT_NE(channel_table[0], nullptr);
    rig.machine().push_key(0x011B);
    find_touch_screen();
    EXPECT_EQ(controller_found, 0);
    EXPECT_EQ(port_config.base, 0);
    EXPECT_EQ(channel_table[0], nullptr);
}

// Being found and being identified are separate results: the answered probe alone sets
// controller_found. The reset is then sent ten times without a reply, after which the earlier
// model name is left as it was and no originals are read.
TEST_F(FindTouchScreenTest, ControllerThatIgnoresTheResetStaysUnidentified) {
    LinkRig rig; // a UART at 0x2F8 whose device answers only the probe
    rig.reply("\x01"
              "0\r");
    // The fixed setting matches the rig's UART, so the only queued reply answers the very first
    // probe.
    port_config = PortConfig{960, 0x2F8, 3, 0x03, 1, 0};
    std::snprintf(controller_info.model_name, sizeof controller_info.model_name, "earlier");
    find_touch_screen();
    EXPECT_EQ(controller_found, 1);
    EXPECT_EQ(status_valid, 1);
    EXPECT_STREQ(controller_info.model_name, "earlier");
    EXPECT_EQ(originals_read, 0);
    EXPECT_EQ(status_line(rig.machine()), "Polling  /"); // no found message
    std::string resets;
    for (int k = 0; k < 10; ++k)
        resets += "\x01R\r";
    EXPECT_EQ(rig.received(), "\x01Z\r" + resets);
}

TEST_F(FindTouchScreenTest, PollingDetailLines) {
    struct Case {
        AttemptInfo attempt;
        const char* line;
    };
    // A base of 0 overrides the other fields, which are filled in yet not shown. Otherwise the
    // index picks the name: 96 is the mouse port, -1 a custom port, and 1 is COM2, counted from 0.
    const Case cases[] = {
        {{0, 1, 3, 9600, "N81"}, "(port cannot be opened)"},
        {{0x60, 96, 12, 1200, "N51"}, "Polling Mouse Port, IRQ12 ..."},
        {{0x2A8, -1, 5, 2400, "E71"}, "Polling Custom Port, Base 2A8H, IRQ5, 2400 Baud, E71 ..."},
        {{0x2F8, 1, 3, 19200, "O72"}, "Polling COM2, Base 2F8H, IRQ3, 19200 Baud, O72 ..."},
    };
    SimRig rig("", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        show_polling_detail(&c.attempt);
        EXPECT_EQ(status_line(rig.machine()), c.line);
    }
}

TEST_F(FindTouchScreenTest, DiagnosticsWaitForAKeyEvenWhenQuiet) {
    for (uint16_t quiet : {0, 1}) {
        SCOPED_TRACE(quiet);
        reset_run_state();
        run_options.diagnostics = 1;
        run_options.quiet = quiet;
        SimRig rig("", false);
        // Pushed before the call because diagnostics make the display wait for a key. Quiet hides
        // the line but not the wait, so the key is taken in both cases.
        rig.machine().push_key(0x1E61);
        const AttemptInfo a{0x3F8, 0, 4, 9600, "N81"};
        show_polling_detail(&a);
        EXPECT_EQ(rig.machine().keys_buffered(), 0u);
        EXPECT_EQ(status_line(rig.machine()),
                  quiet ? "" : "Polling COM1, Base 3F8H, IRQ4, 9600 Baud, N81 ...");
    }
}

TEST_F(FindTouchScreenTest, SpinnerTurnsOncePerCall) {
    SimRig rig("", false);
    const char* const expected[] = {"Polling  |", "Polling  /", "Polling  -", "Polling  \\",
                                    "Polling  |"};
    show_polling_spinner("Polling");
    EXPECT_EQ(status_line(rig.machine()), expected[0]);
    for (int k = 1; k < 5; ++k) {
        show_polling_spinner(nullptr);
        EXPECT_EQ(status_line(rig.machine()), expected[k]);
    }
    // The loop ended on "|" again after four turns. A plain turn would now give "/", so seeing "|"
    // proves the restart.
    show_polling_spinner("Polling"); // a text starts it afresh
    EXPECT_EQ(status_line(rig.machine()), expected[0]);
}

} // namespace
