// The four-point calibration: the steady-touch average, the orientation,
// the extents and the coefficient sums, what is written where (and what is
// left alone), and the whole calibration against a simulated sensor touched
// on the targets it shows.
#include "calibration/four_point.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calibration/data_files.h"
#include "calibration/targets.h"
#include "common/run_options.h"
#include "common/state.h"
#include "graphics/video.h"
#include "host/headless.h"
#include "host/script.h"
#include "link/channel.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "link/touch_report.h"
#include "params/transport.h"
#include "pc/graphics.h"
#include "pc/pc.h"
#include "sim/sensor.h"
#include "tests/support/graphics_rig.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"

namespace {

// --- the steady-touch average ----------------------------------------------

// Feeds one touch of `samples` (x = y = the value) and its release; the
// result of the release.
int touch_of(const std::vector<int>& samples, int16_t& ax, int16_t& ay) {
    four_point = FourPointState{};
    four_point.skip_count = samples_skipped;
    four_point.use_count = samples_used;
    four_point.ring_size = sample_ring_size;
    sample_ring = SampleRing{};
    four_point.touching = 1;
    for (int v : samples) {
        four_point.x = four_point.y = static_cast<uint16_t>(v);
        EXPECT_EQ(stable_touch_average(&ax, &ay), touch_collecting);
    }
    four_point.touching = 0;
    return stable_touch_average(&ax, &ay);
}

// 101 samples of 1000 with the ones `back` places before the release (1 =
// the last sample) set to other values.
std::vector<int> touch_with(std::initializer_list<std::pair<int, int>> back) {
    std::vector<int> s(101, 1000);
    for (auto [place, value] : back)
        s[s.size() - static_cast<size_t>(place)] = value;
    return s;
}

TEST(StableTouchAverage, LengthSpreadAndTrimmedMean) {
    struct Case {
        const char* name;
        std::vector<int> samples;
        int result;
        int16_t average;
    };
    std::vector<int> ramp(101);
    for (int i = 0; i < 101; ++i)
        ramp[static_cast<size_t>(i)] = 900 + i; // window: 941 .. 980
    const Case cases[] = {
        {"100 reports are too few", std::vector<int>(100, 1000), touch_too_short, 0},
        {"101 are enough", std::vector<int>(101, 1000), touch_average_ready, 1000},
        {"400 are fine", std::vector<int>(400, 1000), touch_average_ready, 1000},
        // The samples used are the 21st to the 60th before the release.
        {"spread of 50", touch_with({{21, 1050}, {60, 1000}}), touch_average_ready, 1000},
        {"spread of 51", touch_with({{30, 1051}}), touch_not_steady, 0},
        {"spread of 51 downward", touch_with({{60, 949}}), touch_not_steady, 0},
        {"unsteady outside the window", touch_with({{20, 1500}, {61, 500}, {1, 0}}),
         touch_average_ready, 1000},
        {"extremes dropped", touch_with({{25, 1020}, {50, 980}}), touch_average_ready, 1000},
        // (38420 - 941 - 980) / 38 = 960.5
        {"trimmed mean of a ramp", ramp, touch_average_ready, 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t ax = 0, ay = 0;
        EXPECT_EQ(touch_of(c.samples, ax, ay), c.result);
        if (c.result == touch_average_ready) {
            EXPECT_EQ(ax, c.average);
            EXPECT_EQ(ay, c.average);
        }
        // Whatever the outcome, the next touch starts afresh.
        EXPECT_EQ(four_point.sample_count, 0);
        EXPECT_EQ(four_point.ring_head, 0);
    }
}

// --- the coefficient sums --------------------------------------------------

TEST(SpreadCornerErrors, EqualDeltasMoveEveryCoefficientAndCornersTakeTheirError) {
    LinearizationSet base;
    for (int k = 0; k < linearization_points; ++k)
        base.pair[k] = {static_cast<int8_t>(k - 12), static_cast<int8_t>(3 * (k % 5) - 100)};
    four_point = FourPointState{};
    // x: every corner 3.5 above the base; y: every corner 5 below.
    for (int k : {0, 4, 20, 24}) {
        four_point.half_error[k].x = base.pair[k].x + 3;
        four_point.half_error[k].y = base.pair[k].y - 5;
    }
    LinearizationSet out;
    spread_corner_errors(base, out);
    for (int k = 0; k < linearization_points; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out.pair[k].x, base.pair[k].x + 3);
        EXPECT_EQ(out.pair[k].y, std::max(-128, base.pair[k].y - 5)) << "limited to -128";
    }

    // One corner off: the change falls off bilinearly from it and is cut
    // toward zero; the other corners keep their base.
    LinearizationSet zero{};
    four_point = FourPointState{};
    four_point.half_error[24] = {40, -40};
    spread_corner_errors(zero, out);
    EXPECT_EQ(out.pair[24].x, 40);
    EXPECT_EQ(out.pair[24].y, -40);
    EXPECT_EQ(out.pair[12].x, 10); // u = v = 922 / 1844
    EXPECT_EQ(out.pair[12].y, -10);
    EXPECT_EQ(out.pair[18].x, 24); // 1434 / 1844 squared of 40: 24.19
    EXPECT_EQ(out.pair[6].x, 1);   // 410 / 1844 squared of 40: 1.98
    EXPECT_EQ(out.pair[6].y, -1);
    for (int k : {0, 4, 20})
        EXPECT_EQ(out.pair[k].x, 0);
}

// --- results written to a simulated controller -------------------------------

class FourPointController : public testing::Test {
  protected:
    void SetUp() override { test::fresh_program_state(); }
    void TearDown() override {
        rig_.reset();
        if (!drive_.empty()) std::filesystem::remove_all(drive_);
    }
    // A controller of `type` as found on COM1, drive C on a new directory.
    void start(const std::string& config, uint8_t type) {
        char templ[] = "/tmp/orvical-four-point-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        drive_ = templ;
        // A user who is there for an hour: waits for an answer get no
        // invented Escape.
        host::Script script;
        std::string error;
        EXPECT_TRUE(host::parse_script("sleep 3600000", script, error)) << error;
        rig_ = std::make_unique<test::SimRig>(config + ",port=COM1", true, drive_,
                                              std::make_shared<host::HeadlessDisplay>(script));
        port_config = PortConfig{960, 0x3F8, 4, 0x03, 0, 0};
        reply_timeout = 12;
        controller_info.type = type;
        controller_found = 1;
        // The calibration screen as the runner opens it.
        graphics_mode = 0x12;
        EXPECT_EQ(graphics_enter(), 1);
        calibration_screen_open();
        four_point = FourPointState{};
        four_point.xmax = 639;
        four_point.ymax = 479;
    }
    test::Picture picture() { return test::picture_of(rig_->machine()); }
    sim::Controller& sim() { return rig_->controller(); }
    int16_t word(int p) {
        const auto& b = sim().block1();
        return static_cast<int16_t>(b[static_cast<size_t>(p)] | b[static_cast<size_t>(p) + 1] << 8);
    }
    std::vector<std::string> sensor_files() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(drive_ + "/SENSORS", ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The touches in the order shown: top left, top right, bottom left,
    // bottom right.
    static void touched(PointPair tl, PointPair tr, PointPair bl, PointPair br) {
        four_point.raw[0] = tl;
        four_point.raw[1] = tr;
        four_point.raw[2] = bl;
        four_point.raw[3] = br;
    }
    std::unique_ptr<test::SimRig> rig_;
    std::string drive_;
};

TEST_F(FourPointController, OrientationFromTheFirstTouch) {
    struct Case {
        PointPair tl, tr, bl, br;
        uint16_t orientation;
        int points[4]; // where tl, tr, bl, br went
    };
    const PointPair lo_lo{100, 100}, lo_hi{100, 1944}, hi_lo{1944, 100}, hi_hi{1944, 1944};
    const Case cases[] = {
        {lo_hi, hi_hi, lo_lo, hi_lo, 0, {20, 24, 0, 4}},
        {lo_lo, lo_hi, hi_lo, hi_hi, 1, {0, 20, 4, 24}},
        // Upside down: the first touch lies bottom right on the sensor.
        {hi_lo, lo_lo, hi_hi, lo_hi, 2, {4, 0, 24, 20}},
        {hi_hi, hi_lo, lo_hi, lo_lo, 3, {24, 4, 20, 0}},
    };
    start("model=QS3", type_qs3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        four_point = FourPointState{};
        four_point.xmax = 639;
        four_point.ymax = 479;
        touched(c.tl, c.tr, c.bl, c.br);
        four_point_results();
        EXPECT_EQ(four_point.orientation, c.orientation);
        const PointPair in[4] = {c.tl, c.tr, c.bl, c.br};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(four_point.raw[c.points[i]].x, in[i].x);
            EXPECT_EQ(four_point.raw[c.points[i]].y, in[i].y);
        }
        // Sorted onto the sensor's own corners, the extents come out the
        // same whichever way round it sits.
        EXPECT_EQ(four_point.x_low, -2);
        EXPECT_EQ(four_point.x_high, 2046);
    }
}

TEST_F(FourPointController, ExtentsAsEachModelKeepsThem) {
    struct Case {
        const char* config;
        uint8_t type;
        uint16_t finger;
        int positions[4];
        int16_t low, high;
    };
    const Case cases[] = {
        {"model=QS3", type_qs3, 0, {0, 2, 4, 6}, -2, 2046},
        {"model=QS", type_qs, 0, {0, 2, 6, 8}, -1026, 1022},
        {"model=PX7", type_px7, 1, {0, 2, 6, 8}, -1026, 1022},
        {"model=PX7", type_px7, 0, {32, 34, 36, 38}, -1026, 1022},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + (c.finger ? " finger" : ""));
        rig_.reset();
        test::fresh_program_state();
        start(c.config, c.type);
        finger_mode = c.finger;
        if (c.type == type_px7) {
            send_command(c.finger ? "FO" : "PO", 1);
            ASSERT_EQ(receive_status(), '0');
        }
        touched({100, 1944}, {1944, 1944}, {100, 100}, {1944, 100});
        four_point_results();
        EXPECT_EQ(four_point.span_x, 2048);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(word(c.positions[i]), i % 2 ? c.high : c.low) << c.positions[i];
        std::filesystem::remove_all(drive_);
    }
    // A model without extent positions: nothing stored, and said so where
    // the user looks.
    rig_.reset();
    test::fresh_program_state();
    start("model=K4", type_k4);
    auto before = sim().block1();
    touched({100, 1944}, {1944, 1944}, {100, 100}, {1944, 100});
    four_point_results();
    EXPECT_EQ(sim().block1(), before);
    EXPECT_EQ(write_calibration_extents(-2, 2046, -2, 2046), extents_not_kept);
    // In the screen font, centred 90 rows below the middle.
    const test::InkBox said = test::ink_box(picture(), 0, 329, 639, 329 + font_info.pixheight - 1);
    const int w = pc::graphics::gtext_width("ERROR: this controller keeps no extents");
    EXPECT_GT(said.pixels, 50);
    EXPECT_NEAR(said.left, 320 - w / 2, 3);
    EXPECT_NEAR(said.right, 320 - w / 2 + w, 3);
}

