// The event schedule of the virtual PC: callbacks due at given times on the
// process clock. Devices schedule their own next event (the next timer tick,
// the end of a character on the line, a simulated reply).
//
// Every byte on a simulated line is a handful of events, so scheduling one
// allocates nothing: the callback is kept inside the event (EventAction), and
// the few pending events sit in one vector in the order they will run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

namespace pc {

using EventId = uint64_t;

// The callback of an event: a callable of up to `capacity` bytes whose
// captures copy as plain bytes (pointers, numbers, small records), stored in
// place.
class EventAction {
  public:
    static constexpr size_t capacity = 32;

    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, EventAction> && std::is_invocable_r_v<void, F&>)
        EventAction(F f)
        : call_(&call<F>) { // implicit: a lambda is passed as it is
        static_assert(sizeof(F) <= capacity, "an event's callback captures too much");
        static_assert(alignof(F) <= alignof(std::max_align_t));
        static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                      "an event's callback may capture only what copies as plain bytes");
        ::new (static_cast<void*>(storage_)) F(f);
    }

    void operator()() { call_(storage_); }

  private:
    template <class F> static void call(void* f) { (*static_cast<F*>(f))(); }

    alignas(std::max_align_t) unsigned char storage_[capacity];
    void (*call_)(void*);
};

class Scheduler {
  public:
    Scheduler();
    // Events due at the same time run in the order they were scheduled.
    EventId schedule_at(uint64_t at_us, EventAction action);
    void cancel(EventId id);
    // Time of the earliest pending event, or host::never_us.
    uint64_t next_due_us() const;
    // Runs the earliest event if it is due at `now_us`. Returns false when
    // nothing was due.
    bool run_one_due(uint64_t now_us);
    bool empty() const { return events_.empty(); }

  private:
    struct Event {
        uint64_t at_us;
        EventId id;
        EventAction action;
    };
    // Latest first: the next one to run is at the back.
    std::vector<Event> events_;
    EventId next_id_ = 1;
};

} // namespace pc
