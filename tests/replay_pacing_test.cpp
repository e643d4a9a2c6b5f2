// replay_pacing_test.cpp -- the viewer's speed, pause, step and seek, as the replay follows them
#include "hosts/replay/replay_pacing.h"

#include <gtest/gtest.h>

namespace {

// The pacing holds only the address of `control`: the control has to outlive it, and what a test
// changes in it later is seen by the next call.
ReplayPacing pacingOf(ReplayControl& control) {
    return ReplayPacing{.control = &control, .skippedPicture = {}};
}

}  // namespace

TEST(ReplayPacing, TheOutputsClockFollowsTheRecordingAtTheSpeedOfItsAnchorWithinItsBounds) {
    struct Case {
        double speed;
        double recorded;  // anchored at 10 recorded, 100 on the outputs' clock
        double outputs;
    };
    // Each result is 100 + (recorded - 10) / speed: speed 2 gives 100 + 4 / 2 = 102. The last two
    // rows are at the bounds: 1000 counts as 64, so 64 recorded seconds take 1, and 0 counts as
    // 1/64, so 0.25 recorded seconds take 16.
    const Case cases[] = {
        {1, 14, 104}, {2, 14, 102}, {0.5, 14, 108}, {1000, 74, 101}, {0, 10.25, 116},
    };
    for (const Case& c : cases) {
        ReplayControl control;
        control.speed = c.speed;
        ReplayPacing pacing = pacingOf(control);
        anchorPacing(pacing, 10, 100);
        EXPECT_DOUBLE_EQ(outputsTime(pacing, c.recorded), c.outputs) << "speed " << c.speed;
    }
}

TEST(ReplayPacing, WhatTheViewersControlsLetThroughAtEachReading) {
    struct Case {
        const char* what;
        ReplayControl control;
        bool wasSeeking;
        bool holds, anchorsAnew, seeking, sounds;
    };
    ReplayControl playing;
    ReplayControl paused;
    paused.paused = true;
    ReplayControl stepping = paused;
    stepping.framesToStep = 1;
    ReplayControl faster;
    faster.speed = 2;
    ReplayControl seekingOn;
    seekingOn.seekTo = 6;
    ReplayControl seekDone;
    seekDone.seekTo = 5;
    const Case cases[] = {
        {"playing at 1x", playing, false, false, false, false, true},
        {"paused", paused, false, true, true, false, false},
        {"a step to show", stepping, false, false, true, false, false},
        {"at another speed than anchored", faster, false, false, true, false, false},
        {"seeking past the clock", seekingOn, true, false, true, true, false},
        {"a seek that reached the clock", seekDone, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        ReplayControl control = c.control;
        ReplayPacing pacing = pacingOf(control);
        // Lies between the two seeks of the table: the one to 6 is still ahead, the one to 5 is
        // reached, as a seek ends at its time and not after it. The finished seek sounds notes
        // again but still asks for a new anchor.
        constexpr double clock = 5;
        EXPECT_EQ(viewerHolds(pacing), c.holds) << c.what;
        EXPECT_EQ(anchorsAnew(pacing, c.wasSeeking), c.anchorsAnew) << c.what;
        EXPECT_EQ(seeking(pacing, clock), c.seeking) << c.what;
        EXPECT_EQ(soundsNotes(pacing, clock), c.sounds) << c.what;
    }
}

TEST(ReplayPacing, ASeekKeepsItsLastPictureAndAStepShownCountsDown) {
    uint8_t pixels[1] = {7};
    ScreenView screen{};
    screen.pixels = pixels;

    ReplayControl control;
    control.seekTo = 8;
    ReplayPacing pacing = pacingOf(control);
    EXPECT_FALSE(showsPicture(pacing, screen, 3));
    EXPECT_TRUE(pacing.pictureSkipped);
    // Compares addresses: the view kept has to point at the pixels of the picture that was held
    // back.
    EXPECT_EQ(pacing.skippedPicture.pixels, pixels);
    EXPECT_TRUE(showsPicture(pacing, screen, 8)) << "the seek has reached its time";

    // Assigned in place, so `pacing` still points at this control, now without its seek.
    control = ReplayControl{};
    control.paused = true;
    control.framesToStep = 2;
    EXPECT_TRUE(showsPicture(pacing, screen, 9));
    EXPECT_EQ(control.framesToStep, 1);
    EXPECT_TRUE(showsPicture(pacing, screen, 9));
    EXPECT_EQ(control.framesToStep, 0);
    // With both steps used up, the pause holds again.
    EXPECT_TRUE(viewerHolds(pacing));

    control.paused = false;
    control.framesToStep = 3;
    EXPECT_TRUE(showsPicture(pacing, screen, 9));
    EXPECT_EQ(control.framesToStep, 3) << "steps count only in a pause";
}
