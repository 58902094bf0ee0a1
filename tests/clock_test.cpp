// The clocks: how long the real clock still waits for a deadline, that its
// waits never end early, end at once for input, and that a failing wait
// ends the process instead of passing for a time-out.
#include "host/clock.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

TEST(Clock, WaitLeftIsExactToTheNanosecond) {
    struct Case {
        const char* name;
        uint64_t deadline_us;
        int64_t now_ns;
        int64_t left_ns;
    } cases[] = {
        {"no deadline", host::never_us, 5000, -1},
        {"deadline reached", 1000, 1000000, 0},
        {"deadline passed", 1000, 2500000, 0},
        {"a byte time at 19200 baud", 1000, 479500, 520500},
        {"less than a microsecond", 1000, 999999, 1},
        {"several seconds", 7000000, 1000, 6999999000},
        {"further than the longest wait", 5000000000, 0, int64_t(host::longest_wait_us) * 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::wait_left_ns(c.deadline_us, c.now_ns), c.left_ns);
    }
}

TEST(Clock, RealWaitsNeverEndBeforeTheirDeadline) {
    host::RealClock clock;
    for (uint64_t after_us : {1, 90, 260, 520}) {
        SCOPED_TRACE(after_us);
        const uint64_t deadline = clock.now_us() + after_us;
        EXPECT_FALSE(clock.wait_until(deadline, {}));
        EXPECT_GE(clock.now_us(), deadline);
    }
}

TEST(Clock, RealWaitEndsAtOnceForInput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    host::RealClock clock;
    EXPECT_TRUE(clock.wait_until(host::never_us, {-1, fds[0]}));
    close(fds[0]);
    close(fds[1]);
}

TEST(Clock, VirtualClockJumpsToTheDeadlineAndNeverBack) {
    host::VirtualClock clock;
    EXPECT_FALSE(clock.wait_until(520, {}));
    EXPECT_EQ(clock.now_us(), 520u);
    clock.wait_until(100, {});
    EXPECT_EQ(clock.now_us(), 520u);
    clock.wait_until(host::never_us, {});
    EXPECT_EQ(clock.now_us(), 520u);
}

// More descriptors than the process may have open: the poll fails with
// EINVAL, which no number of retries would mend.
void wait_on_too_many_descriptors() {
    rlimit few{};
    few.rlim_cur = few.rlim_max = 16;
    setrlimit(RLIMIT_NOFILE, &few);
    host::RealClock clock;
    clock.wait_until(host::never_us, std::vector<int>(64, 0));
}

TEST(ClockDeathTest, AFailingWaitEndsTheProcessWithItsReason) {
    EXPECT_DEATH(wait_on_too_many_descriptors(),
                 "orvical: waiting on the host descriptors failed: Invalid argument");
}

} // namespace
