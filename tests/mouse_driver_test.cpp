// The mouse driver on its own: a display that has a mouse or not, no
// machine around it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/mouse_driver.h"

namespace {

class MouseDisplay final : public host::Display {
  public:
    explicit MouseDisplay(bool mouse) : mouse_(mouse) {}
    bool open(std::string&) override { return true; }
    void refresh(const host::TextScreen&) override {}
    void close() override {}
    void read_input(uint64_t, host::InputSink&) override {}
    bool has_mouse() const override { return mouse_; }

  private:
    bool mouse_;
};

// Loads only AX, CX and DX and leaves the other registers as Regs starts them. The result is a
// copy, so a test can read AX, BX, CX and DX after later calls have changed the driver.
pc::Regs call(pc::MouseDriver& driver, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    driver.service(r);
    return r;
}

// The expected BX after reset also decides the later read: a press is fed in either way, and it
// shows as BX = 1 only where the reset found a mouse.
TEST(MouseDriver, ResetFindsTheMouseOnlyWhenTheDisplayHasOne) {
    MouseDisplay with(true), without(false);
    struct Case {
        const char* name;
        const host::Display* display;
        uint16_t ax, bx;
    } cases[] = {
        {"mouse", &with, 0xFFFF, 2}, {"no mouse", &without, 0, 0}, {"no display", nullptr, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::MouseDriver driver(c.display);
        pc::Regs r = call(driver, 0x0000);
        EXPECT_EQ(r.ax, c.ax);
        EXPECT_EQ(r.bx, c.bx);
        driver.input(8, 8, true);
        r = call(driver, 0x0003);
        EXPECT_EQ(r.bx, c.bx ? 1 : 0) << "a driver that is not there reports nothing";
    }
}

// Every test starts from a driver that has been reset once with a mouse present. display_ is
// declared before driver_ because the driver is built from its address.
class MouseDriverTest : public testing::Test {
  protected:
    MouseDriverTest() { call(driver_, 0x0000); }
    MouseDisplay display_{true};
    pc::MouseDriver driver_{&display_};
};

// The counter goes -1, 0, 0 for the two shows, then -1, -2 for the two hides, and back to -1 after
// one show.
TEST_F(MouseDriverTest, ShowAndHideNestAndShowNeverGoesPastVisible) {
    EXPECT_EQ(driver_.state().show_counter, -1) << "hidden after reset";
    call(driver_, 0x0001);
    call(driver_, 0x0001);
    EXPECT_EQ(driver_.state().show_counter, 0);
    call(driver_, 0x0002);
    call(driver_, 0x0002);
    call(driver_, 0x0001);
    EXPECT_EQ(driver_.state().show_counter, -1) << "two hides need two shows";
}

// The kept range is 0 to 639 across and 0 to 199 down. Function 4 receives -5 as 65531, so it must
// read the word as signed to arrive at 0 and not at 639.
TEST_F(MouseDriverTest, PositionsAreKeptOnTheTextScreen) {
    struct Case {
        int x, y;
        uint16_t cx, dx;
    } cases[] = {{100, 50, 100, 50}, {-5, 500, 0, 199}, {640, -1, 639, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        driver_.input(c.x, c.y, false);
        pc::Regs r = call(driver_, 0x0003);
        EXPECT_EQ(r.cx, c.cx);
        EXPECT_EQ(r.dx, c.dx);
        call(driver_, 0x0004, uint16_t(c.x), uint16_t(c.y)); // set position, as signed words
        r = call(driver_, 0x0003);
        EXPECT_EQ(r.cx, c.cx);
        EXPECT_EQ(r.dx, c.dx);
    }
}

// A press and release that both arrive before a read are spread over two reads, 1 and then 0. Once
// a read has reported the press, nothing holds the release back. The reset in the fixture does not
// count towards the four reads.
TEST_F(MouseDriverTest, ClickBetweenTwoReadsIsSeenOnce) {
    driver_.input(80, 16, true);
    driver_.input(80, 16, false);
    EXPECT_EQ(call(driver_, 0x0003).bx, 1) << "the press is not lost";
    EXPECT_EQ(call(driver_, 0x0003).bx, 0) << "the release follows on the next read";
    driver_.input(80, 16, true);
    EXPECT_EQ(call(driver_, 0x0003).bx, 1);
    driver_.input(88, 16, false);
    pc::Regs r = call(driver_, 0x0003);
    EXPECT_EQ(r.bx, 0) << "a release after the press was read takes effect at once";
    EXPECT_EQ(r.cx, 88);
    EXPECT_EQ(driver_.state().reads, 4u);
}

} // namespace