TEST_F(FourPointController, ExtentsNotWrittenIsSaidOnTheCalibrationScreen) {
    for (bool font : {true, false}) {
        SCOPED_TRACE(font ? "screen font" : "no screen font");
        rig_.reset();
        test::fresh_program_state();
        start("model=QS3", type_qs3);
        if (!font) {
            pc::graphics::unregister_fonts();
            font_loaded = 0;
            calibration_screen_open();
        }
        sim().refuse_block1_writes_after(0);
        const uint64_t start_us = rig_->now_us();
        touched({100, 1944}, {1944, 1944}, {100, 100}, {1944, 100});
        four_point_results();
        EXPECT_GE(rig_->now_us() - start_us, test::ticks_us(45)) << "long enough to be read";
        // In the screen font 90 rows below the middle, or in the built-in
        // one on the text row there (21 of 8 x 16 cells), centred.
        const int top = font ? 329 : 320, height = font ? font_info.pixheight : 16;
        const test::InkBox said = test::ink_box(picture(), 0, top, 639, top + height - 1);
        EXPECT_GT(said.pixels, 50);
        EXPECT_NEAR(said.left + said.right, 640, 24) << said.left << ".." << said.right;
        EXPECT_EQ(test::ink_box(picture(), 0, 0, 639, top - 1).pixels, 0) << "nothing else";
        std::filesystem::remove_all(drive_);
    }
}

