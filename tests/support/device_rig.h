// The clock and event schedule that device tests run their devices on: time
// stands still until the test lets it move, and then goes from one due
// event to the next, so a test sees each device exactly at the moments its
// events fall.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/scheduler.h"

namespace test {

class DeviceRig {
  public:
    explicit DeviceRig(uint64_t start_us = 0) : now(start_us) {}
    DeviceRig(const DeviceRig&) = delete;
    DeviceRig& operator=(const DeviceRig&) = delete;

    // What a device is given as its clock.
    std::function<uint64_t()> clock() {
        return [this] { return now; };
    }
    // Runs every event due by `t`, in order, and then stands at `t` (or
    // where it was, if that is later).
    void run_until(uint64_t t);
    void run_for(uint64_t us) { run_until(now + us); }
    // Runs events until none is left.
    void run_all();

    pc::Scheduler scheduler;
    uint64_t now;
};

} // namespace test
