#include "pc/scheduler.h"

#include "host/clock.h"

namespace pc {

EventId Scheduler::schedule_at(uint64_t at_us, std::function<void()> action) {
    EventId id = next_id_++;
    events_.emplace(Key{at_us, id}, std::move(action));
    when_[id] = at_us;
    return id;
}

void Scheduler::cancel(EventId id) {
    auto it = when_.find(id);
    if (it == when_.end()) return;
    events_.erase(Key{it->second, id});
    when_.erase(it);
}

uint64_t Scheduler::next_due_us() const {
    return events_.empty() ? host::never_us : events_.begin()->first.at_us;
}

bool Scheduler::run_one_due(uint64_t now_us) {
    if (events_.empty() || events_.begin()->first.at_us > now_us) return false;
    auto node = events_.extract(events_.begin());
    when_.erase(node.key().id);
    node.mapped()();
    return true;
}

} // namespace pc
