// The two-point calibration against a simulated controller that calibrates
// itself, on the graphics screen: the targets, the controller's answers and
// what the program does with each (busy, taken, refused), keys, the
// time-out and the texts, checked on the pixels.
#include "calibration/two_point.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
#include "pc/graphics.h"
#include "pc/pc.h"
#include "sim/sensor.h"
#include "tests/support/graphics_rig.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"

namespace {

TEST(TwoPointTargets, AnEighthInFromTheCorners) {
    struct Case {
        int w, h;
        TargetPixel lower_left, upper_right;
    };
    const Case cases[] = {
        {640, 480, {79, 419}, {559, 60}},
        {800, 600, {99, 524}, {699, 75}},
        {1024, 768, {127, 671}, {895, 96}},
        {1280, 1024, {159, 895}, {1119, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        TargetPixel ll = two_point_target(0, c.w, c.h), ur = two_point_target(1, c.w, c.h);
        EXPECT_EQ(ll.x, c.lower_left.x);
        EXPECT_EQ(ll.y, c.lower_left.y);
        EXPECT_EQ(ur.x, c.upper_right.x);
        EXPECT_EQ(ur.y, c.upper_right.y);
    }
}

class TwoPoint : public testing::Test {
  protected:
    void SetUp() override {
        test::fresh_program_state();
        // A user who is there for an hour: waits for an answer get no
        // invented Escape.
        host::Script script;
        std::string error;
        EXPECT_TRUE(host::parse_script("sleep 3600000", script, error)) << error;
        rig_ = std::make_unique<test::SimRig>("model=QS3,port=COM1", true, "",
                                              std::make_shared<host::HeadlessDisplay>(script));
        port_config = PortConfig{960, 0x3F8, 4, 0x03, 0, 0};
        reply_timeout = 12;
        controller_info.type = type_qs3;
        controller_found = 1;
        graphics_mode = 0x12;
        EXPECT_EQ(graphics_enter(), 1);
        EXPECT_EQ(font_loaded, 1);
        test::on_every_poll(rig_->machine(), [this] { poll(); });
    }
    void TearDown() override { graphics_leave(); }
    sim::Controller& sim() { return rig_->controller(); }
    test::Picture picture() { return test::picture_of(rig_->machine()); }
    // Pixels other than the background in a band of the picture `p`
    // (rows y1 to y2, the whole width).
    static int ink(const test::Picture& p, int y1, int y2) {
        return p.count_other(0, y1, p.width - 1, y2, 0);
    }
    // The text in the screen font in the cells from pixel row y down,
    // centred across the picture: ink as wide as the font makes the text
    // (the rows around it are checked by the tests).
    static void expect_centred(const test::Picture& p, int y, const char* text) {
        SCOPED_TRACE(text);
        const int w = pc::graphics::gtext_width(text), left = p.width / 2 - w / 2;
        const test::InkBox box = test::ink_box(p, 0, y, p.width - 1, y + font_info.pixheight - 1);
        ASSERT_GT(box.pixels, 50);
        EXPECT_NEAR(box.left, left, 3);
        EXPECT_NEAR(box.right, left + w, 3);
    }
    std::vector<uint32_t> tones() {
        std::vector<uint32_t> hz;
        for (const auto& t : rig_->machine().pit().tone_log())
            hz.push_back(t.hz);
        return hz;
    }
    // What the user does on the n-th target shown (0-based): called once
    // when it appears.
    std::function<void(int)> on_target = [this](int) { sim().touch_target(30, rig_->now_us()); };
    // The picture when each target appeared.
    std::vector<test::Picture> prompts;
    // Called once when the warning appears.
    std::function<void()> on_warning = [this] { rig_->machine().push_key(0x1C0D); };
    bool warned = false;
    test::Picture warning;

    std::unique_ptr<test::SimRig> rig_;

  private:
    void poll() {
        const char* question = rig_->machine().question();
        if (!warned && question && std::string(question) == "a key after the calibration warning") {
            warned = true;
            warning = picture();
            on_warning();
        }
        if (!shown_target.visible) {
            sim().hide_target();
            return;
        }
        if (shown_target.drawn == drawn_) return;
        drawn_ = shown_target.drawn;
        sim().show_target(shown_target.x, shown_target.y);
        prompts.push_back(picture());
        on_target(static_cast<int>(prompts.size()) - 1);
    }
    uint16_t drawn_ = 0;
};

// Where a touch at a pixel is reported now, through the program's decoder.
double pixel_error(test::SimRig& rig, int x, int y) {
    while (rig.controller().touches_pending() != 0)
        pc::idle();
    output_format = report_tablet;
    channel_flush_rx(0);
    rig.controller().touch_pixel(x, y, 3, rig.now_us());
    uint16_t rx = 0, ry = 0, touching = 0;
    EXPECT_EQ(wait_touch_report(&rx, &ry, &touching), 1);
    // The rest of the touch goes before anything else is sent (a command
    // would cut it, and it would start over).
    while (rig.controller().touches_pending() != 0)
        pc::idle();
    sim::SensorPoint p = sim::display_pixel(sim::DisplaySize{}, {double(rx), double(ry)});
    return std::hypot(p.x - x, p.y - y);
}

TEST_F(TwoPoint, BothTouchesTakenCalibrateTheController) {
    EXPECT_GT(pixel_error(*rig_, 320, 240), 10) << "off before";
    EXPECT_EQ(two_point_calibration(), 1);
    ASSERT_EQ(prompts.size(), 2u);
    // Each target where it belongs, alone, with its prompt on row 240.
    EXPECT_EQ(test::target_drawn_at(prompts[0], 79, 419), "");
    EXPECT_EQ(test::ink_box(prompts[0], 0, 0, 639, 200).pixels, 0) << "no second target";
    expect_centred(prompts[0], 240, "Please touch the lower left target on the video display");
    EXPECT_EQ(ink(prompts[0], 200, 239) + ink(prompts[0], 255, 390), 0);
    EXPECT_EQ(test::target_drawn_at(prompts[1], 559, 60), "");
    EXPECT_EQ(test::ink_box(prompts[1], 0, 300, 639, 479).pixels, 0) << "the first one gone";
    expect_centred(prompts[1], 240, "Please touch the upper right target on the video display");
    EXPECT_EQ(prompts[0].colour(0), (std::array<int, 3>{0, 0, 42})) << "dark blue";
    EXPECT_EQ(rig_->commands(), std::vector<std::string>{"CX"});
    // Busy at each touchdown, 600 Hz after the first target and at the end.
    EXPECT_EQ(tones(), (std::vector<uint32_t>{330, 600, 330, 600}));
    for (auto [x, y] : {std::pair{320, 240}, std::pair{100, 80}, std::pair{560, 420}})
        EXPECT_LT(pixel_error(*rig_, x, y), 4) << x << "," << y;
}

TEST_F(TwoPoint, BusyKeepsTheTargetUpPastTheTimeOut) {
    // The finger comes after 8 s and stays 10 s: the controller says busy
    // every 2 s, and each time the wait starts again.
    on_target = [this](int n) {
        uint64_t at = rig_->now_us() + (n == 0 ? 8000000 : 0);
        uint16_t samples = n == 0 ? 1000 : 30;
        rig_->machine().scheduler().schedule_at(
            at, [this, samples] { sim().touch_target(samples, rig_->now_us()); });
    };
    const uint64_t start = rig_->now_us();
    EXPECT_EQ(two_point_calibration(), 1);
    EXPECT_GT(rig_->now_us() - start, 18000000u);
    const auto hz = tones();
    EXPECT_EQ(std::count(hz.begin(), hz.end(), 330u), 5 + 1);
    EXPECT_FALSE(warned);
}

TEST_F(TwoPoint, ARefusedTouchGoesOnToTheSecondAndWarns) {
    // The first touch in the middle of the picture, where no corner is.
    on_target = [this](int n) {
        if (n == 0)
            sim().touch_pixel(320, 240, 30, rig_->now_us());
        else
            sim().touch_target(30, rig_->now_us());
    };
    const auto factory = sim().block1();
    EXPECT_EQ(two_point_calibration(), 0);
    EXPECT_EQ(prompts.size(), 2u);
    EXPECT_EQ(tones(), (std::vector<uint32_t>{330, 175, 600, 330, 175}));
    EXPECT_TRUE(warned);
    // The four lines from 60 above the middle, and nothing else.
    ASSERT_GT(warning.width, 0);
    expect_centred(warning, 180, "WARNING");
    expect_centred(warning, 210, "One or more of the calibration touches were invalid.");
    expect_centred(warning, 225, "Will use a factory default calibration instead.");
    expect_centred(warning, 255, "Hit any key to continue...");
    EXPECT_EQ(ink(warning, 0, 179) + ink(warning, 195, 209) + ink(warning, 240, 254) +
                  ink(warning, 270, 479),
              0);
    EXPECT_EQ(rig_->machine().keys_buffered(), 0u) << "the key was taken";
    EXPECT_EQ(sim().block1(), factory) << "the controller's factory calibration";
}

TEST_F(TwoPoint, AKeyCancelsAndResets) {
    on_target = [this](int) { rig_->machine().push_key(0x1C0D); };
    EXPECT_EQ(two_point_calibration(), 0);
    EXPECT_EQ(rig_->commands(), (std::vector<std::string>{"CX", "R"}));
    EXPECT_FALSE(sim().two_point_running());
    const test::Picture p = picture();
    expect_centred(p, 240, "***** Calibration canceled by user *****");
    EXPECT_EQ(ink(p, 255, 479), 0);
    EXPECT_EQ(test::ink_box(p, 0, 0, 639, 230).pixels, 0) << "the target gone";
    EXPECT_EQ(tones(), std::vector<uint32_t>{175});
    EXPECT_EQ(rig_->machine().keys_buffered(), 0u);
}

TEST_F(TwoPoint, NoTouchTimesOutAfter182Ticks) {
    on_target = [](int) {};
    const uint64_t start = rig_->now_us();
    EXPECT_EQ(two_point_calibration(), 0);
    const uint64_t waited = rig_->now_us() - start;
    EXPECT_GE(waited, test::ticks_us(182));
    EXPECT_LE(waited, test::ticks_us(182 + 14)); // and the reply time-out in play
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(tones(), std::vector<uint32_t>{175});
    EXPECT_EQ(rig_->commands(), std::vector<std::string>{"CX"}) << "no reset";
    EXPECT_EQ(test::ink_box(picture(), 0, 0, 639, 479).pixels, 0) << "the screen cleared";
}

TEST_F(TwoPoint, WithoutTheFontNothingIsWrittenAndNoKeyAwaited) {
    // The screen as graphics_enter leaves it when the font file is missing.
    pc::graphics::unregister_fonts();
    font_loaded = 0;
    on_target = [this](int n) {
        if (n == 0)
            sim().touch_pixel(320, 240, 30, rig_->now_us());
        else
            sim().touch_target(30, rig_->now_us());
    };
    on_warning = [] { ADD_FAILURE() << "no warning without the font"; };
    EXPECT_EQ(two_point_calibration(), 0);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(test::target_drawn_at(prompts[0], 79, 419), "");
    EXPECT_EQ(ink(prompts[0], 0, 390), 0) << "no prompt";
    EXPECT_EQ(ink(prompts[1], 90, 479), 0) << "no prompt";
    EXPECT_EQ(tones().back(), 175u);
    EXPECT_EQ(ink(picture(), 0, 479), 0) << "no warning";
}

TEST_F(TwoPoint, RefusedCalibrationEndsSilently) {
    sim().refuse_command("CX");
    EXPECT_EQ(two_point_calibration(), 0);
    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(tones().empty());
}

} // namespace
