// The calibrations and the draw test in the whole program, on the headless
// display and the virtual clock: /CAL end to end, the four-point targets and
// their keys through Tools, Calibrate 4 point, and a simulated sensor that
// needs calibrating, calibrated by touching the targets shown and then drawn
// on. The finger is the display's pointer on the graphics screen
// (InputSink::touch), as a user's mouse in the SDL window.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calibration/targets.h"
#include "graphics/draw_test.h"
#include "sim/sensor.h"
#include "tests/support/graphics_rig.h"
#include "tests/support/program_run.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"

namespace {

// Pixel error of a finger on (x, y) with the controller's calibration now.
double pixel_error(const sim::Controller& c, int x, int y) {
    const sim::SensorPoint p = sim::display_pixel(c.display(), c.report_for_pixel(x, y));
    return std::hypot(p.x - x, p.y - y);
}

double worst_error(const sim::Controller& c) {
    double worst = 0;
    for (auto [x, y] : {std::pair{320, 240}, std::pair{100, 80}, std::pair{560, 420},
                        std::pair{60, 400}, std::pair{600, 50}})
        worst = std::max(worst, pixel_error(c, x, y));
    return worst;
}

// A user at the screen: each time a calibration target is drawn, either
// presses the key listed for its turn (0-based, in the order shown) or puts
// a finger on it for `hold_ms` through the display's pointer. Keeps the
// picture of each target.
class TargetToucher {
  public:
    TargetToucher(test::ProgramRun& run, uint64_t hold_ms, std::map<int, uint16_t> keys = {})
        : run_(run), hold_us_(hold_ms * 1000), keys_(std::move(keys)) {
        test::on_every_poll(run_.machine(), [this] { poll(); });
    }
    const std::vector<test::Picture>& shown() const { return shown_; }
    const std::vector<std::pair<int, int>>& where() const { return where_; }

  private:
    void poll() {
        if (!shown_target.visible || shown_target.drawn == drawn_) return;
        drawn_ = shown_target.drawn;
        shown_.push_back(test::picture_of(run_.machine()));
        where_.push_back({shown_target.x, shown_target.y});
        const int turn = int(shown_.size()) - 1;
        if (auto k = keys_.find(turn); k != keys_.end()) {
            run_.machine().push_key(k->second);
            return;
        }
        const int x = shown_target.x, y = shown_target.y;
        pc::Machine& m = run_.machine();
        m.touch(x, y, true);
        m.scheduler().schedule_at(m.now_us() + hold_us_, [&m, x, y] { m.touch(x, y, false); });
    }
    test::ProgramRun& run_;
    uint64_t hold_us_;
    std::map<int, uint16_t> keys_;
    uint16_t drawn_ = 0;
    std::vector<test::Picture> shown_;
    std::vector<std::pair<int, int>> where_;
};

TEST(CalibrateSwitch, FindsCalibratesAndEndsWithStatus0) {
    // The caution question is answered; then the user stays to touch.
    test::ProgramRun run("wait \"CAUTION!\" 60000\nkey Y\nsleep 600000\n");
    run.attach_sim("model=QS3,port=COM1");
    const sim::Controller& c = run.controller();
    EXPECT_GT(worst_error(c), 10) << "off before";
    TargetToucher user(run, 400);
    EXPECT_EQ(run.run({"/CAL"}), 0);
    ASSERT_EQ(user.shown().size(), 2u);
    EXPECT_EQ(user.where()[0], (std::pair<int, int>{79, 419}));
    EXPECT_EQ(user.where()[1], (std::pair<int, int>{559, 60}));
    EXPECT_EQ(test::target_drawn_at(user.shown()[0], 79, 419), "");
    EXPECT_EQ(test::target_drawn_at(user.shown()[1], 559, 60), "");
    const auto sent = c.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "CX"), 1);
    EXPECT_FALSE(c.two_point_running());
    EXPECT_LT(worst_error(c), 4) << "calibrated";
    // Found; then busy at each touchdown and 600 Hz after each target.
    std::vector<uint32_t> hz;
    for (const auto& t : run.machine().pit().tone_log())
        hz.push_back(t.hz);
    EXPECT_EQ(hz, (std::vector<uint32_t>{1200, 330, 600, 330, 600}));
    EXPECT_EQ(run.out(), "") << "no summary on this path";
}

// Tools, Calibrate 4 point up to the caution question's Yes.
const char* const calibrate_4 = "wait \"Touch Screen Status\" 60000\n"
                                "key Alt+T\nkey 4\nwait \"CAUTION!\"\nkey Y\n";

