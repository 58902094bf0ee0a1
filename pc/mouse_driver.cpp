/*
 * Keeps one mouse state that two sides share. The display side feeds positions and the left button
 * through input, and the program reads or changes them through service, which install hooks to INT
 * 33h. The read counter links the two, so that a release can wait until its press has been read.
 */
#include "pc/mouse_driver.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {
constexpr int max_x_px = 639;
constexpr int max_y_px = 199;
} // namespace

void MouseDriver::install(Machine& machine) {
    machine.set_service(0x33, [this](Regs& r) { service(r); });
}

void MouseDriver::input(int x_px, int y_px, bool left_down) {
    State& s = state_;
    s.x_px = std::clamp(x_px, 0, max_x_px);
    s.y_px = std::clamp(y_px, 0, max_y_px);
    // A press at reads = 5 stores 5; a release while the count is still 5 is deferred, and read 6
    // reports the button down before clearing it.
    if (left_down && !s.left) s.press_seen_after = s.reads;
    if (!left_down && s.left && s.reads == s.press_seen_after) {
        s.release_pending = true; // nobody has seen the press yet
        return;
    }
    s.release_pending = false;
    s.left = left_down;
}

void MouseDriver::service(Regs& r) {
    State& s = state_;
    switch (r.ax) {
    case 0x0000: // reset
        s.present = display_ && display_->has_mouse();
        s.show_counter = -1;
        s.x_px = 320;
        s.y_px = 100;
        r.ax = s.present ? 0xFFFF : 0x0000;
        r.bx = s.present ? 2 : 0;
        break;
    case 0x0001:
        if (s.show_counter < 0) ++s.show_counter;
        break;
    case 0x0002:
        --s.show_counter;
        break;
    case 0x0003:
        if (!s.present) break;
        ++s.reads;
        r.bx = s.left ? 1 : 0;
        r.cx = uint16_t(s.x_px);
        r.dx = uint16_t(s.y_px);
        if (s.release_pending) {
            s.release_pending = false;
            s.left = false;
        }
        break;
    case 0x0004:
        // The signed cast makes CX = FFFFh count as -1, which clamps to 0 instead of 639.
        s.x_px = std::clamp<int>(int16_t(r.cx), 0, max_x_px);
        s.y_px = std::clamp<int>(int16_t(r.dx), 0, max_y_px);
        break;
    default:
        break;
    }
}

} // namespace pc
