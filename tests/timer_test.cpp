#include "link/timer.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/clock.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

constexpr uint8_t user_tick_vector = 0x1C;
constexpr uint64_t tick_us = 65536ull * 1000000ull / pc::pit_input_hz; // about 54925

// Calls of an INT 1Ch handler that was there before the hook went in.
unsigned earlier_handler_calls = 0;
void earlier_tick_handler() {
    ++earlier_handler_calls;
}

class TimerTest : public ::testing::Test {
  protected:
    TimerTest() : machine_(make_config()) {}
    ~TimerTest() override { timer_hook_remove(); }

    static pc::MachineConfig make_config() {
        pc::MachineConfig cfg;
        cfg.clock = std::make_shared<host::VirtualClock>();
        return cfg;
    }

    // Lets time run to the next timer tick, so that a measurement starts
    // on a tick boundary.
    void idle_to_next_tick() {
        uint64_t ticks = machine_.pit().ticks();
        while (machine_.pit().ticks() == ticks)
            pc::idle();
    }

    pc::Machine machine_;
};

TEST_F(TimerTest, RemoveRestoresTheVectorFoundAtInstall) {
    pc::FarPtr found = pc::dos::getvect(user_tick_vector);

    timer_hook_install();
    EXPECT_NE(pc::dos::getvect(user_tick_vector), found);
    // A second install must not take the hook itself for the previous handler.
    timer_hook_install();
    timer_hook_remove();

    EXPECT_EQ(pc::dos::getvect(user_tick_vector), found);
}

TEST_F(TimerTest, HookCountsEveryTickAndChainsToThePreviousHandler) {
    earlier_handler_calls = 0;
    pc::dos::setvect(user_tick_vector, earlier_tick_handler);
    timer_hook_install();

    reply_ticks = 0;
    display_ticks = 0;
    calibration_ticks = 0;
    uint64_t ticks_before = machine_.pit().ticks();
    while (display_ticks < 9) {
    }

    // The poll ends on the ninth tick after the counter was cleared.
    EXPECT_EQ(machine_.pit().ticks() - ticks_before, 9u);
    EXPECT_EQ(machine_.now_us(), pc::tick_time_us(ticks_before + 9));
    EXPECT_EQ(reply_ticks.raw(), 9);
    EXPECT_EQ(calibration_ticks.raw(), 9);
    EXPECT_EQ(earlier_handler_calls, 9u);
}

TEST_F(TimerTest, CountersStandStillOutsideTheHook) {
    reply_ticks = 0;
    for (int i = 0; i < 3; ++i)
        idle_to_next_tick();
    EXPECT_EQ(reply_ticks.raw(), 0) << "before install";

    timer_hook_install();
    idle_to_next_tick();
    timer_hook_remove();
    EXPECT_EQ(reply_ticks.raw(), 1);

    for (int i = 0; i < 3; ++i)
        idle_to_next_tick();
    EXPECT_EQ(reply_ticks.raw(), 1) << "after remove";
}

TEST_F(TimerTest, WaitTicksWaitsWholeTicksFromABoundary) {
    timer_hook_install();
    idle_to_next_tick();
    uint64_t start_us = machine_.now_us();
    uint64_t start_tick = machine_.pit().ticks();

    wait_ticks(0);
    EXPECT_EQ(machine_.now_us(), start_us);

    wait_ticks(27);
    EXPECT_EQ(machine_.now_us(), pc::tick_time_us(start_tick + 27));
    EXPECT_EQ(reply_ticks.raw(), 27);
}

TEST_F(TimerTest, BeepSoundsAtLeast75msAndNotMoreThanATickLonger) {
    struct Case {
        const char* name;
        uint16_t hz;
        uint16_t ms;
        uint64_t shortest_us; // the duration asked for, after the minimum
    };
    const Case cases[] = {
        {"1200 Hz, 100 ms", 1200, 100, 100000},
        {"600 Hz, 2 ms raised to 75", 600, 2, 75000},
        {"175 Hz, 75 ms", 175, 75, 75000},
        {"330 Hz, 1 s", 330, 1000, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        idle_to_next_tick();
        size_t tones_before = machine_.pit().tone_log().size();
        uint64_t start_us = machine_.now_us();

        beep(c.hz, c.ms);

        const auto& log = machine_.pit().tone_log();
        ASSERT_EQ(log.size(), tones_before + 1);
        const pc::Tone& tone = log.back();
        EXPECT_NEAR(tone.hz, c.hz, 1);
        EXPECT_EQ(tone.start_us, start_us);
        // The millisecond clock moves in ticks: at most one tick more.
        EXPECT_GE(tone.duration_us + 1000, c.shortest_us);
        EXPECT_LE(tone.duration_us, c.shortest_us + tick_us);
        EXPECT_FALSE(machine_.pit().speaker_on());
    }
}

TEST_F(TimerTest, BeepOfZeroHertzIsASilentWaitOfTheWholeDuration) {
    idle_to_next_tick();
    uint64_t start_us = machine_.now_us();

    beep(0, 500);

    uint64_t elapsed_us = machine_.now_us() - start_us;
    EXPECT_TRUE(machine_.pit().tone_log().empty());
    EXPECT_GE(elapsed_us + 1000, 500000u);
    EXPECT_LE(elapsed_us, 500000u + tick_us);
    // The wait ends on a timer tick, not on the exact millisecond.
    EXPECT_EQ(machine_.now_us(), pc::tick_time_us(machine_.pit().ticks()));
}

// The 75 ms minimum is for tones only: a silent beep waits what it is
// asked, from a tick boundary the next tick on which the millisecond clock
// has passed it, and 0 ms not at all.
TEST_F(TimerTest, SilentBeepHasNoMinimumDuration) {
    struct Case {
        uint16_t ms;
        uint64_t ticks; // whole ticks the wait takes from a boundary
    };
    const Case cases[] = {{0, 0}, {1, 1}, {10, 1}, {54, 1}, {74, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        idle_to_next_tick();
        const uint64_t start_tick = machine_.pit().ticks();
        beep(0, c.ms);
        EXPECT_EQ(machine_.now_us(), pc::tick_time_us(start_tick + c.ticks));
        EXPECT_TRUE(machine_.pit().tone_log().empty());
        EXPECT_FALSE(machine_.pit().speaker_on());
    }
}

} // namespace
