/*
 * Moves the clock from event to event, reading the queue anew each time, so events added by an
 * event run too.
 */
#include "tests/support/device_rig.h"

#include <algorithm>

namespace test {

void DeviceRig::run_until(uint64_t t) {
    while (!scheduler.empty() && scheduler.next_due_us() <= t) {
        // An overdue event must not turn the clock back.
        now = std::max(now, scheduler.next_due_us());
        scheduler.run_one_due(now);
    }
    now = std::max(now, t);
}

void DeviceRig::run_all() {
    while (!scheduler.empty())
        run_until(scheduler.next_due_us());
}

} // namespace test