TEST_F(FourPointController, CoefficientsFromTheStoredBaseAndKeptOnce) {
    start("model=QS3", type_qs3);
    const auto block2_before = sim().block2();
    // Corners off by a few units, so the coefficients change.
    touched({110, 1930}, {1950, 1940}, {96, 104}, {1938, 90});
    four_point_results();
    // The controller's set was kept as the base of this connection.
    ASSERT_EQ(sensor_files(), std::vector<std::string>{"00000000.lin"});
    LinearizationSet stored;
    int32_t highest;
    ASSERT_EQ(find_stored_set("COM1", stored, highest), 1);
    uint8_t bytes[block2_bytes];
    set_to_bytes(stored, bytes);
    EXPECT_TRUE(std::equal(bytes, bytes + block2_bytes, block2_before.begin()));
    // Block 2 holds the base moved by the corner errors; at the corners the
    // coefficients are the half errors.
    const auto adjusted = sim().block2();
    EXPECT_NE(adjusted, block2_before);
    for (int k : {0, 4, 20, 24}) {
        EXPECT_EQ(static_cast<int8_t>(adjusted[2 * k]), four_point.half_error[k].x) << k;
        EXPECT_EQ(static_cast<int8_t>(adjusted[2 * k + 1]), four_point.half_error[k].y) << k;
    }

    // Whatever block 2 holds now, the next calibration starts from the
    // kept base and keeps no second file.
    uint8_t other[coefficient_buffer_bytes] = {};
    std::fill(other, other + block2_bytes, 0x05);
    ASSERT_EQ(write_block(2, other), 1);
    touched({110, 1930}, {1950, 1940}, {96, 104}, {1938, 90});
    four_point_results();
    EXPECT_EQ(sim().block2(), adjusted);
    EXPECT_EQ(sensor_files(), std::vector<std::string>{"00000000.lin"});
}

