// Touch report decoding from channel 0: the packets of every format, sync
// bytes in the middle of a packet, no-report packets, the 55-tick wait and
// keys.
#include "link/touch_report.h"

#include <string>

#include <gtest/gtest.h>

#include "link/commands.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_state.h"

namespace {

using test::LinkRig;

constexpr uint16_t untouched = 0xAAAA;

class TouchReportTest : public testing::Test {
  protected:
    void SetUp() override {
        test::fresh_program_state();
        rig_ = std::make_unique<LinkRig>();
    }
    // Sends `bytes` and decodes one report in `format`.
    int decode(uint8_t format, const std::string& bytes) {
        output_format = format;
        x_ = y_ = touching_ = untouched;
        rig_->peer().send(bytes);
        return read_touch_report(&x_, &y_, &touching_);
    }
    std::unique_ptr<LinkRig> rig_;
    uint16_t x_ = 0, y_ = 0, touching_ = 0;
};

TEST_F(TouchReportTest, PacketsOfEveryFormat) {
    struct Case {
        const char* name;
        uint8_t format;
        std::string bytes;
        int result;
        uint16_t x, y, touching;
    };
    const Case cases[] = {
        {"tablet", 0, std::string("\xC0\x08\x40\x00\x20", 5), 1, 1025, 512, 1},
        {"tablet lift-off", 0, std::string("\x80\x08\x40\x00\x20", 5), 1, 1025, 512, 0},
        {"raw, bit 10 set", 8, std::string("\xC0\x78\x7F\x00\x20", 5), 1, 0xFFFF, 512, 1},
        {"raw, positive", 8, std::string("\x80\x00\x20\x08\x00", 5), 1, 512, 1, 0},
        {"decimal", 1,
         "\x19"
         "999,000\r",
         1, 2046, 0, 1},
        {"decimal middle", 1,
         "\x1C"
         "500,500\r",
         1, 1024, 1024, 1},
        {"decimal lift-off", 1,
         "\x18"
         "500,001\r",
         1, 1024, 2, 0},
        {"hex", 2,
         "\x19"
         "3FF,001\r",
         1, 2046, 2, 1},
        // Binary data bytes carry 0x40 above their five bits: a byte below
        // 0x20 would be a sync byte.
        {"binary", 4, "\x1C\x5F\x5F\x40\x41", 1, 2046, 2, 1},
        // No report, but its coordinates are stored all the same.
        {"decimal no report", 1,
         "\x17"
         "010,020\r",
         0, 20, 40, untouched},
        {"hex no report", 2,
         "\x17"
         "010,020\r",
         0, 32, 64, untouched},
        {"binary no report", 4, "\x17\x40\x41\x40\x42", 0, 2, 4, untouched},
        // A sync byte in the middle starts the packet again.
        {"tablet restarted", 0, std::string("\xC0\x08\xC0\x10\x01\x08\x02", 7), 1, 18, 33, 1},
        {"binary restarted", 4, "\x19\x41\x1C\x40\x41\x40\x42", 1, 2, 4, 1},
        // What comes before the first sync byte is dropped.
        {"hex after noise", 2,
         "12\x19"
         "001,002\r",
         1, 2, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.format, c.bytes), c.result);
        EXPECT_EQ(x_, c.x);
        EXPECT_EQ(y_, c.y);
        EXPECT_EQ(touching_, c.touching);
    }
}

TEST_F(TouchReportTest, FormatsWithoutPacketsReturnAtOnce) {
    for (uint8_t format : {uint8_t{3}, report_calibrated_raw, uint8_t{0x13}}) {
        SCOPED_TRACE(int{format});
        const uint64_t start = rig_->now_us();
        EXPECT_EQ(decode(format, ""), 0);
        EXPECT_LT(rig_->now_us() - start, test::ticks_us(1));
        EXPECT_EQ(x_, untouched);
    }
    // The mode nibble does not count.
    EXPECT_EQ(decode(0x10, std::string("\xC0\x08\x40\x00\x20", 5)), 1);
}

TEST_F(TouchReportTest, SilenceEndsTheWaitAfter55TicksAndAKeyAtOnce) {
    output_format = 0;
    uint64_t start = rig_->now_us();
    EXPECT_EQ(read_touch_report(&x_, &y_, &touching_), 0);
    const uint64_t waited = rig_->now_us() - start;
    EXPECT_GE(waited, test::ticks_us(54));
    EXPECT_LE(waited, test::ticks_us(56));

    // The wait is counted per byte: a packet that comes slowly is still
    // taken.
    rig_->peer().send("\xC0\x08");
    rig_->run_ticks(40);
    rig_->peer().send(std::string("\x40\x00\x20", 3));
    EXPECT_EQ(read_touch_report(&x_, &y_, &touching_), 1);

    // A key while nothing comes: no report, and the key stays.
    rig_->machine().push_key(0x1071); // q
    start = rig_->now_us();
    EXPECT_EQ(wait_touch_report(&x_, &y_, &touching_), 0);
    EXPECT_LT(rig_->now_us() - start, test::ticks_us(2));
    EXPECT_EQ(rig_->machine().keys_buffered(), 1u);
}

TEST_F(TouchReportTest, WaitGoesOnThroughSilenceUntilAReport) {
    output_format = 0;
    // Nothing for two of the decoder's waits, then a report.
    rig_->machine().scheduler().schedule_at(rig_->now_us() + test::ticks_us(130),
                                            [this] { rig_->peer().send("\xC0\x10\x01\x08\x02"); });
    EXPECT_EQ(wait_touch_report(&x_, &y_, &touching_), 1);
    EXPECT_EQ(x_, 18);
    EXPECT_EQ(y_, 33);
}

} // namespace
