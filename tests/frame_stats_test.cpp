// frame_stats_test.cpp -- the window's frame rate: presents counted, pauses and mode switches
// left out
#include <gtest/gtest.h>

#include <vector>

#include "hosts/sdl/frame_stats.h"

namespace {

// Runs lists of timed, sized presents through countPresent into one FrameStats, then checks the
// frames and seconds it holds and the text frameStatsLine builds from it. What counts is the gap
// between neighbouring presents, so one present gives nothing and the order of each list matters.
struct Present {
    double when;
    int width = 320, height = 200;
};

FrameStats statsFor(const std::vector<Present>& presents) {
    FrameStats stats;
    for (const Present& present : presents)
        countPresent(stats, present.when, present.width, present.height);
    return stats;
}

TEST(FrameStats, CountsTheTimeBetweenPresentsAndLeavesPausesAndModeSwitchesOut) {
    struct Case {
        const char* what;
        std::vector<Present> presents;
        int frames;
        double seconds;
    };
    constexpr int textWidth = 640, textHeight = 480;
    // With the text screen at 0.1, the gaps 0 to 0.1 and 0.1 to 0.12 both join pictures of
    // different sizes and drop out; 0.12 to 0.14 and 0.14 to 0.16 remain, giving 2 frames in 0.04
    // s.
    const Case cases[] = {
        {"nothing presented", {}, 0, 0},
        {"one picture", {{5}}, 0, 0},
        {"three frames 0.1 s apart", {{1}, {1.1}, {1.2}, {1.3}}, 3, 0.3},
        {"a title, a pause, then motion", {{0}, {3}, {3.02}, {3.04}}, 2, 0.04},
        {"motion, a pause, motion", {{0}, {0.01}, {0.02}, {0.5}, {0.51}}, 3, 0.03},
        {"a gap at the limit is a slow frame",
         {{2}, {2 + framePauseSeconds}},
         1,
         framePauseSeconds},
        {"a gap beyond it a pause", {{2}, {2 + framePauseSeconds + 1e-6}}, 0, 0},
        {"a title, a text screen soon after, then motion",
         {{0}, {0.1, textWidth, textHeight}, {0.12}, {0.14}, {0.16}},
         2,
         0.04},
        {"motion, then a text screen", {{0}, {0.02}, {0.04, textWidth, textHeight}}, 1, 0.02},
    };
    for (const Case& c : cases) {
        const FrameStats stats = statsFor(c.presents);
        EXPECT_EQ(stats.frames, c.frames) << c.what;
        EXPECT_NEAR(stats.seconds, c.seconds, 1e-9) << c.what;
    }
}

TEST(FrameStats, LineGivesCountTimeAndRate) {
    std::vector<Present> refreshes;
    // 1403 presents make 1402 gaps, and 1402 / 70.086 is 20.004 s.
    for (int frame = 0; frame <= 1402; ++frame)
        refreshes.push_back({0.5 + frame / 70.086});
    EXPECT_EQ(frameStatsLine(statsFor(refreshes)),
              "presented 1402 frames in 20.004 s: 70.09 per second");
    EXPECT_EQ(frameStatsLine(FrameStats{}), "presented 0 frames in 0.000 s: 0.00 per second");
}

}  // namespace
