// The simulated sensor in front of the display: its settings, where a touch
// at a pixel is reported before and after the controller is calibrated, the
// calibrated-raw readings, the cable's memory and the controller's own
// two-point calibration ("CX").
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/config.h"
#include "sim/controller.h"
#include "sim/sensor.h"
#include "tests/support/sim_wire.h"

namespace {

using sim::SensorPoint;
using test::Wire;

struct Report {
    int x, y;
    bool touching;
};

// Tablet and calibrated-raw packets (5 bytes, the first with bit 7 set).
std::vector<Report> tablet_reports(const std::vector<Wire::Char>& chars, bool raw) {
    std::vector<Report> out;
    std::vector<uint8_t> p;
    for (const Wire::Char& ch : chars) {
        if (ch.byte & 0x80) p.clear();
        if (p.empty() && !(ch.byte & 0x80)) continue;
        p.push_back(ch.byte);
        if (p.size() < 5) continue;
        Report r{p[2] * 16 + (p[1] >> 3), p[4] * 16 + (p[3] >> 3), (p[0] & 0x40) != 0};
        if (raw) {
            if (r.x & 0x400) r.x -= 0x800;
            if (r.y & 0x400) r.y -= 0x800;
        }
        out.push_back(r);
        p.clear();
    }
    return out;
}

// Where a touch at a pixel belongs on the controller's 0-2047 scale.
SensorPoint ideal(int px, int py) {
    return sim::display_point(sim::DisplaySize{}, px, py);
}

TEST(SimSensorConfig, KeysAndTheirLimits) {
    sim::ControllerConfig c = test::config_of(
        "model=QS3,orient=mirror-x,offset=10/-20,scale=95/105,bow=-30,keystone=40,jitter=0,"
        "cable=foreign");
    EXPECT_EQ(c.sensor.mounting, sim::Mounting::mirror_x);
    EXPECT_EQ(c.sensor.offset_x, 10);
    EXPECT_EQ(c.sensor.offset_y, -20);
    EXPECT_EQ(c.sensor.scale_x, 95);
    EXPECT_EQ(c.sensor.scale_y, 105);
    EXPECT_EQ(c.sensor.bow, -30);
    EXPECT_EQ(c.sensor.keystone, 40);
    EXPECT_EQ(c.sensor.jitter, 0);
    EXPECT_EQ(c.sensor.cable, sim::CableMemory::foreign);
    EXPECT_EQ(test::config_of("model=QS3").sensor, sim::SensorConfig{});

    const char* bad[] = {"orient=sideways", "offset=401/0",  "offset=5",
                         "scale=49/100",    "scale=100/151", "bow=201",
                         "keystone=-201",   "jitter=-1",     "cable=spare"};
    for (const char* item : bad) {
        SCOPED_TRACE(item);
        std::vector<sim::ControllerConfig> out;
        std::string error;
        EXPECT_FALSE(sim::parse_config(std::string("model=QS3,") + item, out, error));
        EXPECT_NE(error.find(std::string(item).substr(0, std::string(item).find('='))),
                  std::string::npos)
            << error;
    }
}

TEST(SimSensor, UncalibratedReportsAreOffAndRawReadingsFollowTheMounting) {
    Wire w("model=QS3");
    // Tablet reports (the factory format) of a touch in the middle and one
    // near the lower left corner.
    for (auto [px, py] : {std::pair{320, 240}, std::pair{80, 420}}) {
        SCOPED_TRACE(px);
        w.c.touch_pixel(px, py, 5, w.now);
        auto r = tablet_reports(w.drain(), false);
        ASSERT_EQ(r.size(), 6u);
        const SensorPoint want = ideal(px, py);
        EXPECT_GT(std::hypot(r[0].x - want.x, r[0].y - want.y), 30)
            << "the factory extents do not fit this sensor";
        // Samples jitter by a unit or two, no more.
        for (const Report& one : r) {
            EXPECT_NEAR(one.x, r[0].x, 6);
            EXPECT_NEAR(one.y, r[0].y, 6);
        }
        EXPECT_FALSE(r.back().touching);
    }

    // The raw readings of a sensor turned half a turn run the other way.
    for (const char* orient : {"upright", "turned"}) {
        SCOPED_TRACE(orient);
        Wire raw(std::string("model=PX7,jitter=0,orient=") + orient);
        EXPECT_EQ(raw.ask_one("CR"), "0");
        raw.c.touch_pixel(31, 24, 2, raw.now); // the top-left four-point target
        auto r = tablet_reports(raw.drain(), true);
        ASSERT_EQ(r.size(), 3u);
        bool upright = std::string(orient) == "upright";
        // Reading 0-2047, sent as -1024 to 1023.
        EXPECT_EQ(r[0].x + 1024 < 1023, upright);
        EXPECT_EQ(r[0].y + 1024 >= 1023, upright);
        SensorPoint s = sim::sensor_reading(raw.c.config().sensor, ideal(31, 24));
        EXPECT_EQ(r[0].x + 1024, std::lround(s.x));
        EXPECT_EQ(r[0].y + 1024, std::lround(s.y));
    }
}

TEST(SimSensor, KeystoneReadsThePictureAsATrapezoid) {
    sim::SensorConfig s;
    s.offset_x = s.offset_y = 0;
    s.scale_x = s.scale_y = 100;
    s.bow = 0;
    s.keystone = 100;
    auto width_at = [&](double y) {
        return sim::sensor_reading(s, {2048, y}).x - sim::sensor_reading(s, {0, y}).x;
    };
    EXPECT_DOUBLE_EQ(width_at(2048) - width_at(0), 100);
    EXPECT_DOUBLE_EQ(width_at(1024), 2048);
    EXPECT_DOUBLE_EQ(sim::sensor_reading(s, {1024, 2048}).y, 2048) << "heights stay";
}

TEST(SimSensor, CableMemoryHoldsTheSensorsCoefficients) {
    Wire w("model=QS3,seed=3");
    const auto& b4 = w.c.block4();
    // Half the bow at each grid point, to within a unit: the corners bow
    // most, the centre not at all.
    EXPECT_NEAR(static_cast<int8_t>(b4[2 * 12]), 0, 1);
    EXPECT_NEAR(static_cast<int8_t>(b4[0]), std::lround(24 * -0.9 * 0.81 / 2), 1);
    EXPECT_NEAR(static_cast<int8_t>(b4[2 * 24 + 1]), std::lround(24 * 0.9 * 0.81 / 2), 1);
    EXPECT_EQ(b4[51], 0x84);
    EXPECT_TRUE(std::equal(b4.begin(), b4.begin() + 50, w.c.block2().begin()));

    Wire foreign("model=QS3,seed=3,cable=foreign");
    EXPECT_EQ(foreign.c.block4()[51], 0x00);
    EXPECT_TRUE(std::equal(b4.begin(), b4.begin() + 50, foreign.c.block4().begin()));

    Wire blank("model=QS3,cable=blank");
    for (uint8_t b : blank.c.block4())
        EXPECT_EQ(b, 0xFF);
    for (uint8_t b : blank.c.block2())
        EXPECT_EQ(b, 0x00);
}

// --- the controller's two-point calibration ----------------------------------

constexpr int lower_left_x = 79, lower_left_y = 419, upper_right_x = 559, upper_right_y = 60;

double report_error(const sim::Controller& c, int px, int py) {
    SensorPoint p = c.report_for_pixel(px, py), want = ideal(px, py);
    return std::hypot(p.x - want.x, p.y - want.y);
}

TEST(SimTwoPoint, TwoTouchesOnTheTargetsCalibrate) {
    for (const char* config :
         {"model=QS3", "model=QS,orient=mirror-x", "model=PX7,orient=turned"}) {
        SCOPED_TRACE(config);
        Wire w(config);
        EXPECT_GT(report_error(w.c, 320, 240), 30);
        EXPECT_EQ(w.ask_one("CX"), "0");
        EXPECT_TRUE(w.c.two_point_running());
        w.c.touch_pixel(lower_left_x, lower_left_y, 20, w.now);
        EXPECT_EQ(w.frames(), (std::vector<std::string>{"2", "1"}));
        w.c.touch_pixel(upper_right_x, upper_right_y, 20, w.now);
        EXPECT_EQ(w.frames(), (std::vector<std::string>{"2", "1"}));
        EXPECT_FALSE(w.c.two_point_running());
        for (auto [px, py] :
             {std::pair{320, 240}, std::pair{79, 419}, std::pair{600, 30}, std::pair{20, 460}}) {
            SCOPED_TRACE(px);
            EXPECT_LT(report_error(w.c, px, py), 12) << "within 4 pixels";
        }
        // Touches are reported again afterwards.
        w.c.touch_pixel(320, 240, 2, w.now);
        EXPECT_EQ(tablet_reports(w.drain(), false).size(), 3u);
    }
}

TEST(SimTwoPoint, BusyWhileTheFingerStaysAndRefusedAwayFromACorner) {
    Wire w("model=QS3");
    auto factory = w.c.block1();
    EXPECT_EQ(w.ask_one("CX"), "0");
    // In the middle of the picture: no corner is there.
    w.c.touch_pixel(320, 240, 10, w.now);
    EXPECT_EQ(w.frames(), (std::vector<std::string>{"2", "0"}));
    // A finger that stays 5 s: busy at once and every 2 s.
    w.c.touch_pixel(upper_right_x, upper_right_y, 500, w.now);
    auto chars = w.drain();
    std::vector<uint64_t> busy;
    for (size_t i = 0; i + 1 < chars.size(); ++i)
        if (chars[i].byte == sim::soh && chars[i + 1].byte == '2') busy.push_back(chars[i].at_us);
    ASSERT_EQ(busy.size(), 3u);
    EXPECT_EQ(busy[1] - busy[0], 2000000u);
    EXPECT_EQ(busy[2] - busy[1], 2000000u);
    EXPECT_EQ(chars[chars.size() - 2].byte, '1') << "taken: it is near a corner";
    // One touch refused: the factory extents, and the calibration is over.
    EXPECT_FALSE(w.c.two_point_running());
    EXPECT_EQ(w.c.block1(), factory);

    // The second touch must lie across the picture from the first.
    EXPECT_EQ(w.ask_one("CX"), "0");
    w.c.touch_pixel(lower_left_x, lower_left_y, 10, w.now);
    EXPECT_EQ(w.frames(), (std::vector<std::string>{"2", "1"}));
    w.c.touch_pixel(lower_left_x + 30, lower_left_y - 20, 10, w.now);
    EXPECT_EQ(w.frames(), (std::vector<std::string>{"2", "0"}));

    // A reset ends the calibration; models without extents refuse it.
    EXPECT_EQ(w.ask_one("CX"), "0");
    EXPECT_EQ(w.ask_one("R"), "0");
    EXPECT_FALSE(w.c.two_point_running());
    EXPECT_EQ(Wire("model=K1").ask_one("CX"), "1");
}

} // namespace

