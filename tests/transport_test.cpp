/*
 * Drives the block transfers of the parameter transport against two kinds of peer. A SimRig
 * answers as a simulated controller and logs the commands it got, which suits round trips. A
 * LinkRig plays back replies queued in advance and keeps the raw bytes sent, which suits wire
 * format and failures. The tests share the global working_block, controller_info and
 * reply_timeout, so a test sets the type, and for a write without a read before it the revision,
 * before it starts a transfer.
 */
#include "params/transport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/identify.h"
#include "link/protocol.h"
#include "tests/support/link_rig.h"

namespace {

using test::LinkRig;
using test::SimRig;

// GoogleTest builds a new fixture for each test, so the constructor puts the globals it names back
// before each body runs.
class TransportTest : public ::testing::Test {
  protected:
    TransportTest() {
        reply_timeout = 12;
        controller_info = ControllerInfo{};
        bind_param_blocks();
    }
    static void use_type(uint8_t type) { controller_info.type = type; }
    // Copies the first `size` bytes, so that a mismatch prints whole images; `size` must not
    // exceed the data array.
    static std::vector<uint8_t> image(const ParamBlock& b, size_t size) {
        return {b.data, b.data + size};
    }
};

// A status reply frame: 0x01, the code '0', CR. The literal is split because a hex escape takes
// every hex digit that follows, and the '0' would become part of it.
const std::string ok = "\x01"
                       "0\r";

TEST_F(TransportTest, BlockOneRoundTripEveryLayout) {
    struct Case {
        const char* sim;
        uint8_t type;
        size_t size;
    };
    const Case cases[] = {
        {"model=QS3", type_qs3, 26},          // L1, high byte first
        {"model=QS3V", type_qs3v, 26},        // L1
        {"model=OV620", type_ov620, 26},      // L2
        {"model=ZR-B", type_zrb, 26},         // L3
        {"model=PX7", type_px7, 40},          // L4, low byte first
        {"model=ZR-B PX8", type_zrb_px8, 40}, // L4
        {"model=QS,block=E", type_qs, 38},    // L5
        {"model=QS,block=B", type_qs, 38},    // L6
        {"model=QS,block=A", type_qs, 24},    // L7
        {"model=K4,block=E", type_k4, 38},    // L5
        {"model=K4,block=B", type_k4, 38},    // L6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        SimRig rig(c.sim);
        use_type(c.type);
        const auto before = rig.controller().block1();
        // A filler that shows writes past the layout: after a 26-byte read, bytes 26 onward must
        // still hold 0xEE.
        std::memset(working_block.data, 0xEE, sizeof working_block.data);

        ASSERT_EQ(read_block1(working_block), 1);
        EXPECT_EQ(working_block.state, block_valid);
        // The image holds the controller's bytes, words with their low half
        // first, whatever order they travelled in.
        EXPECT_EQ(image(working_block, c.size),
                  std::vector<uint8_t>(before.begin(), before.begin() + c.size));
        // Past the layout nothing is touched.
        for (size_t p = c.size; p < sizeof working_block.data; ++p)
            EXPECT_EQ(working_block.data[p], 0xEE) << p;

        // Marks the block as edited without changing a byte. The write must clear the changed bit
        // again, and the controller must end up with the bytes it had, which proves that reading
        // and writing use the same byte order.
        working_block.state |= block_changed;
        ASSERT_EQ(write_block1(working_block), 1);
        EXPECT_EQ(working_block.state, block_valid);
        EXPECT_EQ(rig.controller().block1(), before);
        // One command each way: a retry or an extra query would show up here.
        EXPECT_EQ(rig.commands(), (std::vector<std::string>{"GP1", "SP1"}));
    }
}

TEST_F(TransportTest, WordOrderOnTheWire) {
    struct Case {
        const char* name;
        uint8_t type;
        const char* chars_24_to_27;
    };
    // Each byte travels as two hex digits, so the word at byte 12 fills characters 24 to 27. With
    // 0x1234 there, high byte first reads "1234" and low byte first "3412".
    const Case cases[] = {{"QS3: high byte first", type_qs3, "1234"},
                          {"QS: low byte first", type_qs, "3412"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        reply_timeout = 12;
        use_type(c.type);
        // Each byte holds its own position, so word 0 is 00 01 in the image: "0001" low byte
        // first, "0100" high byte first.
        for (int p = 0; p < block1_bytes; ++p)
            working_block.data[p] = static_cast<uint8_t>(p);
        working_block.data[12] = 0x34; // word at 12: low half
        working_block.data[13] = 0x12; // high half
        // No read has filled in the revision here, and the QS needs it to choose a layout; 'E'
        // selects the one of 38 bytes.
        working_block.block_revision = c.type == type_qs ? 'E' : 'A';
        // A write takes two acknowledgements, one for "SP1" and one for the data line. Both are
        // queued first because write_block1 returns only when the exchange is over.
        rig.reply(ok);
        rig.reply(ok);
        ASSERT_EQ(write_block1(working_block), 1);
        const std::string sent = rig.received();
        // Skips the command frame, which ends at the first CR; the rest is the data line.
        const std::string data = sent.substr(sent.find('\r') + 1);
        ASSERT_GE(data.size(), 28u);
        EXPECT_EQ(data.substr(24, 4), c.chars_24_to_27);
        // Bytes and the other words go the same way.
        EXPECT_EQ(data.substr(0, 4), c.type == type_qs ? "0001" : "0100");
        EXPECT_EQ(data.back(), '\r');
        // Two digits for each byte and the closing CR: 38 bytes give 77 characters, 26 give 53.
        EXPECT_EQ(data.size(), (c.type == type_qs ? 38u : 26u) * 2 + 1);
    }
}

TEST_F(TransportTest, QsRevisionSelectsTheLayout) {
    struct Case {
        const char* sim;
        int result;
        int size;
    };
    const Case cases[] = {
        {"model=QS,block=B", 1, 38},
        {"model=QS,block=C", -2, 0}, // drained
        {"model=QS3,block=B", -2, 0},
        {"model=DEEPPANE", -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim);
        SimRig rig(c.sim);
        use_type(static_cast<uint8_t>(rig.controller().model()));
        EXPECT_EQ(read_block1(working_block), c.result);
        if (c.result == 1) {
            EXPECT_EQ(block1_layout_size(block1_layout(type_qs, working_block.block_revision)),
                      c.size);
        } else {
            // A refused layout leaves the block without its valid bit, and the write then declines
            // it.
            EXPECT_EQ(working_block.state, 0);
            EXPECT_EQ(write_block1(working_block), 0);
        }
        // Whatever was skipped is gone: the next exchange works.
        send_command("Z", 1);
        EXPECT_EQ(receive_status(), '0');
    }
}

TEST_F(TransportTest, RefusedReadBlocksWritesUntilAGoodRead) {
    LinkRig rig;
    reply_timeout = 12;
    use_type(type_qs3);
    rig.reply("\x01"
              "1\r");
    // The single code '1' is a refusal: the read returns 0, yet the code is still stored where a
    // revision letter would go.
    EXPECT_EQ(read_block1(working_block), 0);
    EXPECT_EQ(working_block.block_revision, '1');
    // Lets the link run for a tick before counting, so that bytes still under way are included in
    // both totals.
    rig.run_ticks(1);
    const size_t sent = rig.received().size();
    EXPECT_EQ(write_block1(working_block), 0);
    EXPECT_EQ(write_block1(working_block), 0);
    rig.run_ticks(1);
    EXPECT_EQ(rig.received().size(), sent); // "SP1" never went out

    // A good read takes three frames: the revision letter, the data line of 26 bytes, and a
    // closing status code.
    rig.reply("\x01"
              "A\r\x01"
              "0102030405060708090A0B0C0D0E0F101112131415161718191A\r" +
              ok);
    EXPECT_EQ(read_block1(working_block), 1);
    rig.reply(ok);
    rig.reply(ok);
    EXPECT_EQ(write_block1(working_block), 1);
}

TEST_F(TransportTest, BadDataRepliesFailTheRead) {
    struct Case {
        const char* name;
        std::string reply;
        int result;
    };
    const std::string good = "0102030405060708090A0B0C0D0E0F101112131415161718191A";
    const std::string letter = "\x01"
                               "A\r";
    // Every broken reply gives -1, wherever it breaks off. Cutting `good` to 50 digits leaves 25
    // of the 26 bytes, and hex digits count only in upper case.
    const Case cases[] = {
        {"good", letter + "\x01" + good + "\r" + ok, 1},
        {"no reply code", "", -1},
        {"one byte short", letter + "\x01" + good.substr(0, 50) + "\r" + ok, -1},
        {"lower-case digit", letter + "\x01" + "0a" + good.substr(2) + "\r" + ok, -1},
        {"no closing code", letter + "\x01" + good + "\r", -1},
        {"no data line", letter, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        reply_timeout = 12;
        use_type(type_qs3);
        std::memset(working_block.data, 0xEE, sizeof working_block.data);
        // Starts as valid and changed, so a failed read has to clear both bits, not just leave
        // them unset.
        working_block.state = block_valid | block_changed;
        rig.reply(c.reply);
        EXPECT_EQ(read_block1(working_block), c.result);
        if (c.result == 1) {
            EXPECT_EQ(working_block.state, block_valid);
            EXPECT_EQ(working_block.data[0], 0x02); // word 0x0102, high first
            EXPECT_EQ(working_block.data[1], 0x01);
            // The last pair on the wire, "1A", lands in the last byte: the swap seen in word 0
            // does not apply at this place.
            EXPECT_EQ(working_block.data[25], 0x1A);
        } else {
            EXPECT_EQ(working_block.state, 0);
            // A read that failed, even with the whole data line in, leaves
            // no stale mix behind.
            EXPECT_EQ(image(working_block, block1_bytes), std::vector<uint8_t>(block1_bytes, 0xEE));
        }
    }
}

TEST_F(TransportTest, UnacknowledgedWriteFailsAfterAboutTwoSeconds) {
    LinkRig rig;
    reply_timeout = 12;
    use_type(type_qs3);
    working_block.block_revision = 'A';
    rig.reply(ok); // "SP1" accepted, the data line never acknowledged
    const uint64_t start = rig.now_us();
    EXPECT_EQ(write_block1(working_block), 0);
    const uint64_t elapsed = rig.now_us() - start;
    // The expected wait is 36 ticks of about 54.9 ms, close to 1.98 s, with one tick of slack on
    // either side.
    EXPECT_GE(elapsed, test::ticks_us(35));
    EXPECT_LE(elapsed, test::ticks_us(37));
    EXPECT_EQ(working_block.state, 0);
}

TEST_F(TransportTest, WriteWaitsPastOtherCodesForTheAcknowledgement) {
    LinkRig rig;
    reply_timeout = 12;
    use_type(type_qs3);
    working_block.block_revision = 'A';
    rig.reply(ok);
    // Answers the data line with 'B' first. The write must pass over it and succeed on the '0'
    // behind it.
    rig.reply("\x01"
              "B\r\x01"
              "0\r");
    EXPECT_EQ(write_block1(working_block), 1);
}

TEST_F(TransportTest, CoefficientBlocksRoundTrip) {
    SimRig rig("model=QS3,seed=7");
    for (int number : {2, 4}) {
        SCOPED_TRACE(number);
        const size_t length = number == 2 ? 50 : 60;
        // Larger than either block, so the byte just past the 50 or 60 read can reveal an overrun.
        std::array<uint8_t, 64> bytes;
        bytes.fill(0xEE);
        ASSERT_EQ(read_block(number, bytes.data()), 1);
        const uint8_t* held =
            number == 2 ? rig.controller().block2().data() : rig.controller().block4().data();
        EXPECT_TRUE(std::equal(held, held + length, bytes.begin()));
        EXPECT_EQ(bytes[length], 0xEE);

        // A pattern without repeats, as the largest value is 59 * 3 + 1 = 178, so a shifted or
        // swapped byte cannot go unnoticed.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(i * 3 + 1);
        ASSERT_EQ(write_block(number, bytes.data()), 1);
        const uint8_t* now =
            number == 2 ? rig.controller().block2().data() : rig.controller().block4().data();
        EXPECT_TRUE(std::equal(now, now + length, bytes.begin()));
    }
    EXPECT_EQ(rig.commands(), (std::vector<std::string>{"GP2", "SP2", "GP4", "SP4"}));
}

TEST_F(TransportTest, CoefficientBlockRefusals) {
    SimRig rig("model=K0");
    uint8_t bytes[64] = {};
    EXPECT_EQ(read_block(2, bytes), -2);
    EXPECT_EQ(read_block(3, bytes), 0);
    EXPECT_EQ(write_block(4, bytes), 0);
    EXPECT_EQ(write_block(1, bytes), 0);
    // Numbers 3 and 1 fail before anything is sent, while "SP4" does go out and is turned down by
    // the controller.
    EXPECT_EQ(rig.commands(), (std::vector<std::string>{"GP2", "SP4"}));
}

TEST_F(TransportTest, CoefficientWriteWithoutGoAheadSendsOnlyTheCr) {
    LinkRig rig;
    reply_timeout = 12;
    uint8_t bytes[64] = {};
    rig.reply("\x01"
              "1\r");
    EXPECT_EQ(write_block(2, bytes), 0);
    // The first CR ends the command; the second goes out alone in place of the data line.
    EXPECT_EQ(rig.received(), "\x01SP2\r\r");
}

TEST_F(TransportTest, ShortCoefficientReplyFails) {
    LinkRig rig;
    reply_timeout = 12;
    uint8_t bytes[64] = {};
    // 98 digits make 49 bytes, one fewer than block 2 needs.
    rig.reply("\x01"
              "A\r\x01" +
              std::string(98, '1') + "\r" + ok);
    EXPECT_EQ(read_block(2, bytes), -1);
}

TEST_F(TransportTest, CoefficientReadWithoutClosingCodeLeavesTheBytes) {
    LinkRig rig;
    reply_timeout = 12;
    std::array<uint8_t, 64> bytes;
    bytes.fill(0xEE);
    // All 50 bytes arrive, but no status code follows. The caller's buffer may be filled only once
    // that code is in.
    rig.reply("\x01"
              "A\r\x01" +
              std::string(100, '1') + "\r");
    EXPECT_EQ(read_block(2, bytes.data()), -1);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xEE; }));
}

} // namespace
