/*
 * Exercises the command and reply code of the serial link against a scripted controller. A test
 * queues replies in the rig, sends a command, and then reads the answer, the bytes the rig
 * received, or the simulated time that passed. Replies are queued before the command they answer,
 * since sending throws away input that has already arrived. The hex parsers at the end need no
 * rig.
 */
#include "link/protocol.h"

#include <string>

#include <gtest/gtest.h>

#include "link/channel.h"
#include "tests/support/link_rig.h"

namespace {

using test::LinkRig;
using test::ticks_us;

class ProtocolTest : public ::testing::Test {
  protected:
    // The elapsed-time limits in the tests below are worked out from this value, in ticks, and
    // have to change with it.
    ProtocolTest() { reply_timeout = 12; }
    LinkRig rig_;
};

TEST_F(ProtocolTest, StatusReplies) {
    struct Case {
        const char* name;
        std::string reply;
        int status;
    };
    // The literals are split after \x01 because a hex escape takes in every hex digit that
    // follows: "\x010" would be the single character 0x10, not SOH and '0'.
    const Case cases[] = {
        {"accepted",
         "\x01"
         "0\r",
         '0'},
        {"refused",
         "\x01"
         "1\r",
         '1'},
        {"other character passed on",
         "\x01"
         "A\r",
         'A'},
        {"leading junk dropped",
         "x\x01"
         "0\r",
         '0'},
        {"bad frame end dropped",
         "\x01"
         "0x\x01"
         "1\r",
         '1'},
        {"two bytes only",
         "\x01"
         "0",
         0},
        {"silent", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig_.run_ticks(1);
        rig_.reply(c.reply);
        send_command("Z", 1);
        EXPECT_EQ(receive_status(), c.status);
    }
}

TEST_F(ProtocolTest, IncompleteReplyWaitsOneTimeout) {
    rig_.reply("\x01"
               "0");
    send_command("Z", 1);
    const uint64_t start = rig_.now_us();
    EXPECT_EQ(receive_status(), 0);
    const uint64_t elapsed = rig_.now_us() - start;
    // The wait can begin partway through a tick, so a timeout of 12 ticks lasts between 11 and 12
    // full ones.
    EXPECT_GE(elapsed, ticks_us(11));
    EXPECT_LE(elapsed, ticks_us(12));
}

TEST_F(ProtocolTest, EndlessGarbageEndsTheStatusWait) {
    rig_.reply(std::string(100000, 'x')); // more than 100 s of it
    send_command("Z", 1);
    const uint64_t start = rig_.now_us();
    EXPECT_EQ(receive_status(), 0);
    // Garbage keeps arriving, so a timeout restarted by each byte would last as long as the stream
    // does; the 10 s limit rules that out.
    EXPECT_LT(rig_.now_us() - start, 10'000'000u);
}

TEST_F(ProtocolTest, CommandFraming) {
    send_command("GP1", 1);
    // 0x100 has a low byte of 0, so this command goes out without the leading SOH but still gets
    // its CR.
    send_command("1234", 0x100); // only the low byte of the flag counts
    rig_.run_ticks(2);
    EXPECT_EQ(rig_.received(), "\x01GP1\r1234\r");
}

TEST_F(ProtocolTest, SendDiscardsStaleInput) {
    rig_.reply("\x01"
               "1\r");
    send_command("Z", 1);
    rig_.run_ticks(2); // the refusal arrives and is left unread
    // SOH, '1' and CR. Had the next send not discarded them, receive_status() would return this
    // '1' instead of the new '0'.
    EXPECT_EQ(channel_rx_count(0), 3);
    rig_.reply("\x01"
               "0\r");
    send_command("Z", 1);
    EXPECT_EQ(receive_status(), '0');
}

TEST_F(ProtocolTest, TextReplies) {
    struct Case {
        const char* name;
        std::string reply;
        int max_count;
        int result;
        std::string text;
    };
    // max_count includes the terminating NUL, so seven characters need eight. The NUL case passes
    // its length, 6, because the string would otherwise be cut at the embedded NUL.
    const Case cases[] = {
        {"seven characters, room for eight",
         "\x01"
         "AB0210B\r",
         8, 1, "AB0210B"},
        {"seven characters, room for seven",
         "\x01"
         "AB0210B\r",
         7, 0, ""},
        {"NUL ends the text", std::string("\x01QM\0R\r", 6), 10, 1, "QM"},
        {"SOH inside is skipped", "\x01QM\x01V\r", 10, 1, "QMV"},
        {"two bytes are no reply", "\x01\r", 10, 0, ""},
        {"no end", "\x01QM", 10, 0, ""},
        {"silent", "", 10, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig_.run_ticks(1); // what is left of the case before arrives and is discarded
        rig_.reply(c.reply);
        send_command("UT", 1);
        char buffer[16];
        const int result = receive_reply(buffer, c.max_count);
        EXPECT_EQ(result, c.result);
        // After a failure the buffer may lack a terminator, so its text is compared only on
        // success.
        if (result == 1) {
            EXPECT_EQ(std::string(buffer), c.text);
        }
    }
}

TEST_F(ProtocolTest, ReplyWithFullCountDoesNotWriteBeyondIt) {
    rig_.reply("\x01"
               "ABCDEFGHIJKL\r");
    send_command("NM", 1);
    char buffer[8];
    // Guard byte just past the four the call may write.
    buffer[4] = '#';
    EXPECT_EQ(receive_reply(buffer, 4), 0);
    // All four places hold text and no NUL, hence the explicit length.
    EXPECT_EQ(std::string(buffer, 4), "ABCD");
    EXPECT_EQ(buffer[4], '#');
}

TEST_F(ProtocolTest, ResetTriesTenTimesAgainstSilence) {
    const uint64_t start = rig_.now_us();
    EXPECT_EQ(reset_controller(), 0);
    const uint64_t elapsed = rig_.now_us() - start;
    EXPECT_GE(elapsed, ticks_us(10 * 11));
    // Ten waits of 11 to 12 ticks each, plus one tick of slack: 110 to 121 ticks.
    EXPECT_LE(elapsed, ticks_us(10 * 12 + 1));
    std::string ten;
    for (int k = 0; k < 10; ++k)
        ten += "\x01R\r";
    EXPECT_EQ(rig_.received(), ten);
}

TEST_F(ProtocolTest, ResetRetriesUntilAccepted) {
    rig_.reply("\x01"
               "1\r");
    // An empty reply stands for silence, so the attempts meet a refusal, a timeout and an
    // acceptance, which makes three R commands.
    rig_.reply("");
    rig_.reply("\x01"
               "0\r");
    EXPECT_EQ(reset_controller(), 1);
    EXPECT_EQ(rig_.received(), "\x01R\r\x01R\r\x01R\r");
}

TEST(HexTest, ParseHex) {
    struct Case {
        const char* text;
        uint16_t value;
    };
    // Parsing stops at the first character that isn't a hex digit, and only the low 16 bits are
    // kept: 12345 gives 0x2345.
    const Case cases[] = {{"3f8", 0x3F8},  {"3F8", 0x3F8},   {"g1", 0},        {"", 0},
                          {"2e8h", 0x2E8}, {"FFFF", 0xFFFF}, {"12345", 0x2345}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_hex(c.text), c.value);
    }
}

TEST(HexTest, HexPairValue) {
    struct Case {
        const char* text;
        int value;
    };
    // A character that isn't a digit or A to F counts as 0. ':', '@' and 'G' sit right beside the
    // valid ranges, and lower case is not accepted, unlike in parse_hex(): "a1" gives 0x01.
    const Case cases[] = {{"00", 0},    {"7F", 0x7F}, {"A5", 0xA5}, {"FF", 0xFF},
                          {":9", 0x09}, {"@A", 0x0A}, {"G1", 0x01}, {"a1", 0x01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hex_pair_value(c.text), c.value);
    }
}

} // namespace
