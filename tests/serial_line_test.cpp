// The bit-level line: frames sent at one rate and format and sampled at
// another come out as they would on a wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/serial_line.h"
#include "tests/support/device_rig.h"
#include "tests/support/scripted_peer.h"

namespace {

using pc::LineSettings;
using pc::Parity;

// What the UART side of the line decodes.
struct Recorder final : pc::LinePeer {
    std::vector<pc::LineByte> bytes;
    void receive(const pc::LineByte& b) override { bytes.push_back(b); }
};

// A line with a recorder on its UART side and a 9600 8N1 device on the other.
struct Rig : test::DeviceRig {
    Rig() : DeviceRig(1000) { line.attach(pc::LineSide::uart, &uart); }
    pc::SerialLine line{scheduler, clock()};
    Recorder uart;
    pc::ScriptedPeer device{line, clock(), LineSettings::from_baud(9600)};
};

TEST(SerialLine, EqualSettingsPassEveryByteExactly) {
    Rig r;
    r.line.set_settings(pc::LineSide::uart, LineSettings::from_divisor(12, 8, Parity::none, 1));
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i));
    uint64_t end = r.device.send(all);
    r.run_all();
    ASSERT_EQ(r.uart.bytes.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(r.uart.bytes[i].value, i);
        EXPECT_FALSE(r.uart.bytes[i].any_error()) << i;
    }
    // 256 frames of 10 bits at 9600 baud, back to back.
    EXPECT_NEAR(double(end - 1000), 256 * 10 * 1e6 / 9600, 2.0);
}

TEST(SerialLine, FormatMismatchAsOnAWire) {
    struct Case {
        const char* name;
        LineSettings sender, receiver;
        uint8_t sent;
        uint8_t value;
        bool parity_error, framing_error;
    };
    const LineSettings n81 = LineSettings::from_baud(9600);
    const LineSettings e71 = LineSettings::from_baud(9600, 7, Parity::even);
    const LineSettings o71 = LineSettings::from_baud(9600, 7, Parity::odd);
    const LineSettings n82 = LineSettings::from_baud(9600, 8, Parity::none, 2);
    const LineSettings n72 = LineSettings::from_baud(9600, 7, Parity::none, 2);
    const LineSettings e81 = LineSettings::from_baud(9600, 8, Parity::even);
    const Case cases[] = {
        // The parity bit of 7E1 lands in bit 7 of an 8N1 receiver.
        {"7E1 as 8N1, parity 0", e71, n81, 'A', 'A', false, false},
        {"7E1 as 8N1, parity 1", e71, n81, 'C', 0xC3, false, false},
        // And bit 7 of 8N1 is taken for 7E1's parity bit.
        {"8N1 as 7E1, bit 7 fits", n81, e71, 0xC3, 0x43, false, false},
        {"8N1 as 7E1, bit 7 wrong", n81, e71, 0x43, 0x43, true, false},
        {"7E1 as 7O1", e71, o71, 'A', 'A', true, false},
        {"8N2 as 8N1", n82, n81, 0x5A, 0x5A, false, false},
        // A 7-bit frame's first stop bit is where 8N1 wants bit 7.
        {"7N2 as 8N1", n72, n81, 0x41, 0xC1, false, false},
        // 8E1 is one bit longer: the parity bit is taken for 8N1's stop bit.
        {"8E1 as 8N1, parity 0", e81, n81, 0x03, 0x03, false, true},
        // and the sender's stop bit is taken for 8E1's parity bit.
        {"8N1 as 8E1, parity 1 fits", n81, e81, 0x01, 0x01, false, false},
        {"8N1 as 8E1, parity 0 wanted", n81, e81, 0x03, 0x03, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.device.set_settings(c.sender);
        r.line.set_settings(pc::LineSide::uart, c.receiver);
        r.device.send_byte(c.sent);
        r.run_all();
        ASSERT_EQ(r.uart.bytes.size(), 1u);
        EXPECT_EQ(r.uart.bytes[0].value, c.value);
        EXPECT_EQ(r.uart.bytes[0].parity_error, c.parity_error);
        EXPECT_EQ(r.uart.bytes[0].framing_error, c.framing_error);
    }
}

TEST(SerialLine, WrongRateGivesGarbageAndFramingErrors) {
    struct Case {
        const char* name;
        uint32_t sender_baud, receiver_baud;
    } cases[] = {{"19200 into 9600", 19200, 9600},
                 {"2400 into 9600", 2400, 9600},
                 {"9600 into 1200", 9600, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.device.set_settings(LineSettings::from_baud(c.sender_baud));
        r.line.set_settings(pc::LineSide::uart, LineSettings::from_baud(c.receiver_baud));
        std::string sent = "\x01Z\r";
        sent += std::string(4, '\0') + "\x01Z\r";
        r.device.send(sent);
        r.run_all();
        std::string got;
        int framing = 0;
        for (const pc::LineByte& b : r.uart.bytes) {
            got.push_back(char(b.value));
            framing += b.framing_error || b.break_condition;
        }
        EXPECT_NE(got, sent);
        EXPECT_GT(framing, 0);
    }
}

TEST(SerialLine, FaultsAndBreakReachTheReceiver) {
    Rig r;
    r.line.set_settings(pc::LineSide::uart, LineSettings::from_baud(9600, 7, Parity::even));
    r.device.set_settings(LineSettings::from_baud(9600, 7, Parity::even));
    pc::FrameFaults parity, stop;
    parity.wrong_parity = true;
    stop.stop_low = true;
    r.device.send_byte('a', parity);
    r.device.send_byte('b', stop);
    r.run_all();
    // A break: the device holds its line low for several frame times.
    r.now += 1000;
    r.line.set_break(pc::LineSide::endpoint, true);
    r.now += 5000;
    r.line.set_break(pc::LineSide::endpoint, false);
    r.now += 1000; // the line is back at mark for a while
    r.device.send_byte('c');
    r.run_all();
    ASSERT_EQ(r.uart.bytes.size(), 4u);
    EXPECT_TRUE(r.uart.bytes[0].parity_error);
    EXPECT_EQ(r.uart.bytes[0].value, 'a');
    EXPECT_TRUE(r.uart.bytes[1].framing_error);
    EXPECT_TRUE(r.uart.bytes[2].break_condition);
    EXPECT_EQ(r.uart.bytes[2].value, 0);
    EXPECT_EQ(r.uart.bytes[3].value, 'c'); // one break, then clean bytes again
    EXPECT_FALSE(r.uart.bytes[3].any_error());
}

} // namespace
