// playback_host.h -- a host that answers the machine from a recording, to replay its game
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/replay/recording_file.h"
#include "platform/host.h"

enum class ReplayPace : uint8_t {
    Unpaced,   // every answer at once: a replay as fast as the CPU allows
    Recorded,  // each time reading given when as much real time has passed as it says
};

// A host whose time readings, times of day and pumped events are those of `recording`, in
// its order. `outputs` shows what the machine presents and sounds (notes moved to its own
// clock) and is pumped at each pump with its clock brought to the recording's, so that its
// own requests fall due on the recording's clock (a headless script's screenshots and text
// dumps); of its events only a quit is passed on, and ends the replay as it would a game.
// Calls that the recording does not hold, in kind or in number, end the program: with
// "skyward: Replay diverges from the recording at T s" on stderr and status 1 when the
// recording is complete, or with "skyward: NAME ends at T s, where its program was stopped"
// and status 0 when it is one of a killed program. T is the last time reading given. After
// the end every call is answered with the last readings and pumps give a quit.
std::unique_ptr<Host> makePlaybackHost(Recording recording, std::unique_ptr<Host> outputs,
                                       ReplayPace pace, const std::string& name);