TEST_F(FourPointController, ForeignCableAndMissingCoefficientsLeaveBlock2Alone) {
    struct Case {
        const char* name;
        const char* config;
        bool refuse_block2;
        const char* message;
    };
    const Case cases[] = {
        {"foreign cable", "model=QS3,cable=foreign", false, nullptr},
        {"no block 2", "model=QS3", true, "No linearization data available."},
        // A blank cable is no foreign one: the controller's set is adjusted.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig_.reset();
        test::fresh_program_state();
        start(c.config, type_qs3);
        if (c.refuse_block2) sim().refuse_command("GP2");
        const auto block2_before = sim().block2();
        const auto extents_before = word(0);
        touched({110, 1930}, {1950, 1940}, {96, 104}, {1938, 90});
        four_point_results();
        EXPECT_EQ(sim().block2(), block2_before);
        EXPECT_TRUE(sensor_files().empty());
        const auto commands = rig_->commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "SP2"), 0);
        // The extents are written all the same.
        EXPECT_NE(word(0), extents_before);
        EXPECT_EQ(word(0), four_point.x_low);
        if (c.message) {
            // From an eighth across on the middle row.
            const test::InkBox said =
                test::ink_box(picture(), 0, 239, 639, 239 + font_info.pixheight - 1);
            EXPECT_NEAR(said.left, 79, 2);
            EXPECT_NEAR(said.right, 79 + pc::graphics::gtext_width(c.message), 3);
        }
        std::filesystem::remove_all(drive_);
    }
    rig_.reset();
    test::fresh_program_state();
    start("model=QS3,cable=blank", type_qs3);
    touched({110, 1930}, {1950, 1940}, {96, 104}, {1938, 90});
    four_point_results();
    EXPECT_EQ(sensor_files(), std::vector<std::string>{"00000000.lin"});
    EXPECT_EQ(static_cast<int8_t>(sim().block2()[0]), four_point.half_error[0].x);
}

