#include "pc/scheduler.h"

#include <algorithm>

#include "host/clock.h"

namespace pc {

namespace {
// Timer tick, a character in each direction of a line or two, a FIFO
// time-out, a simulated controller: rarely more than this wait at once.
constexpr size_t usual_pending = 16;
} // namespace

Scheduler::Scheduler() {
    events_.reserve(usual_pending);
}

EventId Scheduler::schedule_at(uint64_t at_us, EventAction action) {
    EventId id = next_id_++;
    // After every event due later, and before those due at the same time or
    // earlier: those were scheduled first (smaller ids) and run first.
    auto at = std::partition_point(events_.begin(), events_.end(),
                                   [at_us](const Event& e) { return e.at_us > at_us; });
    events_.insert(at, Event{at_us, id, action});
    return id;
}

void Scheduler::cancel(EventId id) {
    auto it =
        std::find_if(events_.begin(), events_.end(), [id](const Event& e) { return e.id == id; });
    if (it != events_.end()) events_.erase(it);
}

uint64_t Scheduler::next_due_us() const {
    return events_.empty() ? host::never_us : events_.back().at_us;
}

bool Scheduler::run_one_due(uint64_t now_us) {
    if (events_.empty() || events_.back().at_us > now_us) return false;
    // A copy: the action may schedule further events, which moves the vector.
    EventAction action = events_.back().action;
    events_.pop_back();
    action();
    return true;
}

} // namespace pc
