// replay_viewer.cpp -- the viewer's commands on the playback's controls
#include "hosts/sdl/replay_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Scancodes name a key's place, whatever the layout prints on it. A key that gives None is not
// taken by the viewer, and the window host passes it on as ordinary input.
ViewerCommand keyCommand(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_P:
            return ViewerCommand::Pause;
        case SDL_SCANCODE_PERIOD:
            return ViewerCommand::Step;
        case SDL_SCANCODE_MINUS:
        case SDL_SCANCODE_KP_MINUS:
            return ViewerCommand::Slower;
        case SDL_SCANCODE_EQUALS:
        case SDL_SCANCODE_KP_PLUS:
            return ViewerCommand::Faster;
        case SDL_SCANCODE_LEFT:
            return ViewerCommand::Back;
        case SDL_SCANCODE_RIGHT:
            return ViewerCommand::Forward;
        case SDL_SCANCODE_HOME:
            return ViewerCommand::Restart;
        case SDL_SCANCODE_ESCAPE:
            return ViewerCommand::End;
        default:
            return ViewerCommand::None;
    }
}

ViewerCommand buttonCommand(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return ViewerCommand::Pause;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return ViewerCommand::Slower;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return ViewerCommand::Faster;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return ViewerCommand::Back;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return ViewerCommand::Forward;
        default:
            return ViewerCommand::None;
    }
}

// Rounds down, so 125.9 gives 2:05; a negative time shows as 0:00.
std::string minutesSeconds(double seconds) {
    const long whole = long(std::floor(std::max(seconds, 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// Speeds below 1 are shown by their rounded inverse: 0.5 gives 1/2x.
std::string speedText(double speed) {
    return speed < 1 ? "1/" + std::to_string(int(std::lround(1 / speed))) + "x"
                     : std::to_string(int(std::lround(speed))) + "x";
}

// Seeks to `seconds` on the recording's clock: on from here, or back by starting again.
bool jumpTo(ReplayViewer& viewer, double seconds) {
    const double target = std::clamp(seconds, viewer.first, viewer.last);
    // A seek only runs forward, so an earlier target is left in restartAt for restartViewer, and
    // true tells the caller to end the running replay.
    if (target < viewer.control.position) {
        viewer.restartWanted = true;
        viewer.restartAt = target;
        return true;
    }
    viewer.control.seekTo = target;
    // A paused replay would never reach the target, so the pause is lifted for the way there and
    // landing remembers to restore it.
    if (viewer.control.paused) {
        viewer.landing = target;
        viewer.control.paused = false;
    }
    return false;
}

}  // namespace

ViewerCommand viewerCommandOf(const SDL_Event& event) {
    // Key repeats are left out, so holding the pause key down does not toggle it over and over.
    if (event.type == SDL_KEYDOWN && !event.key.repeat)
        return keyCommand(event.key.keysym.scancode);
    if (event.type == SDL_CONTROLLERBUTTONDOWN)
        return buttonCommand(event.cbutton.button);
    return ViewerCommand::None;
}

bool applyViewerCommand(ReplayViewer& viewer, ViewerCommand command) {
    ReplayControl& control = viewer.control;
    switch (command) {
        case ViewerCommand::None:
            return false;
        case ViewerCommand::Pause:
            // While a jump made in a pause is still under way, paused is already false but landing
            // is set: Pause then cancels the landing and the replay plays on. landing must
            // therefore be read here, before it is cleared below.
            control.paused = !control.paused && viewer.landing < 0;
            control.framesToStep = 0;
            viewer.landing = -1;
            return false;
        case ViewerCommand::Step:
            // Presses add up, and showsPicture takes one off for each picture shown. Outside a
            // pause the command does nothing.
            if (control.paused)
                ++control.framesToStep;
            return false;
        case ViewerCommand::Slower:
            control.speed = std::max(slowestViewerSpeed, control.speed / 2);
            return false;
        case ViewerCommand::Faster:
            control.speed = std::min(fastestViewerSpeed, control.speed * 2);
            return false;
        case ViewerCommand::Back:
            // At position 3 with first 0 this asks for -2, which jumpTo clamps to 0.
            return jumpTo(viewer, control.position - viewerJumpSeconds);
        case ViewerCommand::Forward:
            return jumpTo(viewer, control.position + viewerJumpSeconds);
        case ViewerCommand::Restart:
            viewer.restartWanted = true;
            // A negative restartAt becomes a negative seekTo in restartViewer, so the replay plays
            // from its start without seeking.
            viewer.restartAt = -1;
            return true;
        case ViewerCommand::End:
            viewer.endWanted = true;
            return true;
    }
    return false;
}

void noteViewerPicture(ReplayViewer& viewer) {
    // Pictures come at separate moments, so the first one at or past the landing counts; an exact
    // match might never occur.
    if (viewer.landing >= 0 && viewer.control.position >= viewer.landing) {
        viewer.landing = -1;
        viewer.control.paused = true;
        viewer.control.framesToStep = 0;
    }
}

void restartViewer(ReplayViewer& viewer) {
    // Taken before the fields below are overwritten. A landing still pending counts as a pause,
    // since jumpTo lifted that pause only for the way.
    const bool paused = viewer.control.paused || viewer.landing >= 0;
    viewer.control.paused = false;
    viewer.control.framesToStep = 0;
    viewer.control.position = viewer.first;
    viewer.control.seekTo = viewer.restartAt;
    // A plain restart from a pause has restartAt -1, so the landing becomes first and the replay
    // pauses again at its first picture. A jump back to 40 lands at 40 instead.
    viewer.landing = paused ? std::max(viewer.restartAt, viewer.first) : -1;
    viewer.restartWanted = false;
    viewer.restartAt = -1;
}

std::string viewerTitle(const ReplayViewer& viewer) {
    std::string title = "Skyward: " + viewer.who;
    // The round and progress are left out until the running replay has passed a checkpoint.
    if (viewer.findings && viewer.findings->hasCheckpoint) {
        title += ", round " + std::to_string(viewer.findings->lastCheckpoint.round) + ", " +
                 std::to_string(viewer.findings->lastCheckpoint.progress) + "%";
    }
    // Both times count from the first clock reading, so a recording running from 100 to 160 shows
    // 0:00 / 1:00 at its start.
    title += ", " + minutesSeconds(viewer.control.position - viewer.first) + " / " +
             minutesSeconds(viewer.last - viewer.first) + ", " + speedText(viewer.control.speed);
    if (viewer.control.paused)
        title += ", paused";
    return title;
}
