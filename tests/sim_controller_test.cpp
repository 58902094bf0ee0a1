// The controller dialogue, byte by byte on a virtual time line: parameter
// blocks written and read, line settings, pacing, line errors, the command
// log and the mouse port.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/controller.h"
#include "tests/support/sim_wire.h"

namespace {

using sim::LineSettings;
using test::Wire;

// --- parameter blocks ------------------------------------------------------

TEST(SimBlocks, BadBlockDataIsRefusedAndKeepsTheBlock) {
    Wire w("model=QS3");
    std::string data = w.read_block("GP1", "A");
    auto before = w.c.block1();
    struct Case {
        const char* name;
        std::string line;
    };
    std::string lower = data;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Without a digit from A to F in the block, the lower-case row would equal the valid data and
    // be accepted, so the test stops here in that event.
    ASSERT_NE(lower, data);
    // One byte is two digits, so the first two rows miss the length by one byte each way. The
    // other two have the right length and fail on their characters alone.
    const Case cases[] = {
        {"short", data.substr(2)},
        {"long", data + "00"},
        {"not hex", "G" + data.substr(1)},
        {"lower-case digits", lower},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A write takes two steps: SP1 is answered 0, then the data line goes out without a SOH
        // and gets its own answer, here 1. Every case therefore opens a write of its own.
        EXPECT_EQ(w.ask_one("SP1"), "0");
        w.send_raw(tc.line + "\r");
        EXPECT_EQ(w.frames(), std::vector<std::string>{"1"});
        EXPECT_EQ(w.c.block1(), before);
    }
    // A command in place of the data line abandons the write.
    EXPECT_EQ(w.ask_one("SP1"), "0");
    EXPECT_EQ(w.ask_one("Z"), "0");
    // This data would have been valid straight after SP1. With the write abandoned it is only a
    // line without a SOH, which gets neither 0 nor 1.
    w.send_raw(data + "\r");
    EXPECT_TRUE(w.frames().empty());
}

TEST(SimBlocks, CoefficientBlocksRoundTrip) {
    Wire w("model=QS3,seed=7");
    std::string b2 = w.read_block("GP2", "A");
    std::string b4 = w.read_block("GP4", "A");
    // The sizes are in hexadecimal digits, two to a byte: 50 bytes for block 2 and 60 for block 4.
    ASSERT_EQ(b2.size(), 100u);
    ASSERT_EQ(b4.size(), 120u);
    // The cable carries an identification after its coefficients.
    EXPECT_NE(w.c.block4()[51], 0x00);
    EXPECT_NE(w.c.block4()[51], 0xFF);
    EXPECT_EQ(w.write_block("SP2", b2, "A"), "0");
    EXPECT_EQ(w.write_block("SP4", b4, "A"), "0");
    EXPECT_EQ(w.read_block("GP2", "A"), b2);
    EXPECT_EQ(w.read_block("GP4", "A"), b4);
    // New coefficients stay.
    std::string changed(100, '0');
    changed.replace(0, 2, "F6");
    w.write_block("SP2", changed, "A");
    EXPECT_EQ(w.c.block2()[0], 0xF6);
    EXPECT_EQ(w.read_block("GP2", "A"), changed);
    // Seeds make different sensors.
    EXPECT_NE(Wire("model=QS3,seed=8").read_block("GP4", "A"), b4);
}

// --- line settings -----------------------------------------------------------

TEST(SimLine, BlockWriteChangesLineSettingsAfterItsAnswer) {
    Wire w("model=QS3V,baud=9600,format=8N1");
    std::string data = w.read_block("GP1", "A");
    data.replace(20, 2, "14"); // byte 10: E71 at rate code 4 (2400)
    EXPECT_EQ(w.ask_one("SP1"), "0");
    w.send_raw(data + "\r");
    auto acks = w.drain();
    // The answer is three characters, SOH, the digit 0 and CR, so index 2 below is the CR and the
    // change falls one character time after it starts.
    ASSERT_EQ(acks.size(), 3u);
    const uint64_t at_9600 = LineSettings{}.frame_us();
    // The answer goes at the old settings; the new ones hold from its end.
    EXPECT_EQ(acks[2].at_us - acks[1].at_us, at_9600);
    EXPECT_EQ(w.c.line_change_time_us(), acks[2].at_us + at_9600);
    EXPECT_EQ(w.c.line_settings(acks[2].at_us).baud, 9600u);
    LineSettings after = w.c.line_settings(acks[2].at_us + at_9600);
    EXPECT_EQ(after.baud, 2400u);
    EXPECT_EQ(sim::format_name(after), "7E1");
    EXPECT_EQ(w.c.block1()[10], 0x14);
}

TEST(SimLine, RepliesArePacedAtTheLineRate) {
    struct Case {
        const char* config;
        uint64_t char_us;
    };
    // A character time is the start, data, parity and stop bits over the rate, rounded to a
    // microsecond. 8N1 has 10 bits, 10 / 9600 s = 1042 us; 8E1 and 7O2 have 11, giving 9167 us at
    // 1200 and 573 us at 19200.
    const Case cases[] = {
        {"baud=9600", 1042},
        {"baud=1200,format=8E1", 9167},
        {"baud=19200,format=7O2", 573},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.config);
        Wire w(tc.config);
        w.send("NM");
        uint64_t cr_at = w.now;
        auto chars = w.drain();
        ASSERT_GT(chars.size(), 3u);
        EXPECT_EQ(chars[0].at_us, cr_at + sim::reply_delay_us);
        for (size_t i = 1; i < chars.size(); ++i)
            EXPECT_EQ(chars[i].at_us - chars[i - 1].at_us, tc.char_us);
    }
    // Nothing is handed out before its time.
    Wire w("baud=9600");
    w.send("Z");
    uint8_t b;
    // One microsecond before the reply is due there is no output, and at the due time the first
    // byte is ready. b has no value until the second call succeeds.
    EXPECT_FALSE(w.c.next_output(w.now + sim::reply_delay_us - 1, b));
    EXPECT_TRUE(w.c.next_output(w.now + sim::reply_delay_us, b));
    EXPECT_EQ(b, sim::soh);
}

