// The simulated controller's raw output: the frames, their noise at each
// operating frequency, XOFF and XON, the register dialogue and the ZR-B
// family's frequency commands.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/controller.h"
#include "sim/raw_output.h"
#include "tests/support/sim_wire.h"

namespace {

using test::Wire;

// Frames as they come: each starts at a byte with bit 7 set.
std::vector<std::vector<uint8_t>> split_frames(const std::vector<Wire::Char>& chars) {
    std::vector<std::vector<uint8_t>> frames;
    for (const Wire::Char& c : chars) {
        if (c.byte & 0x80) frames.emplace_back();
        if (!frames.empty()) frames.back().push_back(c.byte);
    }
    return frames;
}

// The four readings of a QS-family frame.
std::vector<int> qs_readings(const std::vector<uint8_t>& f) {
    return {f[3] | (f[1] & 0x70) << 3, f[4] | (f[1] & 0x07) << 7, f[5] | (f[2] & 0x70) << 3,
            f[6] | (f[2] & 0x07) << 7};
}

// Mean distance of channel 0's readings from their average over `count`
// whole frames of a QS-family stream.
double qs_spread(Wire& w, int count) {
    auto frames = split_frames(w.take(size_t(count + 1) * sim::qs_frame_bytes));
    std::vector<int> values;
    for (const auto& f : frames)
        if (f.size() == sim::qs_frame_bytes) values.push_back(qs_readings(f)[0]);
    double mean = 0, spread = 0;
    for (int v : values)
        mean += v;
    mean /= double(values.size());
    for (int v : values)
        spread += std::abs(v - mean);
    return spread / double(values.size());
}

TEST(SimRaw, FrameStreamRunsBackToBackUntilReset) {
    Wire w("model=QS3,baud=9600");
    w.send("FR");
    auto chars = w.take(3 + 70);
    ASSERT_EQ(chars.size(), 73u);
    EXPECT_EQ(chars[0].byte, sim::soh);
    EXPECT_EQ(chars[1].byte, '0');
    EXPECT_EQ(chars[2].byte, sim::cr);
    const uint64_t char_us = w.c.char_us(w.now);
    for (size_t i = 3; i < chars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((chars[i].byte & 0x80) != 0, (i - 3) % 7 == 0);
        if (i > 3) {
            EXPECT_EQ(chars[i].at_us - chars[i - 1].at_us, char_us) << "a gap in the stream";
        }
    }
    // Frames in the resting state: status 0, readings near their rest.
    for (const auto& f : split_frames(chars)) {
        ASSERT_EQ(f.size(), 7u);
        EXPECT_EQ(f[0], 0x80);
        auto r = qs_readings(f);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(r[c], sim::qs_rest[c], 20);
    }
    // A reset ends the stream: its answer, and then silence.
    EXPECT_EQ(w.ask("R"), std::vector<std::string>{"0"});
    EXPECT_FALSE(w.c.raw_output());
    EXPECT_EQ(Wire("model=OV620").ask_one("FR"), "1");
}

TEST(SimRaw, FrameLengthsOfEveryKind) {
    struct Case {
        const char* config;
        size_t length;
        uint8_t first_bits; // of byte 0, beyond bit 7
    } cases[] = {
        {"model=QS3", 7, 0x00},
        {"model=QS3,frames=long", 32, 0x40},
        {"model=QS3,frames=long12", 12, 0x40},
        {"model=PX7,frames=long12", 32, 0x40}, // no 'R' variant of the PX7
        {"model=ZR-B", 41, 0x00},
        {"model=ZR-B PX8", 41, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Wire w(c.config);
        w.send("FR");
        auto frames = split_frames(w.take(3 + 4 * c.length));
        ASSERT_GE(frames.size(), 3u);
        frames.pop_back();
        for (const auto& f : frames) {
            EXPECT_EQ(f.size(), c.length);
            EXPECT_EQ(f[0] & 0x7F, c.first_bits);
        }
    }
    // The variant with 12-byte frames says so in its unit type.
    EXPECT_EQ(Wire("model=QS3,frames=long12").ask_one("UT"), "QMR30040");
    EXPECT_EQ(Wire("model=QS3").ask_one("UT"), "QM300040");
}

TEST(SimRaw, ZrbFrameReadingsAreVectorLengths) {
    Wire w("model=ZR-B,noise=40/0");
    w.send("FR");
    auto frames = split_frames(w.take(3 + 2 * 41));
    ASSERT_GE(frames.size(), 1u);
    const auto& f = frames[0];
    ASSERT_EQ(f.size(), 41u);
    auto value = [&](int k) {
        return int32_t(uint32_t(f[5 * k + 5]) | uint32_t(f[5 * k + 4]) << 4 |
                       uint32_t(f[5 * k + 3]) << 11 | uint32_t(f[5 * k + 2]) << 18 |
                       uint32_t(f[5 * k + 1]) << 25);
    };
    // The pairs belong to channels 1, 2, 0 and 3; some values are negative.
    const int channel_of_pair[4] = {1, 2, 0, 3};
    bool negative = false;
    for (int p = 0; p < 4; ++p) {
        const double a = value(2 * p), b = value(2 * p + 1);
        negative = negative || b < 0;
        EXPECT_NEAR(std::sqrt(a * a + b * b), sim::zrb_rest[channel_of_pair[p]], 1.0) << p;
    }
    EXPECT_TRUE(negative);
}

TEST(SimRaw, XoffHoldsTheStreamAndRepliesStillPass) {
    Wire w("model=QS3");
    w.send("FR");
    w.take(3 + 10);
    w.send_raw("\x13");
    // What was on the wire ends; nothing more of the stream follows.
    auto before = w.take(100);
    EXPECT_LE(before.size(), 1u);
    EXPECT_EQ(w.ask("Z"), std::vector<std::string>{"0"});
    w.send_raw("\x11");
    auto after = w.take(30);
    EXPECT_EQ(after.size(), 30u) << "XON lets the stream go on";
    // The frame cut by XOFF goes on where it stopped: 13 + 1 bytes went,
    // so the next start comes after the 7 - 14 % 7 bytes of its rest.
    size_t first_start = 0;
    while (first_start < after.size() && !(after[first_start].byte & 0x80))
        ++first_start;
    EXPECT_EQ(first_start, (7 - (10 + before.size()) % 7) % 7);

    // On the mouse port too, XOFF during the stream holds only the frames.
    Wire m("model=QS3,port=PS2");
    m.send_raw("\x11");
    m.send("FR");
    m.take(20);
    m.send_raw("\x13");
    m.take(100);
    EXPECT_EQ(m.ask("Z"), std::vector<std::string>{"0"});
}

TEST(SimRaw, NoiseFollowsTheOperatingFrequency) {
    // The QS3 runs at 38.7 kHz (codes 13 and 10) and is quiet at 41.9 kHz
    // (12 and 10).
    Wire w("model=QS3");
    EXPECT_EQ(w.c.running_frequency().code, 13);
    w.send("FR");
    w.take(3);
    const double running = qs_spread(w, 200);
    EXPECT_GT(running, 1.8);
    EXPECT_LT(running, 7.0);

    // Register 0x01 moves it until the next reset.
    w.send("QW");
    w.take(100);
    w.send_raw("01\r");
    w.take(100);
    w.send_raw("0C\r");
    w.take(100);
    EXPECT_EQ(w.c.running_frequency().code, 12);
    EXPECT_LT(qs_spread(w, 200), 0.9);
    EXPECT_EQ(w.ask("R"), std::vector<std::string>{"0"});
    EXPECT_EQ(w.c.running_frequency().code, 13);

    // Block 1 sets it for good.
    std::string data = w.read_block("GP1", "A");
    data.replace(22, 2, "0C");
    EXPECT_EQ(w.write_block("SP1", data), "0");
    EXPECT_EQ(w.c.running_frequency().code, 12);
    EXPECT_EQ(w.c.running_frequency().code2, 10);
}

TEST(SimRaw, NoiseLevelsFromTheConfigurationOrTheSeed) {
    using sim::noise_level;
    sim::ControllerConfig qs3 = test::config_of("model=QS3");
    EXPECT_EQ(noise_level(qs3, {12, 10}), sim::quiet_noise_level);
    EXPECT_NE(noise_level(qs3, {12, 9}), sim::quiet_noise_level);
    for (int code = 10; code < 17; ++code) {
        const float level = noise_level(qs3, {uint8_t(code), 9});
        EXPECT_GE(level, 2.0f);
        EXPECT_LE(level, 6.0f);
    }
    // The seed makes the levels.
    sim::ControllerConfig other = test::config_of("model=QS3,seed=2");
    int differ = 0;
    for (int code = 10; code < 17; ++code)
        differ += noise_level(qs3, {uint8_t(code), 9}) != noise_level(other, {uint8_t(code), 9});
    EXPECT_GT(differ, 3);
    // Listed levels, with and without the second code; nothing is quiet
    // by default then.
    sim::ControllerConfig listed = test::config_of("model=QS3,noise=13/10/7.25+15/0.125");
    EXPECT_EQ(noise_level(listed, {13, 10}), 7.25f);
    EXPECT_NE(noise_level(listed, {13, 9}), 7.25f);
    EXPECT_EQ(noise_level(listed, {15, 11}), 0.125f);
    EXPECT_NE(noise_level(listed, {12, 10}), sim::quiet_noise_level);

    // Level 0: readings that never change.
    Wire w("model=QS3,noise=13/0");
    w.send("FR");
    w.take(3);
    EXPECT_EQ(qs_spread(w, 50), 0.0);
}

TEST(SimRaw, BadFramesOnDemand) {
    Wire w("model=QS3,badframes=3");
    w.send("FR");
    auto frames = split_frames(w.take(3 + 9 * 7));
    ASSERT_EQ(frames.size(), 9u);
    std::string statuses;
    for (const auto& f : frames)
        statuses += char('0' + (f[0] & 0x0F));
    EXPECT_EQ(statuses, "001001001");
    // Counted from each "FR".
    w.send("R");
    w.take(100);
    w.send("FR");
    frames = split_frames(w.take(3 + 3 * 7));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2][0] & 0x0F, 1);
    EXPECT_EQ(frames[1][0] & 0x0F, 0);
}

