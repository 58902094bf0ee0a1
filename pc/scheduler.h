// The event schedule of the virtual PC: callbacks due at given times on the
// process clock. Devices schedule their own next event (the next timer tick,
// the end of a character on the line, a simulated reply).
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace pc {

using EventId = uint64_t;

class Scheduler {
  public:
    EventId schedule_at(uint64_t at_us, std::function<void()> action);
    void cancel(EventId id);
    // Time of the earliest pending event, or host::never_us.
    uint64_t next_due_us() const;
    // Runs the earliest event if it is due at `now_us`. Returns false when
    // nothing was due.
    bool run_one_due(uint64_t now_us);
    bool empty() const { return events_.empty(); }

  private:
    struct Key {
        uint64_t at_us;
        EventId id;
        bool operator<(const Key& o) const {
            return at_us != o.at_us ? at_us < o.at_us : id < o.id;
        }
    };
    std::map<Key, std::function<void()>> events_;
    std::map<EventId, uint64_t> when_;
    EventId next_id_ = 1;
};

} // namespace pc