TEST_F(FourPointController, CornersTooCloseWriteNothing) {
    start("model=QS3", type_qs3);
    rig_->machine().push_key(0x1C0D); // for the warning
    const auto block1_before = sim().block1();
    touched({500, 560}, {540, 560}, {500, 500}, {540, 500}); // span 43 x 65
    four_point_results();
    EXPECT_EQ(sim().block1(), block1_before);
    const auto commands = rig_->commands();
    EXPECT_TRUE(commands.empty()) << commands.front();
    EXPECT_EQ(rig_->machine().keys_buffered(), 0u) << "the key was taken";
}

TEST_F(FourPointController, PenOrFingerOnThePenModelsOnly) {
    struct Case {
        const char* config;
        uint8_t type;
        uint16_t key; // answer to the question; 0: none asked
        int result;
        std::vector<std::string> sent;
        uint16_t finger;
    };
    const Case cases[] = {
        {"model=PX7", type_px7, 0x2166, 1, {"FO"}, 1}, // f
        {"model=ZR-B PX8", type_zrb_px8, 0x1970, 1, {"PO"}, 0},
        {"model=PX7", type_px7, 0x011B, 0, {}, 0},
        {"model=PX7", type_px7, 0x2E63, 0, {}, 0}, // c: Cancel
        {"model=QS3", type_qs3, 0, 1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + std::to_string(c.key));
        rig_.reset();
        test::fresh_program_state();
        start(c.config, c.type);
        finger_mode = 7;
        if (c.key) rig_->machine().push_key(c.key);
        EXPECT_EQ(choose_pen_or_finger(), c.result);
        EXPECT_EQ(rig_->commands(), c.sent);
        EXPECT_EQ(finger_mode, c.finger);
        EXPECT_EQ(rig_->machine().keys_buffered(), 0u);
        end_pen_or_finger();
        EXPECT_EQ(rig_->commands().back(), "PF");
        std::filesystem::remove_all(drive_);
    }
}

// --- the whole calibration on a simulated sensor -----------------------------

class FourPointRun : public FourPointController {
  protected:
    // Touches each target the calibration shows once, for `samples`
    // reports, through the sensor; `keys` are pressed instead on the
    // targets whose turn (0-based, in the order shown) is listed.
    void touch_targets(uint16_t samples) {
        test::on_every_poll(rig_->machine(), [this, samples] {
            if (!shown_target.visible) {
                sim().hide_target();
                return;
            }
            if (shown_target.drawn == drawn_) return;
            drawn_ = shown_target.drawn;
            sim().show_target(shown_target.x, shown_target.y);
            ++shown_;
            if (auto key = keys_.find(shown_ - 1); key != keys_.end()) {
                rig_->machine().push_key(key->second);
                return;
            }
            sim().touch_target(samples, rig_->now_us());
        });
    }
    // Where a touch at pixel (x, y) is reported now, read through the
    // program's decoder in Tablet format.
    sim::SensorPoint reported(int x, int y) {
        while (sim().touches_pending() != 0)
            pc::idle();
        output_format = report_tablet;
        channel_flush_rx(0);
        sim().touch_pixel(x, y, 3, rig_->now_us());
        uint16_t rx = 0, ry = 0, touching = 0;
        EXPECT_EQ(wait_touch_report(&rx, &ry, &touching), 1);
        // The rest of the touch goes before anything else is sent (a
        // command would cut it, and it would start over).
        while (sim().touches_pending() != 0)
            pc::idle();
        return {double(rx), double(ry)};
    }
    std::map<int, uint16_t> keys_;
    int shown_ = 0;
    uint16_t drawn_ = 0;
};

double pixel_error(const sim::SensorPoint& report, int x, int y) {
    sim::SensorPoint p = sim::display_pixel(sim::DisplaySize{}, report);
    return std::hypot(p.x - x, p.y - y);
}

