// The configuration text of the simulated controllers (ORVICAL_SIM).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/config.h"

namespace {

using sim::ControllerConfig;
using sim::Model;

// A semicolon separates controllers and a comma separates the settings of one. A port name expands
// to base address, IRQ and number, so COM2 becomes 0x2F8, 3 and 2, and PS2 becomes 0x60, 12 and 0.
// Firmware is held in hundredths: 2.10 is 210.
TEST(SimConfig, ParsesControllersAndTheirSettings) {
    std::vector<ControllerConfig> out;
    std::string error;
    ASSERT_TRUE(sim::parse_config(
        "model=QS3,port=COM2,baud=9600,format=8N1,firmware=2.10,seed=1;model=ZR-B,port=PS2", out,
        error))
        << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].model, Model::qs3);
    EXPECT_EQ(out[0].port, (sim::PortPlace{sim::PortKind::com, 0x2F8, 3, 2}));
    EXPECT_EQ(out[0].firmware, 210);
    EXPECT_EQ(out[1].model, Model::zrb);
    EXPECT_EQ(out[1].port, (sim::PortPlace{sim::PortKind::ps2, 0x60, 12, 0}));

    struct Case {
        const char* text;
        sim::PortPlace port;
        uint32_t baud;
        const char* format;
    };
    // A bare base that belongs to a COM port still gets that port's number, and its IRQ too unless
    // irq= overrides it: 3E8h gives IRQ 5 and number 3. A base outside those ports is custom with
    // number 0. Both orders of a format read alike, E71 as 7E1, and a trailing semicolon adds no
    // second controller.
    const Case cases[] = {
        {"", {}, 9600, "8N1"},
        {"  model = qs3v , port = com8 ", {sim::PortKind::com, 0x3F0, 15, 8}, 9600, "8N1"},
        {"base=2E8:irq=5", {sim::PortKind::com, 0x2E8, 5, 4}, 9600, "8N1"},
        {"port=0x2A0,irq=10,baud=19200,format=E71",
         {sim::PortKind::custom, 0x2A0, 10, 0},
         19200,
         "7E1"},
        {"port=3E8h,format=8o1,baud=1200", {sim::PortKind::com, 0x3E8, 5, 3}, 1200, "8O1"},
        {"format=7n2;", {}, 9600, "7N2"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.text);
        ASSERT_TRUE(sim::parse_config(tc.text, out, error)) << error;
        // Empty text succeeds with no controllers. As this is the first case, out still holds the
        // two controllers parsed above, so the check also shows that a parse drops old contents.
        if (std::string(tc.text).empty()) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].port, tc.port);
        EXPECT_EQ(out[0].line.baud, tc.baud);
        EXPECT_EQ(sim::format_name(out[0].line), tc.format);
    }
}