TEST(SimLine, GarbageAndLineErrorsGetNoAnswer) {
    struct Case {
        const char* name;
        std::string bytes;
        std::set<size_t> errors;
        std::vector<std::string> reply;
    };
    // The set gives the indexes of the bytes that arrive with a line error. A damaged or malformed
    // line is met with silence, whereas an intact line with an unknown command is refused with 1.
    // The wrong-rate bytes are SOH, Z and CR with bit 7 set (0x5A becomes 0xDA), so the high bit
    // must not be stripped before matching.
    const Case cases[] = {
        {"clean probe", "\x01Z\r", {}, {"0"}},
        {"parity error in the text", "\x01Z\r", {1}, {}},
        {"error on the SOH", "\x01Z\r", {0}, {}},
        {"error on the CR", "\x01Z\r", {2}, {}},
        {"no SOH", "Z\r", {}, {}},
        {"wrong-rate bytes", "\x81\xDA\x8D", {}, {}},
        {"high bits inside a frame", "\x01\xDA\r", {}, {}},
        {"garbage before a good frame", "x\x7F\x01Z\r", {}, {"0"}},
        {"SOH restarts a spoilt line", "\x01Q\x01Z\r", {1}, {"0"}},
        {"unknown command", "\x01QQ\r", {}, {"1"}},
        {"overlong line", "\x01" + std::string(200, 'A') + "\r", {}, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Wire w("model=QS3");
        w.send_raw(tc.bytes, tc.errors);
        EXPECT_EQ(w.frames(), tc.reply);
        // The controller still answers the next good command.
        EXPECT_EQ(w.ask_one("Z"), "0");
    }
}

TEST(SimLine, CommandLogKeepsTheLinesTakenInOrder) {
    Wire w("model=QS");
    w.ask("FT");
    w.send_raw("\x01Z\r", {1});
    w.ask("MS");
    w.ask("MT");
    EXPECT_EQ(w.ask_one("SP1"), "0");
    w.send_raw("00\r");
    w.frames();
    // The Z with a line error is missing, because only lines taken are logged. The data line after
    // SP1 is logged like a command, but as unframed since it came without a SOH.
    EXPECT_EQ(w.c.commands(), (std::vector<std::string>{"FT", "MS", "MT", "SP1", "00"}));
    EXPECT_TRUE(w.c.log()[0].framed);
    EXPECT_FALSE(w.c.log()[4].framed);
    EXPECT_LT(w.c.log()[0].at_us, w.c.log()[1].at_us);
}

TEST(SimLine, ReportCommandsShowInBlock1) {
    Wire qs("model=QS");
    EXPECT_EQ(qs.ask_one("FB"), "0");
    EXPECT_EQ(qs.ask_one("MP"), "0");
    // The QS keeps the two report settings in separate bytes, 25 and 24. The QS3V packs both into
    // the low five bits of byte 19, where 2 << 2 | 1 is 9, so the check below masks off the upper
    // three bits.
    EXPECT_EQ(qs.c.block1()[25], 0x04);
    EXPECT_EQ(qs.c.block1()[24], 0x02);
    Wire v("model=QS3V");
    EXPECT_EQ(v.ask_one("FH"), "0");
    EXPECT_EQ(v.ask_one("MDU"), "0");
    EXPECT_EQ(v.c.block1()[19] & 0x1F, 2 << 2 | 1);
    // Writing the old bytes back restores the format.
    std::string data = v.read_block("GP1", "A");
    // Byte 19 starts at digit 2 * 19 = 38. Clearing it resets both settings at once, to tablet
    // format and stream mode.
    data.replace(38, 2, "00");
    v.write_block("SP1", data);
    EXPECT_EQ(v.c.report_format(), sim::ReportFormat::tablet);
    EXPECT_EQ(v.c.report_mode(), sim::ReportMode::stream);
}

// --- mouse port ------------------------------------------------------------

TEST(SimMousePort, EveryByteIsAcknowledgedBeforeTheReply) {
    Wire w("model=ZR-B,port=PS2");
    w.send_raw("\x11"); // XON as the host opens its channel
    w.send("Z");
    // XON, SOH, Z and CR make four bytes and so four acknowledgements. Each carries the bare delay
    // as its time, not a running time.
    ASSERT_EQ(w.acks.size(), 4u);
    for (const auto& ack : w.acks) {
        EXPECT_EQ(ack.byte, sim::aux_ack);
        EXPECT_EQ(ack.at_us, sim::aux_ack_delay_us);
    }
    EXPECT_EQ(w.frames(), std::vector<std::string>{"0"});

    // A byte with an error asks for a resend and is not taken; the host's
    // resend completes the command.
    w.acks.clear();
    // The damaged byte is the O, and the Z after it stands in for the resend. The controller is
    // left with SOH, Z, CR and answers 0, where on a serial line the same error would silence the
    // whole command.
    w.send_raw("\x01OZ\r", {1});
    ASSERT_EQ(w.acks.size(), 4u);
    EXPECT_EQ(w.acks[1].byte, sim::aux_resend);
    EXPECT_EQ(w.acks[2].byte, sim::aux_ack);
    EXPECT_EQ(w.frames(), std::vector<std::string>{"0"});
}

TEST(SimMousePort, XoffHoldsRepliesButNotAcknowledgements) {
    Wire w("model=QS3,port=PS2");
    w.send_raw("\x13"); // XOFF
    w.send("Z");
    // XOFF itself is acknowledged, then the three bytes of the framed Z. The reply stays queued
    // until XON, whose own acknowledgement is the fifth.
    EXPECT_EQ(w.acks.size(), 4u);
    EXPECT_TRUE(w.drain().empty());
    w.send_raw("\x11");
    EXPECT_EQ(w.acks.size(), 5u);
    EXPECT_EQ(w.frames(), std::vector<std::string>{"0"});
    // Line format commands do not touch the mouse port's settings.
    LineSettings before = w.c.line_settings(w.now);
    EXPECT_TRUE(w.ask("PE71").empty());
    EXPECT_EQ(w.c.line_settings(w.now), before);
}

} // namespace
