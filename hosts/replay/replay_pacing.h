// replay_pacing.h -- the viewer's pace over a watched replay (speed, pause, step, seek) as a
// layer of its own: what the playback host asks before it waits, shows or sounds
#pragma once

#include "platform/host.h"

// How a watched replay goes, set by its viewer while it runs. A replay given none goes at the
// recorded pace, unpaused.
struct ReplayControl {
    double speed = 1;      // recorded seconds a second of the outputs' clock
    bool paused = false;   // no time passes, nothing is shown or sounded
    int framesToStep = 0;  // while paused: pictures to show before pausing again
    // Until the recording's clock reaches it: as fast as the CPU allows, with no pictures and
    // no sound; then the picture of that moment. Negative for none.
    double seekTo = -1;
    double position = 0;  // the recording's clock now, written by the replay
};

// The recording's clock and the outputs' at one moment, and the speed since then: the outputs'
// time of any later recorded moment follows. The picture a seek passed over waits for its end.
struct ReplayPacing {
    ReplayControl* control = nullptr;
    double anchorRecorded = 0;
    double anchorOutputs = 0;
    double anchorSpeed = 1;
    bool pictureSkipped = false;
    ScreenView skippedPicture;
};

// The speeds a replay keeps to, whatever the viewer asks.
constexpr double slowestReplaySpeed = 1.0 / 64, fastestReplaySpeed = 64;

// Time starts anew: the recording's `recorded` is the outputs' `outputsNow`, at today's speed.
void anchorPacing(ReplayPacing& pacing, double recorded, double outputsNow);
// The outputs' clock when the recording's shows `recorded`.
double outputsTime(const ReplayPacing& pacing, double recorded);
// Whether a seek still runs at the recording's clock `clock`.
bool seeking(const ReplayPacing& pacing, double clock);
// Whether the viewer's pause holds the replay: paused, and no step left to show.
bool viewerHolds(const ReplayPacing& pacing);
// Whether the clock reading `clock`, taken after one at which a seek ran (`wasSeeking`), starts
// time anew: after a seek, in a pause or a step, at another speed.
bool anchorsAnew(const ReplayPacing& pacing, bool wasSeeking);
// Whether the outputs show the picture `screen` now, at the recording's `clock`: a seek keeps
// it for its end, and a step shown counts down.
bool showsPicture(ReplayPacing& pacing, const ScreenView& screen, double clock);
// Whether notes sound at the recording's `clock`: only at the recorded speed, in play.
bool soundsNotes(const ReplayPacing& pacing, double clock);