TEST(FourPointScreens, TargetsWhereTheyBelongAndTheKeysOnThem) {
    struct Case {
        const char* name;
        std::map<int, uint16_t> keys;
        std::vector<std::pair<int, int>> shown;
    };
    const std::pair<int, int> tl{31, 24}, tr{606, 24}, bl{31, 455}, br{606, 455};
    const Case cases[] = {
        // Space on the first target draws it again; q on the second ends.
        {"space then q", {{0, 0x3920}, {2, 0x1071}}, {tl, tl, tr}},
        // The four corners in turn; Escape on the last.
        {"escape on the fourth", {{3, 0x011B}}, {tl, tr, bl, br}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::fresh_program_state();
        test::ProgramRun run(std::string(calibrate_4) +
                             "wait \"Touch Screen Status\" 600000\nkey Esc\n");
        run.attach_sim("model=QS3,port=COM1");
        const auto block1 = run.controller().block1();
        const auto block2 = run.controller().block2();
        TargetToucher user(run, 1500, c.keys);
        EXPECT_EQ(run.run({}), 0);
        EXPECT_EQ(user.where(), c.shown);
        for (size_t i = 0; i < user.shown().size(); ++i) {
            SCOPED_TRACE(i);
            const test::Picture& p = user.shown()[i];
            EXPECT_EQ(test::target_drawn_at(p, c.shown[i].first, c.shown[i].second), "");
            // Alone on the dark blue screen: only its 45 x 45 pixels.
            const test::InkBox ink = test::ink_box(p, 0, 0, 639, 479);
            EXPECT_EQ(ink.right - ink.left, 44);
            EXPECT_EQ(ink.bottom - ink.top, 44);
            EXPECT_EQ(p.colour(0), (std::array<int, 3>{0, 0, 42}));
        }
        // Ended by the user: nothing written, the raw output over.
        EXPECT_EQ(run.controller().block1(), block1);
        EXPECT_EQ(run.controller().block2(), block2);
        EXPECT_FALSE(run.controller().calibrated_raw());
    }
}

TEST(CalibrateThenDraw, ReportsLandWhereTheSensorWasTouched) {
    // Calibrate 4 point, then Draw: the panel away, and the user draws.
    test::ProgramRun run(std::string(calibrate_4) +
                         "wait \"Touch Screen Status\" 600000\n"
                         "key Alt+T\nkey D\nkey Space\nsleep 6000\nkey Esc\nkey Esc\n");
    run.attach_sim("model=QS3,port=COM1");
    sim::Controller& c = run.controller();
    EXPECT_GT(worst_error(c), 10) << "the default sensor needs calibrating";
    TargetToucher user(run, 1500);

    // In the draw test, once the panel is gone: a finger on each point for
    // 0.2 s, half a second apart; the picture before and after.
    const std::vector<std::pair<int, int>> points = {{100, 100}, {330, 250}, {550, 400},
                                                     {50, 440},  {600, 30},  {200, 330}};
    test::Picture before, after;
    bool started = false;
    test::on_every_poll(run.machine(), [&] {
        pc::Machine& m = run.machine();
        const char* q = m.question();
        if (!q || std::string(q) != "Draw" || draw_state.panel_visible) return;
        if (!started) {
            started = true;
            before = test::picture_of(m);
            for (size_t i = 0; i < points.size(); ++i) {
                const auto [x, y] = points[i];
                const uint64_t at = m.now_us() + 500000 * i;
                m.scheduler().schedule_at(at, [&m, x, y] { m.touch(x, y, true); });
                m.scheduler().schedule_at(at + 200000, [&m, x, y] { m.touch(x, y, false); });
            }
        }
        after = test::picture_of(m);
    });
    EXPECT_EQ(run.run({}), 0);
    EXPECT_EQ(user.shown().size(), 4u);
    ASSERT_TRUE(started);
    EXPECT_LT(worst_error(c), 3) << "calibrated";

    // Every pixel the touches drew lies within 3 pixels of a touched point,
    // and every point got some.
    std::vector<int> near(points.size(), 0);
    int astray = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (after.at(x, y) == before.at(x, y)) continue;
            bool found = false;
            for (size_t i = 0; i < points.size(); ++i)
                if (std::hypot(x - points[i].first, y - points[i].second) <= 3) {
                    ++near[i];
                    found = true;
                }
            astray += !found;
        }
    EXPECT_EQ(astray, 0);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_GT(near[i], 0) << points[i].first << "," << points[i].second;
}

} // namespace
