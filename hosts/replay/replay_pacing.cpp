// replay_pacing.cpp -- the viewer's speed, pause, step and seek, as the playback host follows them
#include "hosts/replay/replay_pacing.h"

#include <algorithm>

// The clamped speed is kept with the anchor, so a change of control->speed does not bend
// outputsTime until the next anchoring. The lower bound, above zero, also keeps its division
// finite.
void anchorPacing(ReplayPacing& pacing, double recorded, double outputsNow) {
    pacing.anchorRecorded = recorded;
    pacing.anchorOutputs = outputsNow;
    pacing.anchorSpeed = std::clamp(pacing.control->speed, slowestReplaySpeed, fastestReplaySpeed);
}

// With recorded 10 anchored at outputs 100 and speed 2, recorded 14 falls at 102.
double outputsTime(const ReplayPacing& pacing, double recorded) {
    return pacing.anchorOutputs + (recorded - pacing.anchorRecorded) / pacing.anchorSpeed;
}

bool seeking(const ReplayPacing& pacing, double clock) {
    return pacing.control->seekTo > clock;
}

bool viewerHolds(const ReplayPacing& pacing) {
    return pacing.control->paused && pacing.control->framesToStep == 0;
}

bool anchorsAnew(const ReplayPacing& pacing, bool wasSeeking) {
    return wasSeeking || pacing.control->paused || pacing.control->speed != pacing.anchorSpeed;
}

bool showsPicture(ReplayPacing& pacing, const ScreenView& screen, double clock) {
    if (seeking(pacing, clock)) {
        pacing.pictureSkipped = true;
        // Each picture passed over replaces the one before, so only the latest remains.
        pacing.skippedPicture = screen;
        return false;
    }
    if (pacing.control->paused && pacing.control->framesToStep > 0)
        --pacing.control->framesToStep;
    return true;
}

bool soundsNotes(const ReplayPacing& pacing, double clock) {
    // The viewer's halving and doubling are exact in binary, so a speed brought back to 1 compares
    // equal again.
    return !pacing.control->paused && !seeking(pacing, clock) && pacing.control->speed == 1;
}