TEST(SimRaw, RegisterDialogue) {
    auto text = [](const std::vector<Wire::Char>& chars) {
        std::string s;
        for (const auto& c : chars)
            s += char(c.byte);
        return s;
    };
    Wire w("model=QS3");
    w.send("QW");
    EXPECT_EQ(text(w.drain()), "Register= ");
    w.send_raw("0D\r");
    EXPECT_EQ(text(w.drain()), "Value= ");
    w.send_raw("0B\r");
    EXPECT_EQ(text(w.drain()), "\r\x01"
                               "0\r");
    EXPECT_EQ(w.c.running_frequency().code2, 11);
    // A value that is no pair of hexadecimal digits is refused.
    w.send("QW");
    w.drain();
    w.send_raw("01\r");
    w.drain();
    w.send_raw("1\r");
    EXPECT_EQ(w.frames(), std::vector<std::string>{"1"});
    EXPECT_EQ(w.c.running_frequency().code, 13);
    // Only the units that have the registers answer.
    EXPECT_EQ(Wire("model=QS").ask_one("QW"), "1");
}

TEST(SimRaw, FrequencyCommandsOfTheZrbFamily) {
    Wire z("model=ZR-B,fq=30");
    EXPECT_EQ(z.ask_one("FQF00"), "1E");
    EXPECT_EQ(z.ask_one("FQF20"), "0");
    EXPECT_EQ(z.ask_one("FQF00"), "20");
    EXPECT_EQ(z.c.running_frequency().code, 0x20);
    EXPECT_EQ(z.ask_one("FQP00"), "1") << "no pen on the ZR-B";
    EXPECT_EQ(z.ask_one("FQFG0"), "1");

    Wire p("model=ZR-B PX8");
    EXPECT_EQ(p.ask_one("FQP00"), "C0");
    EXPECT_EQ(p.ask_one("FQF00"), "28");
    EXPECT_EQ(p.ask_one("FQPA0"), "0");
    EXPECT_EQ(p.c.running_frequency().code, 40) << "the finger frequency while finger only";
    EXPECT_EQ(p.ask_one("PO"), "0");
    EXPECT_EQ(p.c.running_frequency().code, 0xA0);

    EXPECT_EQ(Wire("model=QS3").ask_one("FQF00"), "1");
}

