/*
 * Checks how identify_controller turns its dialogue with a controller into a ControllerInfo
 * record. The fixture tests load a LinkRig with answers in the order of the questions, because
 * identification runs to its end in one call, and then compare the record or the commands
 * received. The dialogue opens with GF, ETX E and OI; what OI brings decides which questions
 * follow, and NM comes last. The final test talks to a simulated controller instead and measures
 * the time taken. The global reply_timeout is shared with the code under test and is set before
 * identifying.
 */
#include "link/identify.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "sim/controller.h"
#include "tests/support/link_rig.h"

namespace {

using test::LinkRig;

// The literal is split because a hex escape takes in all hex digits that follow it: written as
// one, \x010 would be a single character instead of SOH and the digit 0.
const std::string ok = "\x01"
                       "0\r";
const std::string refused = "\x01"
                            "1\r";
const std::string silent;
std::string text(const std::string& s) {
    return "\x01" + s + "\r";
}

class IdentifyTest : public ::testing::Test {
  protected:
    IdentifyTest() {
        reply_timeout = 12;
        // Left-overs of an earlier identification must not survive.
        std::memset(&info_, 'x', sizeof info_);
    }
    // Scripts the answers to "GF" (two status replies), ETX 'E' and "OI",
    // then those given.
    void answers(const std::string& gf, const std::string& identity,
                 const std::vector<std::string>& rest) {
        rig_->reply(gf + gf);
        rig_->reply(ok);
        rig_->reply(identity);
        for (const std::string& r : rest)
            rig_->reply(r);
    }
    // The command texts the controller received, without SOH.
    std::vector<std::string> commands() {
        // A command is listed once its CR has come; bytes after the last CR are not reported.
        std::vector<std::string> out;
        std::string line;
        for (char c : rig_->received()) {
            if (c == '\x01') continue;
            if (c == '\r') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return out;
    }
    // A new machine and line, and a record full of junk again.
    void fresh() {
        // The old rig has to be gone before the new one is built. The assignment alone would build
        // the new one first and leave two alive for a moment.
        rig_.reset();
        rig_ = std::make_unique<LinkRig>();
        std::memset(&info_, 'x', sizeof info_);
    }
    std::unique_ptr<LinkRig> rig_ = std::make_unique<LinkRig>();
    ControllerInfo info_;
};

TEST_F(IdentifyTest, EveryModelType) {
    struct Case {
        const char* name;
        std::string gf;
        std::string identity;
        std::vector<std::string> rest; // "UT" / "UV" / "Z" answers, then "NM"
        uint8_t type;
        uint16_t family;
        uint8_t flags;
        const char* unit_type;
        const char* model_name;
    };
    // Where UT is answered with a text, the remaining answers are that one and the one to NM; a
    // refused UT brings UV as a further question, as in the DEEPPANE row. A refused identity
    // leaves the choice to Z: an answer gives N8840, silence N8810. If NM yields no name, the
    // type's built-in one is used. The result is 1 for unknown types too, since the controller did
    // answer.
    const Case cases[] = {
        {"QS3",
         refused,
         text("Q30241"),
         {text("QM300040"), text("QS3 Serial")},
         type_qs3,
         5000,
         0,
         "QM300040",
         "QS3 Serial"},
        {"QS3V",
         refused,
         text("Q30260"),
         {text("QMV30040"), refused},
         type_qs3v,
         5000,
         unit_flag_v,
         "QMV30040",
         "QS3V"},
        {"ZR-B",
         ok,
         text("Q50302"),
         {text("QMR50040"), refused},
         type_zrb,
         5000,
         unit_flag_r,
         "QMR50040",
         "ZR-B"},
        {"PX7",
         refused,
         text("P70220"),
         {text("PX700040"), refused},
         type_px7,
         5000,
         0,
         "PX700040",
         "PX7"},
        {"ZR-B PX8",
         ok,
         text("P80305"),
         {text("PX800040"), refused},
         type_zrb_px8,
         5000,
         0,
         "PX800040",
         "ZR-B PX8"},
        {"OV620",
         refused,
         text("M60200"),
         {text("MT620040"), refused},
         type_ov620,
         5000,
         0,
         "MT620040",
         "OV620"},
        {"DEEPPANE via UV",
         refused,
         text("D20310"),
         {refused, text("DP200040"), refused},
         type_deeppane,
         5000,
         0,
         "DP200040",
         "DEEPPANE"},
        {"QS", refused, text("A30195"), {refused, refused, refused}, type_qs, 5000, 0, "", "QS"},
        {"QS by letter",
         refused,
         text("AA0195"),
         {refused, refused, refused},
         type_qs,
         5000,
         0,
         "",
         "QS"},
        {"K4", refused, text("A40205"), {refused, refused, refused}, type_k4, 5000, 0, "", "K4"},
        {"K1", refused, text("A2V15 "), {refused, refused, refused}, type_k1, 5000, 0, "", "K1"},
        {"K0", silent, text("A1V12 "), {silent, silent}, type_k0, 5000, 0, "", "K0"},
        {"N8811", silent, text("F10110"), {silent}, type_n8811, 8811, 0, "", "N8811"},
        {"N8840", silent, refused, {ok, silent}, type_n8840, 8840, 0, "", "N8840"},
        {"N8810", silent, refused, {silent, silent}, type_n8810, 8810, 0, "", "N8810"},
        {"unknown unit code",
         refused,
         text("X50100"),
         {text("XT000040"), refused},
         type_unknown,
         5000,
         0,
         "XT000040",
         "UNKNOWN"},
        {"unknown identity",
         refused,
         text("B70100"),
         {refused, refused, refused},
         type_unknown,
         5000,
         0,
         "",
         "UNKNOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        answers(c.gf, c.identity, c.rest);
        EXPECT_EQ(identify_controller(info_), 1);
        EXPECT_EQ(info_.type, c.type);
        EXPECT_EQ(info_.family, c.family);
        EXPECT_EQ(info_.flags, c.flags);
        EXPECT_STREQ(info_.unit_type, c.unit_type);
        EXPECT_STREQ(info_.model_name, c.model_name);
        // A leftover answer would mean that an expected question was not asked.
        EXPECT_EQ(rig_->replies_left(), 0u);
    }
}

TEST_F(IdentifyTest, CommandsSent) {
    answers(refused, text("D20310"), {refused, text("DP200040"), refused});
    identify_controller(info_);
    // UV is there because UT was refused. ETX and E are separate literals since E is a hex digit
    // and would join the escape.
    EXPECT_EQ(commands(), (std::vector<std::string>{"GF",
                                                    "\x03"
                                                    "E",
                                                    "OI", "UT", "UV", "NM"}));
}

TEST_F(IdentifyTest, N8811IsNotAskedForUnitType) {
    answers(silent, text("F10110"), {silent});
    identify_controller(info_);
    // The identity settles this type by itself, so neither UT nor UV is sent and NM follows OI
    // directly.
    EXPECT_EQ(commands(), (std::vector<std::string>{"GF",
                                                    "\x03"
                                                    "E",
                                                    "OI", "NM"}));
    EXPECT_STREQ(info_.output_identity, "F10110");
}

TEST_F(IdentifyTest, RefusedIdentityIsClearedAndZDecides) {
    answers(silent, refused, {ok, silent});
    identify_controller(info_);
    EXPECT_EQ(commands(), (std::vector<std::string>{"GF",
                                                    "\x03"
                                                    "E",
                                                    "OI", "Z", "NM"}));
    // The refusal carries a text of its own, the digit 1, which must not be kept as the identity.
    EXPECT_STREQ(info_.output_identity, "");
    EXPECT_EQ(info_.firmware, 0);
    EXPECT_EQ(info_.revision, 0);
}

TEST_F(IdentifyTest, NoIdentityReplyOnlyClears) {
    answers(silent, silent, {});
    // Without an answer to OI the result is 0, and the x bytes that filled the record must be gone
    // even so.
    EXPECT_EQ(identify_controller(info_), 0);
    EXPECT_EQ(info_.type, type_unknown);
    EXPECT_EQ(info_.family, 0);
    EXPECT_STREQ(info_.model_name, "");
    EXPECT_STREQ(info_.unit_type, "");
    EXPECT_STREQ(info_.output_identity, "");
}

TEST_F(IdentifyTest, FirmwareAndRevision) {
    struct Case {
        const char* identity;
        uint16_t firmware;
        uint8_t revision;
    };
    // The version follows the two-character identity. Q3021A leaves 021A: the letter counts as 0,
    // giving 0210 = 210, and is kept as the revision. Q3A21 leaves 21 once its letter is skipped,
    // and 21 * 10 = 210. Without a closing letter the revision is 0 for 241 but a blank for 195.
    const Case cases[] = {
        {"Q3021A", 210, 'A'}, // letter in the last place: revision, read as 0
        {"Q3A21 ", 210, 0},   // letter first: skipped; 21 is below 100, so x10
        {"Q30241", 241, 0},   {"Q30195", 195, ' '}, // old firmware without letter
        {"Q3019C", 190, 'C'}, {"Q3 241", 241, 0},   // blanks before the digits
        {"Q3", 0, ' '},                             // no version field at all
        {"Q", 0, ' '}, // shorter than the identity: nothing after it is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        fresh();
        answers(refused, text(c.identity), {text("QM300040"), refused});
        identify_controller(info_);
        EXPECT_EQ(info_.firmware, c.firmware);
        EXPECT_EQ(info_.revision, c.revision);
    }
}

TEST_F(IdentifyTest, ModelNameReply) {
    struct Case {
        const char* name;
        std::string reply;
        const char* model_name;
    };
    const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghi"; // 45
    // A name needs at least two characters and is kept up to 40: the long one has 26 + 10 + 9 = 45
    // and ends after abcd. A shorter, refused or silent reply leaves the type's own name, QS3
    // here.
    const Case cases[] = {
        {"45 characters are cut at 40", text(long_name),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"},
        {"refused", refused, "QS3"},
        {"one character", text("X"), "QS3"},
        {"silent", silent, "QS3"},
        {"two characters", text("XY"), "XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        answers(refused, text("Q30241"), {text("QM300040"), c.reply});
        identify_controller(info_);
        EXPECT_STREQ(info_.model_name, c.model_name);
    }
}

} // namespace

// A simulated QS3 at 9600 baud 8N1 is identified in the time its dialogue
// takes on the wire: every command answered, none waited out. A reply the
// program waits for and never gets costs the whole reply time-out, many
// character times.
TEST(IdentifySimulated, Qs3At9600TakesNoTimeOut) {
    reply_timeout = 12;
    test::SimRig rig("model=QS3,port=COM2,baud=9600,format=8N1");
    struct Exchange {
        std::string command;
        std::vector<std::string> replies; // frame texts, each sent as SOH, text, CR
    };
    const Exchange dialogue[] = {
        {"GF", {"1", "1"}},
        {"\x03"
         "E",
         {"0"}},
        {"OI", {"Q30241"}},
        {"UT", {"QM300040"}},
        {"NM", {"QS3 Serial"}},
    };
    size_t chars = 0;
    std::vector<std::string> commands;
    for (const Exchange& e : dialogue) {
        commands.push_back(e.command);
        // Two more for the SOH and CR around the text. The five commands come to 20 characters and
        // the six replies to 39, so 59 cross the line.
        chars += e.command.size() + 2;
        for (const std::string& r : e.replies)
            chars += r.size() + 2;
    }
    // 10 bits a character at 9600 baud, and the controller's turnaround
    // before each answer.
    const double char_us = 10 * 1e6 / 9600;
    // 59 characters at about 1042 us are about 61.5 ms; the upper bound adds one reply delay for
    // each of the five commands.
    const double line_us = double(chars) * char_us;
    const double bound_us = line_us + double(std::size(dialogue)) * double(sim::reply_delay_us);

    ControllerInfo info{};
    const uint64_t start = rig.now_us();
    ASSERT_EQ(identify_controller(info), 1);
    const double took_us = double(rig.now_us() - start);

    EXPECT_EQ(rig.commands(), commands);
    EXPECT_EQ(info.type, type_qs3);
    EXPECT_STREQ(info.output_identity, "Q30241");
    EXPECT_STREQ(info.unit_type, "QM300040");
    EXPECT_STREQ(info.model_name, "QS3 Serial");
    // A shorter time would mean that the rig's clock did not charge for the characters, and then
    // the upper bound would prove nothing.
    EXPECT_GE(took_us, line_us);
    // One character time of slack for rounding at the line's edges.
    EXPECT_LE(took_us, bound_us + char_us);
}
