// The mouse driver (INT 33h), in text-mode pixels: 8 x 8 per cell, 640 x 200.
//
//   AX = 0000h  reset: AX = FFFFh and BX = 2 buttons when a mouse is there
//        0001h  show the pointer        0002h  hide it (calls nest)
//        0003h  position CX, DX and buttons BX (bit 0: left)
//        0004h  set the position to CX, DX
//
// A click that came and went between two reads is kept: the release takes
// effect after the program's next read, so a fast click is never lost.
#pragma once

#include <cstdint>

#include "host/display.h"
#include "pc/pc.h"

namespace pc {

class Machine;

class MouseDriver {
  public:
    struct State {
        bool present = false;
        int x_px = 320, y_px = 100;
        bool left = false;
        int show_counter = -1; // pointer drawn when 0
        uint64_t reads = 0;    // position reads by the program
        // A release that came before the program had read the press: it
        // takes effect after the next read.
        bool release_pending = false;
        uint64_t press_seen_after = 0; // reads count when the press came
    };

    // `display` says whether a mouse is there (none: no mouse).
    explicit MouseDriver(const host::Display* display) : display_(display) {}
    MouseDriver(const MouseDriver&) = delete;
    MouseDriver& operator=(const MouseDriver&) = delete;

    // Takes INT 33h of `machine`.
    void install(Machine& machine);
    void service(Regs& r);
    // The mouse as the display reports it, in text-mode pixels.
    void input(int x_px, int y_px, bool left_down);
    const State& state() const { return state_; }

  private:
    const host::Display* display_;
    State state_;
};

} // namespace pc