TEST(SimRaw, MutedCommandsGetNoAnswer) {
    Wire w("model=ZR-B,mute=FQF00+QW");
    EXPECT_TRUE(w.ask("FQF00").empty());
    EXPECT_TRUE(w.ask("QW").empty());
    EXPECT_EQ(w.ask_one("FQP00"), "1");
    EXPECT_EQ(w.c.commands().back(), "FQP00");
}

TEST(SimRaw, ConfigurationKeys) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"noise=13/10/0.5+12/4", true}, {"noise=13/10/1/2", false},
        {"noise=256/1", false},         {"noise=13/501", false},
        {"noise=13/1.2345", false},     {"noise=13/", false},
        {"badframes=0", true},          {"badframes=x", false},
        {"badstart=11", true},          {"badstart=-1", false},
        {"frames=long12", true},        {"frames=huge", false},
        {"fq=30,fqpen=200", true},      {"fq=0", false},
        {"fqpen=256", false},           {"mute=FQF00+QW", true},
        {"mute=FQF00++QW", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<sim::ControllerConfig> configs;
        std::string error;
        EXPECT_EQ(sim::parse_config(std::string("model=ZR-B,") + c.text, configs, error), c.ok)
            << error;
        if (!c.ok) {
            EXPECT_NE(error.find("controller 1: "), std::string::npos);
        }
    }
    std::vector<sim::ControllerConfig> configs;
    std::string error;
    ASSERT_TRUE(sim::parse_config("noise=13/10/0.5+12/4,fq=30,badframes=7", configs, error));
    const sim::ControllerConfig& c = configs[0];
    ASSERT_EQ(c.noise.size(), 2u);
    EXPECT_EQ(c.noise[0], (sim::NoiseLevel{13, 10, 0.5f}));
    EXPECT_EQ(c.noise[1], (sim::NoiseLevel{12, -1, 4.0f}));
    EXPECT_EQ(c.fq_finger, 30);
    EXPECT_EQ(c.bad_frames, 7u);
}

} // namespace
