// replay_viewer.h -- a watched replay's controls in the window: keys and pad buttons to the
// playback's pause, step, speed and seek, and the window's title line
#pragma once

#include <SDL.h>

#include <string>

#include "hosts/replay/playback_host.h"

enum class ViewerCommand {
    None,
    Pause,  // pauses, or goes on
    Step,   // one frame on, while paused
    Slower,
    Faster,
    Back,     // 5 s back: the replay starts again and runs on to there
    Forward,  // 5 s on
    Restart,
    End,
};

// A watched replay: what its viewer asked for, and what it shows.
struct ReplayViewer {
    ReplayControl control;
    double first = 0, last = 0;                // the recording's first and last clock readings
    std::string who;                           // whose game, for the title
    const ReplayFindings* findings = nullptr;  // of the replay running now, for its round
    // A jump back or a restart: the replay ends and starts again, on to `restartAt` (-1: none).
    bool restartWanted = false;
    double restartAt = -1;
    bool endWanted = false;
    std::string lastMessage;  // what the last run's replay found, to tell at the end
    // A jump made while paused pauses again once the replay reaches it.
    double landing = -1;
};

inline constexpr double slowestViewerSpeed = 0.5;
inline constexpr double fastestViewerSpeed = 8;
inline constexpr double viewerJumpSeconds = 5;

// The viewer's command of a key pressed or a pad button, None for the rest.
ViewerCommand viewerCommandOf(const SDL_Event& event);
// Acts on `command`; true when the replay must end now (a restart, a jump back, the end).
bool applyViewerCommand(ReplayViewer& viewer, ViewerCommand command);
// After each picture of the replay: a jump made while paused pauses again where it lands.
void noteViewerPicture(ReplayViewer& viewer);
// A replay started anew for `viewer`: its seek and pause as asked before the restart.
void restartViewer(ReplayViewer& viewer);
// "Skyward: WHO, round R, P%, m:ss / m:ss, SPEEDx[, paused]".
std::string viewerTitle(const ReplayViewer& viewer);
