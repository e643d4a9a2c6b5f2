// tone_test.cpp -- note lengths, pitches, the blocking rule and the tone log, in virtual time
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tone.h"
#include "tests/test_support.h"

namespace {

// One period of the speaker timer: 1193180 Hz / 2048.
constexpr double period = 2048.0 / 1193180.0;
constexpr double startTime = 0.3;

struct ToneMachine : TestMachine {
    ToneMachine() : TestMachine("wait 100\n") { waitUntil(**this, startTime); }
    double now() { return host->monotonicSeconds(); }
};

// The next tone waits while the sounding one has two or more periods left.
TEST(Tone, TheNextToneReturnsWhenTheSoundingOneIsDownToItsLastPeriod) {
    struct Case {
        float duration;
        int periods;       // of each tone
        int returnsAfter;  // periods of the first tone when the second call returns
    };
    const Case cases[] = {{1, 33, 32}, {0.5f, 16, 15}, {0.03f, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        ToneMachine machine;
        playTone(*machine, 800, c.duration);
        EXPECT_EQ(machine.now(), startTime);
        playTone(*machine, 800, c.duration);
        EXPECT_DOUBLE_EQ(machine.now(), startTime + c.returnsAfter * period);
        const std::vector<ToneLogEntry>& log = machine.host->toneLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_DOUBLE_EQ(log[1].start, startTime + c.periods * period);
    }
}

TEST(Tone, TwoTicksInARowJoinWithoutAGap) {
    ToneMachine machine;
    // One clock tick: 22 units, 22 + 11 = 33 periods.
    const double length = 33 * period;
    playTone(*machine, 800, 1);
    playTone(*machine, 800, 1);
    EXPECT_NEAR(machine.now() - startTime, 0.0549, 0.0001);

    const std::vector<ToneLogEntry>& log = machine.host->toneLog();
    ASSERT_EQ(log.size(), 2u);
    const double pitch = 1193180.0 / 1491;  // 800 Hz is the divisor 1491
    EXPECT_DOUBLE_EQ(log[0].start, startTime);
    EXPECT_DOUBLE_EQ(log[0].pitchHz, pitch);
    EXPECT_DOUBLE_EQ(log[0].seconds, length);
    EXPECT_DOUBLE_EQ(log[1].start, startTime + length) << "the second follows without a gap";
    EXPECT_DOUBLE_EQ(log[1].pitchHz, pitch);
    EXPECT_DOUBLE_EQ(log[1].seconds, length);
}

TEST(Tone, AToneAfterTheQueueRanDryStartsAtOnce) {
    ToneMachine machine;
    playTone(*machine, 800, 1);
    waitUntil(*machine, 1.0);
    playTone(*machine, 440, 2);
    EXPECT_EQ(machine.now(), 1.0);
    ASSERT_EQ(machine.host->toneLog().size(), 2u);
    EXPECT_EQ(machine.host->toneLog()[1].start, 1.0);
}

TEST(Tone, NoteLengthsInTimerPeriods) {
    struct Length {
        float duration;
        int periods;  // u = duration * 22 rounded ties to even, then u + floor(u / 2)
    };
    const Length lengths[] = {
        {1, 33},     {2, 66},       {0.5f, 16},    {0.25f, 9},  // 5.5 rounds to 6
        {0.75f, 24},                                            // 16.5 rounds to 16
        {0.02f, 0},  {1000, 33000}, {3000, 65535},  // 66000 units capped, then the periods capped
    };
    for (const Length& length : lengths) {
        ToneMachine machine;
        playTone(*machine, 1000, length.duration);
        const QueuedNote& note = machine.pc->tones.notes.back();
        EXPECT_NEAR((note.end - note.start) / period, length.periods, 1e-6) << length.duration;
        // A note of no period is kept from the host, whose log reads a 0 length as silence.
        const std::vector<ToneLogEntry>& log = machine.host->toneLog();
        ASSERT_EQ(log.size(), length.periods > 0 ? 1u : 0u) << length.duration;
        if (!log.empty()) {
            EXPECT_NEAR(log[0].seconds / period, length.periods, 1e-6) << length.duration;
        }
    }
}

TEST(Tone, PitchIsTheTimersNearestDivisor) {
    struct Pitch {
        int16_t frequency;
        double divisor;  // 0 for a rest
    };
    const Pitch pitches[] = {{800, 1491}, {37, 32248}, {1000, 1193}, {32767, 36}, {0, 0}};
    for (const Pitch& pitch : pitches) {
        ToneMachine machine;
        playTone(*machine, pitch.frequency, 1);
        ASSERT_EQ(machine.host->toneLog().size(), 1u);
        const double expected = pitch.divisor == 0 ? 0 : 1193180 / pitch.divisor;
        EXPECT_DOUBLE_EQ(machine.host->toneLog()[0].pitchHz, expected) << pitch.frequency;
    }
}

TEST(Tone, ARestHoldsTheQueueLikeANote) {
    ToneMachine machine;
    playTone(*machine, 0, 1);
    playTone(*machine, 800, 1);
    EXPECT_DOUBLE_EQ(machine.now(), startTime + 32 * period);
    EXPECT_EQ(machine.host->toneLog()[0].pitchHz, 0);
}

TEST(Tone, DurationZeroSilencesEverythingAndEmptiesTheQueue) {
    ToneMachine machine;
    playTone(*machine, 800, 10);
    playTone(*machine, 800, 0);
    EXPECT_EQ(machine.now(), startTime) << "silencing does not wait";
    EXPECT_TRUE(machine.pc->tones.notes.empty());
    ASSERT_EQ(machine.host->toneLog().size(), 2u);
    EXPECT_EQ(machine.host->toneLog()[1].seconds, 0) << "a silence";
    playTone(*machine, 800, 1);
    EXPECT_EQ(machine.now(), startTime) << "nothing is left to wait for";
    EXPECT_EQ(machine.host->toneLog()[2].start, startTime);
}

struct BadTone {
    const char* name;
    int16_t frequency;
    float duration;
    bool afterTheWait;
};

class IllegalTone : public testing::TestWithParam<BadTone> {};

// A tone of 10 ticks (330 periods, 0.566 s) sounds first. The report ends on the first key
// after its 0.5 s pause: a report raised before the wait (at 0 s) ends on the key at 0.7 s;
// one raised after the wait (at 0.565 s) is still in its pause then and ends on the key at 3 s.
TEST_P(IllegalTone, IsAFatalErrorRaisedBeforeOrAfterTheWait) {
    const BadTone& tone = GetParam();
    TestMachine machine("wait 0.7\nkey a\nwait 2.3\nkey b\nwait 1\n");
    playTone(*machine, 800, 10);
    testing::internal::CaptureStderr();
    const int status =
        programEndStatus(*machine, [&] { playTone(*machine, tone.frequency, tone.duration); });
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(error.find("Illegal function call in module tone_tes"), std::string::npos) << error;
    EXPECT_NEAR(machine.host->monotonicSeconds(), tone.afterTheWait ? 3.0 : 0.7, 0.02);
    EXPECT_EQ(machine.host->toneLog().size(), 2u) << "the first note, then the end's silence";
}

INSTANTIATE_TEST_SUITE_P(
    Tone, IllegalTone,
    testing::Values(BadTone{"negative_duration", 800, -1, false},
                    BadTone{"slightly_negative_duration", 800, -0.01f, false},
                    BadTone{"duration_rounding_to_65536", 800, 65535.5f, false},
                    BadTone{"frequency_1", 1, 1, true}, BadTone{"frequency_36", 36, 1, true},
                    BadTone{"negative_frequency", -800, 1, true}),
    [](const testing::TestParamInfo<BadTone>& info) { return info.param.name; });

TEST(Tone, TheLongestDurationIsAccepted) {
    ToneMachine machine;
    playTone(*machine, 800, 65535.4f);
    ASSERT_EQ(machine.host->toneLog().size(), 1u);
    EXPECT_NEAR(machine.host->toneLog()[0].seconds / period, 65535, 1e-6);
}

TEST(Tone, StopTonesSilencesTheHostAndEmptiesTheQueue) {
    ToneMachine machine;
    playTone(*machine, 800, 5);
    stopTones(*machine);
    EXPECT_TRUE(machine.pc->tones.notes.empty());
    ASSERT_EQ(machine.host->toneLog().size(), 2u);
    EXPECT_EQ(machine.host->toneLog()[1].seconds, 0);
}

}  // namespace
