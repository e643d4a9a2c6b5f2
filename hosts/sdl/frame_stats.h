// frame_stats.h -- how often a window was given a new picture while the picture moved
//
// A screen that does not change is not presented again, so a title or a briefing waiting for a
// key leaves a long gap between presents, and a mode switch is a new screen rather than a slow
// frame. The rate is therefore taken over the presents that came soon after one in the same
// mode: a pause or a mode switch starts a new stretch.
#pragma once

#include <string>

struct FrameStats {
    int frames = 0;      // presents that followed one in the same mode within the pause limit
    double seconds = 0;  // the time from each of those presents' predecessor to it
    bool anyPresent = false;
    double lastPresent = 0;
    int lastWidth = 0, lastHeight = 0;
};

// A longer stretch without a new picture is a pause: the present that ends it is not counted.
constexpr double framePauseSeconds = 0.25;

// Counts a present of a `width` x `height` screen at monotonic time `now` (not before the
// last present's).
void countPresent(FrameStats& stats, double now, int width, int height);
// "presented N frames in T s: F per second", F being 0 when nothing was counted.
std::string frameStatsLine(const FrameStats& stats);
