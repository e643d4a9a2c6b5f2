// square_wave_test.cpp -- the speaker's square wave: pitch, volume, placement, soft edges
#include "hosts/common/square_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/wave_measure.h"

namespace {

// Plays notes on a SquareWave, renders them to 16-bit samples and judges the sound from the
// samples alone. Each test schedules notes with scheduleNote, pulls output through render and
// reads it back as loud spans, zero crossings or peak heights. The wave keeps its place between
// render calls, so append can join successive pieces into one timeline whose sample 0 is the start
// of the output. Clock times passed to scheduleNote are a separate scale, which is why a note at
// 20.05 can be expected at 0.3 seconds of output.
constexpr int rate = 44100;
constexpr int loud = squareWaveAmplitude / 2;
// A span edge may move by the fade and by a mid-sample wave edge.
constexpr double edgeTolerance = squareWaveRampSeconds + 0.001;

std::vector<int16_t> render(SquareWave& wave, double seconds) {
    // Rounded to the nearest sample, so a product that lands just under a whole number loses none:
    // 0.25 seconds gives 11025 samples, and 0 seconds gives an empty vector.
    std::vector<int16_t> samples(size_t(std::lround(seconds * rate)));
    renderSamples(wave, samples.data(), samples.size());
    return samples;
}

void append(std::vector<int16_t>& samples, const std::vector<int16_t>& more) {
    samples.insert(samples.end(), more.begin(), more.end());
}

double secondsAt(int64_t sample) {
    return double(sample) / rate;
}

// Every true silence (a run of three or more zero samples) must be entered and left softly:
// a step from silence straight to the wave's full height is a click.
void expectSoftEdges(const std::vector<int16_t>& samples) {
    constexpr int softest = squareWaveAmplitude / 16;
    size_t at = 0;
    while (at < samples.size()) {
        if (samples[at] != 0) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < samples.size() && samples[end] == 0)
            ++end;
        // One or two zeros in a row can belong to a wave passing through zero, so they are not
        // held to the rule.
        if (end - at >= 3) {
            // A silence that touches either end of the samples has no neighbour there, so only its
            // inner side is checked.
            if (at > 0) {
                EXPECT_LE(std::abs(samples[at - 1]), softest) << "into silence at " << at;
            }
            if (end < samples.size()) {
                EXPECT_LE(std::abs(samples[end]), softest) << "out of silence at " << end;
            }
        }
        // The run holds at least one sample, so this always moves forward and no silence is
        // checked twice.
        at = end;
    }
}

class SquareWavePitch : public testing::TestWithParam<double> {};

TEST_P(SquareWavePitch, SoundsAtItsPitchAtAQuarterOfFullScale) {
    const double pitch = GetParam();
    SquareWave wave(rate);
    // Now equals start, so the note begins on the first sample; rendering 0.6 seconds of a 0.5
    // second note leaves room to see it end.
    scheduleNote(wave, 5.0, 5.0, pitch, 0.5);
    const std::vector<int16_t> samples = render(wave, 0.6);
    // Samples 4410 to 17640, that is 0.1 to 0.4 seconds, keep the pitch count well away from the
    // fades at both ends of the note.
    const int64_t middleFirst = rate / 10, middleLast = rate * 4 / 10;
    // A wave crosses zero twice a cycle: 440 Hz must give 880 crossings a second, within 4.4.
    EXPECT_NEAR(crossingsPerSecond(samples, middleFirst, middleLast, rate), 2 * pitch,
                2 * pitch * 0.005);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_EQ(*high, squareWaveAmplitude);
    EXPECT_EQ(*low, -squareWaveAmplitude);
    const std::vector<LoudSpan> spans = loudSpans(samples, loud);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(secondsAt(spans[0].last - spans[0].first), 0.5, edgeTolerance);
    expectSoftEdges(samples);
}

INSTANTIATE_TEST_SUITE_P(Pitches, SquareWavePitch, testing::Values(110.0, 440.0, 800.0, 3000.0));

// The arguments of one scheduleNote call; a pitch of 0 is a rest.
struct NoteCall {
    double now, start, pitchHz, seconds;
};

struct Seconds {
    double from, to;
};

struct PlacementCase {
    std::string name;
    double silenceFirst;  // seconds rendered before the notes are scheduled
    std::vector<NoteCall> notes;
    // Hides the constant of the same name only inside this struct; the test body's plain `loud` is
    // still the threshold.
    std::vector<Seconds> loud;  // from the start of the output
};

// GoogleTest finds this overload by argument type and shows the case's name in failures instead of
// the struct's bytes.
void PrintTo(const PlacementCase& test, std::ostream* out) {
    *out << test.name;
}

class SquareWavePlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(SquareWavePlacement, SoundsWhereTheNotesBelong) {
    const PlacementCase& test = GetParam();
    SquareWave wave(rate);
    std::vector<int16_t> samples = render(wave, test.silenceFirst);
    // Nothing is rendered between these calls, even when a later one has a later `now`. In the
    // queued case the second note is only 0.02 seconds ahead of its `now`, yet it must start at
    // 0.1, where the first one ends.
    for (const NoteCall& note : test.notes) {
        scheduleNote(wave, note.now, note.start, note.pitchHz, note.seconds);
    }
    append(samples, render(wave, 1.0));
    const std::vector<LoudSpan> spans = loudSpans(samples, loud);
    // Stops the test on a wrong count, because the loop indexes both lists by the same number.
    ASSERT_EQ(spans.size(), test.loud.size());
    for (size_t at = 0; at < spans.size(); ++at) {
        EXPECT_NEAR(secondsAt(spans[at].first), test.loud[at].from, edgeTolerance) << at;
        EXPECT_NEAR(secondsAt(spans[at].last), test.loud[at].to, edgeTolerance) << at;
    }
    expectSoftEdges(samples);
}

// The closing lambda makes each case's name part of its test name, so names must be unique and
// hold only characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SquareWavePlacement,
    testing::Values(
        PlacementCase{"FutureNoteWaitsItsDistanceFromNow", 0, {{10, 10.1, 800, 0.2}}, {{0.1, 0.3}}},
        PlacementCase{"PastNoteStartsNowForItsFullLength", 0, {{10, 9.9, 800, 0.2}}, {{0, 0.2}}},
        PlacementCase{
            "PlacedFromTheNextSampleToRender", 0.25, {{20, 20.05, 800, 0.1}}, {{0.3, 0.4}}},
        PlacementCase{"JoinedNotesSoundAsOne",
                      0,
                      {{10, 10, 800, 0.1}, {10, 10.1, 400, 0.1}, {10, 10.2, 1200, 0.1}},
                      {{0, 0.3}}},
        // The output runs ahead of the clock by a buffer: a note queued while the previous
        // one still sounds follows it on the sample clock, not by its distance from now.
        PlacementCase{"QueuedNoteFollowsThePreviousOneWhateverNowSays",
                      0,
                      {{10, 10, 800, 0.1}, {10.08, 10.1, 400, 0.1}},
                      {{0, 0.2}}},
        PlacementCase{"RestBetweenNotesIsQuiet",
                      0,
                      {{10, 10, 800, 0.1}, {10, 10.1, 0, 0.1}, {10, 10.2, 800, 0.1}},
                      {{0, 0.1}, {0.2, 0.3}}},
        PlacementCase{"LaterNoteReplacesTheRestOfAnEarlierOne",
                      0,
                      {{10, 10, 800, 0.3}, {10, 10.1, 0, 0.05}, {10, 10.15, 400, 0.05}},
                      {{0, 0.1}, {0.15, 0.2}}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// Joined notes keep the wave going: no half cycle in the join loses height.
TEST(SquareWave, JoinedNotesDoNotDipAtTheJoin) {
    SquareWave wave(rate);
    scheduleNote(wave, 0, 0, 800, 0.1);
    scheduleNote(wave, 0, 0.1, 400, 0.1);
    const std::vector<int16_t> samples = render(wave, 0.2);
    // In whole numbers 44100 / 400 / 2 is 55 samples.
    const size_t window = rate / 400 / 2;  // half a cycle of the lower note
    // Runs from 0.01 to 0.19 seconds to leave out the opening and closing fades; steps of 27
    // samples make the windows overlap, so a dip cannot hide between two of them.
    for (size_t at = rate / 100; at + window < size_t(rate * 19 / 100); at += window / 2) {
        const auto [low, high] =
            std::minmax_element(samples.begin() + long(at), samples.begin() + long(at + window));
        // Either polarity counts, as a window may hold just one half cycle. Negating an int16_t
        // yields an int, so the other side is cast to match for std::max.
        EXPECT_GE(std::max(-*low, int(*high)), squareWaveAmplitude * 9 / 10) << "at " << at;
    }
}

TEST(SquareWave, DroppedNotesFadeOutAndStayQuiet) {
    SquareWave wave(rate);
    scheduleNote(wave, 0, 0, 800, 0.3);
    // Still waiting when the notes are dropped; if it survived, it would sound from 0.3 seconds,
    // within the 0.6 rendered.
    scheduleNote(wave, 0, 0.3, 800, 0.3);
    std::vector<int16_t> samples = render(wave, 0.1);
    dropNotes(wave);
    append(samples, render(wave, 0.5));
    const std::vector<LoudSpan> spans = loudSpans(samples, loud);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(secondsAt(spans[0].last), 0.1, edgeTolerance);
    const int64_t quietFrom = std::lround((0.1 + squareWaveRampSeconds + 0.001) * rate);
    // Exact zeros are required here, since loudSpans would overlook a faint remainder.
    EXPECT_TRUE(std::all_of(samples.begin() + quietFrom, samples.end(),
                            [](int16_t sample) { return sample == 0; }));
    expectSoftEdges(samples);
}

}  // namespace
