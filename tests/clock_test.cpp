// clock_test.cpp -- the time of day in hundredths on the 18.2 Hz tick
#include <gtest/gtest.h>

#include <cmath>

#include "platform/clock.h"
#include "tests/test_support.h"

namespace {

constexpr double tickSeconds = 65536.0 / 1193180.0;

// The clock at `timeOfDay` (the headless host's time of day at virtual time 0).
float clockAt(double timeOfDay) {
    TestMachine machine("", timeOfDay);
    return clockSeconds(*machine);
}

struct Reading {
    const char* name;
    double timeOfDay;
    float expected;
};

class ClockReading : public testing::TestWithParam<Reading> {};

TEST_P(ClockReading, GivesTheHundredthsOfTheTickRoundedToASingle) {
    EXPECT_EQ(clockAt(GetParam().timeOfDay), GetParam().expected);
}

// Tick 655443 starts at 36000.530052 s and reads 10:00:00.53; 655444 reads .58. Tick 655498
// (36003.550954 s) reads 10:00:03.55, the single 36003.55078125: hundredths .55 fall on no
// tick within 10:00:00 itself.
INSTANTIATE_TEST_SUITE_P(Clock, ClockReading,
                         testing::Values(Reading{"ten_oclock_53", 36000.5301, 36000.53f},
                                         Reading{"late_in_that_tick", 36000.5849, 36000.53f},
                                         Reading{"next_tick_58", 36000.5850, 36000.58f},
                                         Reading{"ten_oclock_03_55", 36003.551, 36003.55078125f},
                                         Reading{"midnight", 0.0, 0.0f},
                                         Reading{"last_tick_of_the_day", 86399.999, 86399.99f}),
                         [](const testing::TestParamInfo<Reading>& info) {
                             return info.param.name;
                         });

TEST(Clock, ReadingsHoldForATickAndStepByFiveOrSixHundredths) {
    TestMachine machine("", 9 * 3600.0);
    Machine& pc = *machine;
    // Start just inside a tick.
    const double firstTick = std::ceil(9 * 3600.0 / tickSeconds) * tickSeconds - 9 * 3600.0;
    int fives = 0, sixes = 0;
    float previous = -1;
    for (int tick = 0; tick < 400; ++tick) {
        const double tickStart = firstTick + tick * tickSeconds;
        machine.host->sleepUntil(tickStart + 0.0001);
        const float early = clockSeconds(pc);
        machine.host->sleepUntil(tickStart + tickSeconds - 0.0001);
        ASSERT_EQ(clockSeconds(pc), early) << "tick " << tick;
        if (previous >= 0) {
            const long step = std::lround((double(early) - double(previous)) * 100);
            ASSERT_TRUE(step == 5 || step == 6) << "tick " << tick << " stepped " << step;
            (step == 5 ? fives : sixes)++;
        }
        previous = early;
    }
    // 18.2065 ticks a second make 5.49 hundredths a tick: about half the steps are of 6.
    EXPECT_GT(fives, 180);
    EXPECT_GT(sixes, 180);
}

TEST(Clock, DropsBackToZeroAtMidnight) {
    TestMachine machine("", 86399.9);
    const float beforeMidnight = clockSeconds(*machine);
    machine.host->sleepUntil(0.2);
    const float afterMidnight = clockSeconds(*machine);
    EXPECT_GT(beforeMidnight, 86399.8f);
    EXPECT_LT(afterMidnight, 0.11f);
}

}  // namespace