TEST(SimConfig, ErrorsNameTheControllerAndTheProblem) {
    struct Case {
        const char* text;
        const char* message_part;
    };
    // Each expected text is only a part of the message, and controllers count from 1. Some rows
    // differ by one detail: 2A0 is no COM port, so it needs an irq, and COM1 with base 3F8 is
    // refused although both name the same port. A touch time of 60001 is read and found out of
    // range, while 99999999999 is reported as a malformed touch.
    const Case cases[] = {
        {"model=QS9", "controller 1: model=QS9: is not a known model"},
        {"model=QS3;colour=red", "controller 2: unknown key 'colour'"},
        {"model", "'model' is not key=value"},
        {"model=", "model has no value"},
        {"baud=9601", "baud=9601: must be 1200, 2400"},
        {"baud=99999999999999999999", "baud="},
        {"format=7N1", "format=7N1: must be one of"},
        {"format=8E2", "format=8E2: must be one of"},
        {"format=O82", "format=O82: must be one of"},
        {"port=COM9", "port=COM9: must be COM1 to COM8"},
        {"port=2A0", "base 2A0 needs an irq"},
        {"port=2A1,irq=5", "multiple of 8"},
        {"base=COM1", "base=COM1: must be a hexadecimal base address"},
        {"port=COM1,base=3F8", "repeats the port"},
        {"irq=1", "irq=1: must be 2 to 15"},
        {"port=PS2,irq=4", "mouse port uses IRQ 12"},
        {"firmware=0.5", "must be 1.00 or later"},
        {"firmware=2.15A", "one decimal only"},
        {"firmware=2.1.3", "must be a version"},
        {"block=AB", "must be one letter"},
        {"selftest=4", "two hexadecimal digits"},
        {"seed=-1", "seed=-1: must be a decimal number"},
        {"port=COM2;model=QS,port=COM2", "controller 2: QS on COM2 at 9600 8N1 shares its port"},
        {"touch=100", "touch=100: each touch is X/Y"},
        {"touch=1/2/3/4/5", "each touch is X/Y"},
        {"touch=1/2+", "each touch is X/Y"},
        {"touch=1//3", "each touch is X/Y"},
        {"touch=-1/2", "each touch is X/Y"},
        {"touch=2048/0", "coordinates run from 0 to 2047"},
        {"touch=0/2048", "coordinates run from 0 to 2047"},
        {"touch=1/1/0", "1 to 1000 samples"},
        {"touch=1/1/1001", "1 to 1000 samples"},
        {"touch=1/1/1/60001", "0 to 60000 ms"},
        {"touch=1/1/1/99999999999", "each touch is X/Y"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.text);
        // The list starts with three entries, so it can only end up empty if the failing parse
        // clears it.
        std::vector<ControllerConfig> out(3);
        std::string error;
        EXPECT_FALSE(sim::parse_config(tc.text, out, error));
        EXPECT_NE(error.find(tc.message_part), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }
}

TEST(SimConfig, TouchScripts) {
    using sim::TouchPoint;
    struct Case {
        const char* text;
        std::vector<TouchPoint> touches;
    };
    // A touch is X/Y, then optionally samples and milliseconds, which default to 10 and 500. The
    // defaults apply to each touch afresh and are not carried over from the one before: after
    // 10/20/3/0, the touch 30/40 gets 10 and 500, not 3 and 0.
    const Case cases[] = {
        {"model=QS3", {}},
        {"touch=1024/512", {{1024, 512, 10, 500}}},
        {"touch = 0/2047/1", {{0, 2047, 1, 500}}},
        {"touch=2047/0/1000/60000", {{2047, 0, 1000, 60000}}},
        {"touch=10/20/3/0+30/40+50/60/7", {{10, 20, 3, 0}, {30, 40, 10, 500}, {50, 60, 7, 500}}},
        // The other keys' separators around it.
        {"model=PX7:touch=5/6/2,baud=2400", {{5, 6, 2, 500}}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.text);
        std::vector<ControllerConfig> out;
        std::string error;
        ASSERT_TRUE(sim::parse_config(tc.text, out, error)) << error;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].touches, tc.touches);
    }
    // Two controllers, each its own script.
    std::vector<ControllerConfig> out;
    std::string error;
    ASSERT_TRUE(sim::parse_config("touch=1/2;port=COM2,touch=3/4/5", out, error)) << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].touches, (std::vector<TouchPoint>{{1, 2, 10, 500}}));
    EXPECT_EQ(out[1].touches, (std::vector<TouchPoint>{{3, 4, 5, 500}}));
    // A script has at most 64 touches.
    std::string many = "touch=1/1";
    // The text already holds one touch, so counting from 1 adds 63 and reaches exactly 64. The two
    // parses below then stand on either side of the limit, 64 accepted and 65 refused.
    for (int i = 1; i < 64; ++i)
        many += "+1/1";
    EXPECT_TRUE(sim::parse_config(many, out, error)) << error;
    EXPECT_FALSE(sim::parse_config(many + "+1/1", out, error));
    EXPECT_NE(error.find("at most 64 touches"), std::string::npos) << error;
}

} // namespace
