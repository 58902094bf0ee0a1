// The draw test against a simulated controller on the graphics screen:
// where reports are drawn, strokes and dots, the keys and what each model is
// offered, the panel, checked on the pixels and on the commands sent.
#include "graphics/draw_test.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_options.h"
#include "common/state.h"
#include "graphics/video.h"
#include "host/headless.h"
#include "host/script.h"
#include "link/channel.h"
#include "link/commands.h"
#include "link/identify.h"
#include "link/protocol.h"
#include "pc/graphics.h"
#include "pc/pc.h"
#include "tests/support/graphics_rig.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_state.h"
#include "tests/support/screen_watch.h"

namespace {

// Keys as the BIOS gives them.
constexpr uint16_t key_space = 0x3920, key_esc = 0x011B, key_q = 0x1071;
constexpr uint16_t key_b = 0x3062, key_g = 0x2267, key_d = 0x2064, key_l = 0x266C;
constexpr uint16_t key_p = 0x1970, key_f = 0x2166, key_a = 0x1E61, key_x = 0x2D78;
constexpr uint16_t key_alt_d = 0x2000, key_alt_s = 0x1F00, key_alt_h = 0x2300;

class DrawTest : public testing::Test {
  protected:
    // A controller of `type`; the sensor in front of the picture without
    // distortion or jitter, so a finger is reported within a pixel or two of
    // where it is.
    void start(const std::string& model, uint8_t type) {
        test::fresh_program_state();
        steps_.clear();
        pictures_.clear();
        idle_since_ = 0;
        host::Script script;
        std::string error;
        EXPECT_TRUE(host::parse_script("sleep 3600000", script, error)) << error;
        rig_ = std::make_unique<test::SimRig>(
            "model=" + model + ",port=COM1,offset=0/0,scale=100/100,bow=0,jitter=0,cable=blank",
            true, "", std::make_shared<host::HeadlessDisplay>(script));
        port_config = PortConfig{960, 0x3F8, 4, 0x03, 0, 0};
        reply_timeout = 12;
        controller_info.type = type;
        controller_found = 1;
        graphics_mode = 0x12;
        ASSERT_EQ(graphics_enter(), 1);
        test::on_every_poll(rig_->machine(), [this] { poll(); });
    }
    void TearDown() override {
        if (!rig_) return;
        graphics_leave();
        rig_.reset();
    }