namespace {

// The texts of the reply frames in `chars`.
std::vector<std::string> frames_in(const std::vector<Wire::Char>& chars) {
    std::vector<std::string> texts;
    std::string current;
    for (const Wire::Char& ch : chars) {
        if (ch.byte == sim::soh)
            current.clear();
        else if (ch.byte == sim::cr)
            texts.push_back(current);
        else
            current += char(ch.byte);
    }
    return texts;
}

TEST(SimFinger, HeldUntilLiftedAndFollowingTheDrag) {
    Wire w("model=QS3,jitter=0");
    w.c.finger_down(100, 100, w.now);
    // However long it stays: a report every sample, all touching, here.
    const auto held = tablet_reports(w.take(5 * 40), false);
    ASSERT_EQ(held.size(), 40u);
    const SensorPoint at = w.c.report_for_pixel(100, 100);
    for (const Report& r : held) {
        EXPECT_TRUE(r.touching);
        EXPECT_NEAR(r.x, at.x, 1);
        EXPECT_NEAR(r.y, at.y, 1);
    }
    // Dragged: the samples follow, in the same touch.
    w.c.finger_down(400, 300, w.now);
    const auto moved = tablet_reports(w.take(5 * 5), false);
    ASSERT_EQ(moved.size(), 5u);
    const SensorPoint there = w.c.report_for_pixel(400, 300);
    EXPECT_NEAR(moved.back().x, there.x, 1);
    EXPECT_NEAR(moved.back().y, there.y, 1);
    EXPECT_TRUE(moved.back().touching);
    // Lifted: the lift-off after at most the sample under way, then quiet.
    w.c.finger_up(w.now);
    const auto lifted = tablet_reports(w.drain(), false);
    ASSERT_FALSE(lifted.empty());
    EXPECT_LE(lifted.size(), 2u);
    EXPECT_FALSE(lifted.back().touching);
    EXPECT_EQ(w.c.next_output_time_us(), sim::no_output_us);
    EXPECT_FALSE(w.c.finger_is_down());
}

TEST(SimFinger, DownUpModeAndTheControllersOwnCalibration) {
    Wire w("model=QS3,jitter=0");
    EXPECT_EQ(w.ask_one("MDU"), "0");
    w.c.finger_down(200, 200, w.now);
    const auto down = tablet_reports(w.drain(), false);
    ASSERT_EQ(down.size(), 1u) << "the first sample only while it stays";
    EXPECT_TRUE(down[0].touching);
    w.c.finger_up(w.now + 3000000);
    const auto up = tablet_reports(w.drain(), false);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_FALSE(up[0].touching);

    // "CX": busy at the touchdown; the lift-off at once gives its outcome,
    // not the next busy 2 s later.
    EXPECT_EQ(w.ask_one("CX"), "0");
    w.c.finger_down(lower_left_x, lower_left_y, w.now);
    EXPECT_EQ(frames_in(w.take(3)), std::vector<std::string>{"2"});
    const uint64_t lifted = w.now + 300000;
    w.c.finger_up(lifted);
    const auto chars = w.drain();
    EXPECT_EQ(frames_in(chars), std::vector<std::string>{"1"});
    ASSERT_FALSE(chars.empty());
    EXPECT_LT(chars.front().at_us, lifted + 20000);
    EXPECT_TRUE(w.c.two_point_running()) << "waiting for the second";
}

} // namespace
