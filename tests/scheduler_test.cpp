// The event schedule: events run by time, those of the same time in the
// order they were scheduled, each exactly once unless cancelled, with what
// their callbacks captured.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/clock.h"
#include "pc/scheduler.h"

namespace {

// Runs everything due up to `until`, moving time to each event as it comes.
void run_until(pc::Scheduler& s, uint64_t until) {
    while (s.next_due_us() <= until)
        ASSERT_TRUE(s.run_one_due(s.next_due_us()));
}

TEST(Scheduler, RunsByTimeAndSameTimesInTheOrderScheduled) {
    pc::Scheduler s;
    std::string ran;
    EXPECT_EQ(s.next_due_us(), host::never_us);
    EXPECT_FALSE(s.run_one_due(1000));
    const struct {
        uint64_t at;
        char name;
    } events[] = {{30, 'a'}, {10, 'b'}, {30, 'c'}, {20, 'd'}, {10, 'e'}, {30, 'f'}, {5, 'g'}};
    for (const auto& e : events) {
        const char name = e.name;
        s.schedule_at(e.at, [&ran, name] { ran.push_back(name); });
    }
    EXPECT_EQ(s.next_due_us(), 5u);
    EXPECT_FALSE(s.run_one_due(4));
    EXPECT_TRUE(s.run_one_due(10));
    EXPECT_TRUE(s.run_one_due(10));
    EXPECT_TRUE(s.run_one_due(10));
    EXPECT_FALSE(s.run_one_due(10)); // the next one is due at 20
    EXPECT_EQ(ran, "gbe");
    run_until(s, 30);
    EXPECT_EQ(ran, "gbedacf");
    EXPECT_TRUE(s.empty());
}

TEST(Scheduler, CancelledEventsNeverRunAndOthersKeepTheirOrder) {
    pc::Scheduler s;
    std::string ran;
    auto add = [&](uint64_t at, char name) {
        return s.schedule_at(at, [&ran, name] { ran.push_back(name); });
    };
    add(10, 'a');
    pc::EventId b = add(10, 'b');
    add(10, 'c');
    pc::EventId d = add(40, 'd');
    add(40, 'e');
    s.cancel(b);
    // An event that cancels a later one, and schedules one due at once: that
    // one runs after the events already waiting for the same time.
    s.schedule_at(20, [&] {
        ran.push_back('x');
        s.cancel(d);
        s.schedule_at(40, [&ran] { ran.push_back('y'); });
    });
    run_until(s, 10);
    EXPECT_EQ(ran, "ac");
    s.cancel(b); // long gone: nothing happens
    run_until(s, 100);
    EXPECT_EQ(ran, "acxey");
    EXPECT_TRUE(s.empty());
}

TEST(Scheduler, ManyEventsKeepWhatTheirCallbacksCaptured) {
    // More than usually wait at once, scheduled out of order, each with a
    // callback as large as an event keeps.
    pc::Scheduler s;
    std::vector<uint64_t> seen;
    constexpr uint64_t count = 100;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = (i * 37) % count;          // every time once
        const uint64_t tag[3] = {at, at * 7 + 1, ~at}; // fills the callback's room
        s.schedule_at(at, [&seen, tag] {
            const bool intact = tag[1] == tag[0] * 7 + 1 && tag[2] == ~tag[0];
            seen.push_back(intact ? tag[0] : host::never_us);
        });
    }
    run_until(s, count);
    ASSERT_EQ(seen.size(), count);
    for (uint64_t t = 0; t < count; ++t)
        EXPECT_EQ(seen[t], t);
}

} // namespace