    // What the user does, one step at a time: each step runs once the
    // program has waited in the test for 100 ms with nothing left to take
    // (no key, no touch; the last report has long come in); before each step
    // the picture is kept.
    void then(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void key(uint16_t k) {
        then([this, k] { rig_->machine().push_key(k); });
    }
    // A finger on (x, y) for a tenth of a second, or dragged from (x, y)
    // to (x2, y2) over half a second.
    void press(int x, int y) {
        then([this, x, y] {
            sim().finger_down(x, y, rig_->now_us());
            rig_->machine().scheduler().schedule_at(rig_->now_us() + 100000,
                                                    [this] { sim().finger_up(rig_->now_us()); });
        });
    }
    void drag(int x, int y, int x2, int y2) {
        then([this, x, y, x2, y2] {
            for (int i = 0; i <= 10; ++i)
                rig_->machine().scheduler().schedule_at(
                    rig_->now_us() + uint64_t(i) * 50000, [this, i, x, y, x2, y2] {
                        sim().finger_down(x + (x2 - x) * i / 10, y + (y2 - y) * i / 10,
                                          rig_->now_us());
                    });
            rig_->machine().scheduler().schedule_at(rig_->now_us() + 520000,
                                                    [this] { sim().finger_up(rig_->now_us()); });
        });
    }
    // Runs the test to its end (Escape after the last step); pictures()[i]
    // is the screen before step i, the last one the screen at Escape.
    void run() {
        key(key_esc);
        EXPECT_EQ(draw_test(2048, font_info), 0);
        EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps not taken";
    }
    sim::Controller& sim() { return rig_->controller(); }
    const std::vector<test::Picture>& pictures() const { return pictures_; }
    std::vector<std::string> commands() { return rig_->commands(); }

    std::unique_ptr<test::SimRig> rig_;

  private:
    void poll() {
        pc::Machine& m = rig_->machine();
        const bool idle = m.question() && std::string(m.question()) == "Draw" &&
                          m.keys_buffered() == 0 && sim().touches_pending() == 0 &&
                          !sim().finger_is_down();
        if (!idle) {
            idle_since_ = 0;
            return;
        }
        if (idle_since_ == 0) idle_since_ = rig_->now_us();
        if (rig_->now_us() - idle_since_ < 100000 || steps_.empty()) return;
        idle_since_ = 0;
        pictures_.push_back(test::picture_of(m));
        auto step = std::move(steps_.front());
        steps_.pop_front();
        step();
    }
    std::deque<std::function<void()>> steps_;
    std::vector<test::Picture> pictures_;
    uint64_t idle_since_ = 0;
};

// Ink (any colour but the background) near a pixel.
bool ink_near(const test::Picture& p, int x, int y, int r = 2) {
    return test::ink_box(p, x - r, y - r, x + r, y + r).pixels > 0;
}

TEST_F(DrawTest, GridPanelAndReportsOnTheScreen) {
    start("QS3", type_qs3);
    key(key_space); // the panel goes
    then([this] { sim().touch(0, 0, 1, rig_->now_us()); });
    then([this] { sim().touch(2047, 2047, 1, rig_->now_us()); });
    run();
    ASSERT_EQ(pictures().size(), 4u);
    // At the start: the grid, nine lines each way with both edges, and the
    // panel over the middle.
    const test::Picture& first = pictures()[0];
    EXPECT_EQ(first.colour(0), (std::array<int, 3>{0, 0, 42}));
    for (int x : {0, 80, 160, 240, 320, 400, 480, 560, 639}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(first.count(x, 0, x, 200, 15), 201);
        EXPECT_EQ(first.at(x == 639 ? 638 : x + 1, 30), 0);
    }
    for (int y : {0, 60, 120, 180, 360, 420, 479})
        EXPECT_EQ(first.count(0, y, 639, y, 15), 640) << y;
    // The panel: light grey from x = 10 to 629, from row 230 six font
    // heights down, a yellow border, its texts in black.
    const int bottom = 230 + 6 * font_info.pixheight;
    EXPECT_EQ(first.at(10, 230), 14);
    EXPECT_EQ(first.at(629, bottom), 14);
    EXPECT_EQ(first.at(12, bottom - 2), 7);
    EXPECT_GT(first.count(11, 231, 628, bottom - 1, 0), 500) << "texts";
    // Space took it away and put the grid back under it.
    const test::Picture& hidden = pictures()[1];
    EXPECT_EQ(hidden.count(11, 231, 628, bottom - 1, 7), 0);
    EXPECT_EQ(hidden.count(320, 0, 320, 479, 15), 480);
    // (0, 0) at (1, 478), (2047, 2047) at (638, 1).
    EXPECT_EQ(pictures()[2].at(1, 478), 15);
    EXPECT_EQ(pictures()[2].count_other(0, 0, 639, 479, 0) - hidden.count_other(0, 0, 639, 479, 0),
              1);
    EXPECT_EQ(pictures()[3].at(638, 1), 15);
    EXPECT_EQ(pictures()[3].count_other(0, 0, 639, 479, 0) -
                  pictures()[2].count_other(0, 0, 639, 479, 0),
              1)
        << "a point, not a line from the last one";
    EXPECT_EQ(output_format & 0x0F, report_tablet);
}

TEST_F(DrawTest, StrokesEndAtALiftAndDotsModeDrawsOnlyThePoints) {
    start("QS3", type_qs3);
    key(key_space);
    key(key_b); // a blank screen to draw on
    drag(100, 100, 200, 100);
    drag(300, 200, 400, 200);
    key(key_d);
    drag(100, 300, 400, 300);
    key(key_l);
    key(key_space); // the panel shows the lines drawn under it afterwards
    run();
    // Where the controller reports a finger on pixel (x, y), drawn on the
    // screen (its factory calibration is not the picture's).
    auto drawn = [this](double x, double y) {
        const sim::SensorPoint r = sim().report_for_pixel(x, y);
        return std::pair<int, int>{int(r.x) * 638 / 2048 + 1, 478 - int(r.y) * 478 / 2048};
    };
    const test::Picture& lines = pictures()[4];
    // Each stroke is a line along the drag.
    for (int i = 1; i < 20; ++i) {
        auto [x, y] = drawn(100 + 5 * i, 100);
        EXPECT_TRUE(ink_near(lines, x, y)) << x << "," << y;
        auto [x2, y2] = drawn(300 + 5 * i, 200);
        EXPECT_TRUE(ink_near(lines, x2, y2)) << x2 << "," << y2;
    }
    // Nothing joins the end of the first to the start of the second.
    for (double f : {0.25, 0.5, 0.75}) {
        auto [x, y] = drawn(200 + 100 * f, 100 + 100 * f);
        EXPECT_FALSE(ink_near(lines, x, y, 4)) << x << "," << y;
    }
    // Dots: the eleven places the finger was, and nothing between them.
    const test::Picture& dots = pictures()[6];
    int points = 0, gaps = 0;
    for (int i = 0; i <= 10; ++i) {
        auto [x, y] = drawn(100 + 30 * i, 300);
        points += ink_near(dots, x, y, 1);
        auto [gx, gy] = drawn(115 + 30 * i, 300);
        if (i < 10) gaps += ink_near(dots, gx, gy, 4);
    }
    EXPECT_EQ(points, 11);
    EXPECT_EQ(gaps, 0);
}

TEST_F(DrawTest, LowerCaseKeysAndBThenG) {
    start("QS3", type_qs3);
    key(key_b); // hides the panel and blanks the screen
    key(key_g); // the panel stays hidden; the grid again
    key(key_x); // not a key of the test: the panel again
    key(key_space);
    key(key_q);
    EXPECT_EQ(draw_test(2048, font_info), 0);
    ASSERT_EQ(pictures().size(), 5u);
    const test::Picture &border = pictures()[1], &grid = pictures()[2];
    EXPECT_EQ(border.count(320, 1, 320, 478, 15), 0) << "no grid";
    EXPECT_EQ(border.count(0, 0, 0, 479, 15), 480) << "the border";
    EXPECT_EQ(border.count(639, 0, 639, 479, 15), 480);
    EXPECT_EQ(border.count(11, 231, 628, 240, 7), 0) << "no panel";
    EXPECT_EQ(grid.count(320, 0, 320, 479, 15), 480);
    EXPECT_EQ(grid.count(11, 231, 628, 240, 7), 0) << "no panel";
    EXPECT_GT(pictures()[3].count(11, 231, 628, 240, 7), 1000) << "the panel";
    EXPECT_EQ(pictures()[4].pixels, grid.pixels) << "Space hid it again";
    EXPECT_EQ(rig_->machine().keys_buffered(), 0u);
}

TEST_F(DrawTest, PenFingerAndFormatKeysByModel) {
    struct Case {
        const char* model;
        uint8_t type;
        std::vector<std::string> sent; // after Tablet, stream (and MT) at the start
    };
    const Case cases[] = {
        {"QS3", type_qs3, {}},                 // neither offered
        {"PX7", type_px7, {"PO", "FO", "PF"}}, // pen commands, no Decimal
        {"QS", type_qs, {"FD", "MS", "MT"}},   // Decimal, no pen commands
        {"ZR-B PX8", type_zrb_px8, {"PO", "FO", "PF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        start(c.model, c.type);
        key(key_space);
        key(key_p);
        key(key_f);
        key(key_a);
        key(key_space); // the panel again, then Alt+D with it shown
        key(key_alt_d);
        run();
        std::vector<std::string> sent = commands();
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(sent[0], "FT");
        EXPECT_EQ(sent[1], "MS");
        sent.erase(sent.begin(), sent.begin() + 3);
        EXPECT_EQ(sent, c.sent);
        // The panel drawn again after Alt+D shows the format in force.
        const auto& before = pictures()[5];
        const auto& after = pictures()[6];
        if (c.type == type_qs)
            EXPECT_NE(before.pixels, after.pixels) << "the format line changed";
        else
            EXPECT_EQ(before.pixels, after.pixels) << "the same panel";
        EXPECT_GT(after.count(11, 231, 628, 240, 7), 1000);
        graphics_leave();
        rig_.reset();
    }
}

TEST_F(DrawTest, CoordinatesShownAndHidden) {
    start("QS3", type_qs3);
    key(key_space);
    key(key_alt_s);
    then([this] { sim().touch(1024, 512, 1, rig_->now_us()); });
    key(key_alt_h);
    run();
    // Written at the bottom, centred, white on cyan.
    const int top = 480 - (font_info.pixheight + 10);
    const int w = pc::graphics::gtext_width("8888, 8888");
    const test::Picture& shown = pictures()[3];
    EXPECT_GT(shown.count(320 - w / 2, top, 320 + w / 2, top + font_info.pixheight, 3), 100);
    EXPECT_GT(shown.count(320 - w / 2, top, 320 + w / 2, top + font_info.pixheight, 15), 30);
    EXPECT_EQ(pictures()[2].count(0, 0, 639, 479, 3), 0) << "nothing before the report";
    const test::Picture& hidden = pictures()[4];
    EXPECT_EQ(hidden.count(0, 0, 639, 479, 3), 0);
    EXPECT_EQ(hidden.count(320 - w / 2 + 2, top + 1, 320, top + font_info.pixheight - 1, 15), 0);
}

TEST_F(DrawTest, TabletRefusedIsSaidAndTheTestRunsAnyway) {
    start("QS3", type_qs3);
    sim().refuse_command("FT");
    test::Picture said;
    test::on_every_poll(rig_->machine(), [&] {
        const char* q = rig_->machine().question();
        if (said.width || !q || std::string(q) != "a key in the draw test") return;
        said = test::picture_of(rig_->machine());
        rig_->machine().push_key(0x1C0D);
    });
    run();
    ASSERT_GT(said.width, 0);
    // Built-in text: rows 9 and 12 of 16-pixel cells, from columns 20 and 22.
    const test::InkBox error = test::ink_box(said, 0, 128, 639, 143);
    EXPECT_GE(error.left, 19 * 8);
    EXPECT_GT(error.pixels, 100);
    const test::InkBox hint = test::ink_box(said, 0, 176, 639, 191);
    EXPECT_GE(hint.left, 21 * 8);
    EXPECT_GT(hint.pixels, 50);
    EXPECT_FALSE(pictures().empty()) << "the test ran";
}

} // namespace