TEST_F(FourPointRun, ReportsLandOnTheTouchAfterCalibrating) {
    for (const char* config : {"model=QS3", "model=QS,offset=-70/30,scale=84/93,bow=-30"}) {
        SCOPED_TRACE(config);
        rig_.reset();
        test::fresh_program_state();
        start(config, std::string(config).find("QS3") != std::string::npos ? type_qs3 : type_qs);
        shown_ = 0;
        drawn_ = 0;
        const int points[][2] = {{320, 240}, {100, 80}, {560, 420}, {60, 400}, {600, 50}};
        double worst = 0;
        for (auto [x, y] : points)
            worst = std::max(worst, pixel_error(reported(x, y), x, y));
        EXPECT_GT(worst, 10) << "off before calibrating";

        touch_targets(120);
        EXPECT_EQ(four_point_calibration(), four_point_done);
        EXPECT_EQ(shown_, 4);
        EXPECT_EQ(four_point.orientation, 0);
        EXPECT_EQ(output_format, report_tablet) << "put back";
        EXPECT_FALSE(sim().calibrated_raw());
        const auto commands = rig_->commands();
        EXPECT_NE(std::find(commands.begin(), commands.end(), "SP2"), commands.end());
        EXPECT_NE(std::find(commands.begin(), commands.end(), "SP1"), commands.end());
        const auto& tones = rig_->machine().pit().tone_log();
        EXPECT_EQ(std::count_if(tones.begin(), tones.end(), [](auto& t) { return t.hz == 330; }),
                  4);
        EXPECT_EQ(tones.back().hz, 1200u);

        for (auto [x, y] : points)
            EXPECT_LT(pixel_error(reported(x, y), x, y), 3) << "after: " << x << "," << y;
        std::filesystem::remove_all(drive_);
    }
}

TEST_F(FourPointRun, UpsideDownSensorGetsOrientation2) {
    start("model=QS3,orient=turned", type_qs3);
    touch_targets(120);
    EXPECT_EQ(four_point_calibration(), four_point_done);
    EXPECT_EQ(four_point.orientation, 2);
    // The first touch (top left on the picture) lies bottom right on the
    // sensor.
    EXPECT_GE(four_point.raw[4].x, 1023);
    EXPECT_LE(four_point.raw[4].y, 1022);
    EXPECT_LE(four_point.raw[0].x, 1022);
    EXPECT_LE(four_point.raw[0].y, 1022);
}

TEST_F(FourPointRun, KeysOnTheTargets) {
    struct Case {
        const char* name;
        std::map<int, uint16_t> keys; // by the target's turn
        int shown;                    // targets shown
        std::vector<uint32_t> tones;  // of touches taken and keys
    };
    const Case cases[] = {
        // Space on the first target: it comes again; then q ends.
        {"space, then q", {{0, 0x3920}, {1, 0x1071}}, 2, {330, 175}},
        {"Escape", {{0, 0x011B}}, 1, {175}},
        {"Q on the third", {{2, 0x1051}}, 3, {330, 330, 175}},
        // Space on the second target goes back to the first.
        {"space on the second", {{1, 0x3920}, {3, 0x011B}}, 4, {330, 330, 330, 175}},
        // F1 (two codes): the same target again.
        {"F1, then Escape", {{0, 0x3B00}, {1, 0x011B}}, 2, {175, 175}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig_.reset();
        test::fresh_program_state();
        start("model=QS3", type_qs3);
        shown_ = 0;
        drawn_ = 0;
        keys_ = c.keys;
        const auto block1_before = sim().block1();
        const auto block2_before = sim().block2();
        touch_targets(120);
        EXPECT_EQ(four_point_calibration(), four_point_ended);
        EXPECT_EQ(shown_, c.shown);
        // Nothing written; the raw output ended and the format put back.
        EXPECT_EQ(sim().block1(), block1_before);
        EXPECT_EQ(sim().block2(), block2_before);
        EXPECT_TRUE(sensor_files().empty());
        EXPECT_FALSE(sim().calibrated_raw());
        EXPECT_EQ(output_format, report_tablet);
        EXPECT_EQ(rig_->commands().back(), "R") << "a QS3 ends its raw output with a reset";
        std::vector<uint32_t> tones;
        for (const auto& t : rig_->machine().pit().tone_log())
            tones.push_back(t.hz);
        EXPECT_EQ(tones, c.tones) << "and no success tone";
        std::filesystem::remove_all(drive_);
    }
}

TEST_F(FourPointRun, RefusedRawOutputChangesNothing) {
    start("model=QS3", type_qs3);
    sim().refuse_command("CR");
    EXPECT_EQ(four_point_calibration(), four_point_refused);
    EXPECT_EQ(output_format, report_tablet);
    EXPECT_EQ(rig_->commands(), (std::vector<std::string>{"R", "CR"}));
}

} // namespace
