// replay_viewer_test.cpp -- the window's viewer keys and buttons, what each does to a watched
// replay's controls, and the title line
#include <gtest/gtest.h>

#include "hosts/sdl/replay_viewer.h"

namespace {

// `repeat` stands for the further key-down events that SDL sends while a key is held.
SDL_Event keyDown(SDL_Scancode key, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = key;
    event.key.repeat = repeat;
    return event;
}

SDL_Event button(SDL_GameControllerButton which) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.button = uint8_t(which);
    return event;
}

TEST(ReplayViewer, KeysAndButtonsAreTheViewersCommands) {
    struct Case {
        SDL_Event event;
        ViewerCommand command;
    };
    // A held Space must give None on its repeats, or pause would flip on and off until the key is
    // let go.
    const Case cases[] = {
        {keyDown(SDL_SCANCODE_SPACE), ViewerCommand::Pause},
        {keyDown(SDL_SCANCODE_P), ViewerCommand::Pause},
        {keyDown(SDL_SCANCODE_PERIOD), ViewerCommand::Step},
        {keyDown(SDL_SCANCODE_MINUS), ViewerCommand::Slower},
        {keyDown(SDL_SCANCODE_KP_MINUS), ViewerCommand::Slower},
        {keyDown(SDL_SCANCODE_EQUALS), ViewerCommand::Faster},
        {keyDown(SDL_SCANCODE_KP_PLUS), ViewerCommand::Faster},
        {keyDown(SDL_SCANCODE_LEFT), ViewerCommand::Back},
        {keyDown(SDL_SCANCODE_RIGHT), ViewerCommand::Forward},
        {keyDown(SDL_SCANCODE_HOME), ViewerCommand::Restart},
        {keyDown(SDL_SCANCODE_ESCAPE), ViewerCommand::End},
        {keyDown(SDL_SCANCODE_SPACE, true), ViewerCommand::None},
        {keyDown(SDL_SCANCODE_RETURN), ViewerCommand::None},
        {keyDown(SDL_SCANCODE_F12), ViewerCommand::None},
        {button(SDL_CONTROLLER_BUTTON_A), ViewerCommand::Pause},
        {button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), ViewerCommand::Slower},
        {button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), ViewerCommand::Faster},
        {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), ViewerCommand::Back},
        {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), ViewerCommand::Forward},
        {button(SDL_CONTROLLER_BUTTON_B), ViewerCommand::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewerCommandOf(c.event), c.command) << int(c.event.key.keysym.scancode);
    // Only the type differs from the press that pauses, so this shows that one tap of the key
    // gives one command, not two.
    SDL_Event release = keyDown(SDL_SCANCODE_SPACE);
    release.type = SDL_KEYUP;
    EXPECT_EQ(viewerCommandOf(release), ViewerCommand::None);
}

// The recording's clock runs from 1 to 61, a minute that doesn't start at 0, so a mix-up of clock
// position and time played shows: position 10 is 9 s in.
ReplayViewer viewerAt(double position, bool paused = false) {
    ReplayViewer viewer;
    viewer.first = 1;
    viewer.last = 61;
    viewer.who = "Ada (rank 2)";
    viewer.control.position = position;
    viewer.control.paused = paused;
    return viewer;
}

TEST(ReplayViewer, SpeedsGoFromHalfTo8x) {
    ReplayViewer viewer = viewerAt(10);
    // From the initial 1 each command doubles the speed; the repeated 8 checks that a further one
    // stays at the top.
    const double faster[] = {2, 4, 8, 8};
    for (const double speed : faster) {
        applyViewerCommand(viewer, ViewerCommand::Faster);
        EXPECT_EQ(viewer.control.speed, speed);
    }
    // Goes on from the 8 reached above, halving down to 0.5 and staying there. These powers of two
    // are exact in a double, so EXPECT_EQ is fit for them.
    const double slower[] = {4, 2, 1, 0.5, 0.5};
    for (const double speed : slower) {
        applyViewerCommand(viewer, ViewerCommand::Slower);
        EXPECT_EQ(viewer.control.speed, speed);
    }
}

TEST(ReplayViewer, PauseAndStep) {
    ReplayViewer viewer = viewerAt(10);
    applyViewerCommand(viewer, ViewerCommand::Step);
    EXPECT_EQ(viewer.control.framesToStep, 0) << "no step while it plays";
    // False means that the running replay can carry on; the commands that need it to end return
    // true.
    EXPECT_FALSE(applyViewerCommand(viewer, ViewerCommand::Pause));
    EXPECT_TRUE(viewer.control.paused);
    applyViewerCommand(viewer, ViewerCommand::Step);
    applyViewerCommand(viewer, ViewerCommand::Step);
    // Steps add up until frames use them, and no frame runs here, so two presses leave 2.
    EXPECT_EQ(viewer.control.framesToStep, 2);
    applyViewerCommand(viewer, ViewerCommand::Pause);
    EXPECT_FALSE(viewer.control.paused);
    // Playing on drops the steps still owed, so they can't come into effect at a later pause.
    EXPECT_EQ(viewer.control.framesToStep, 0);
}

TEST(ReplayViewer, JumpsOnSeekBackRestartsAndPausedJumpsLandPaused) {
    struct Case {
        double position;
        bool paused;
        ViewerCommand command;
        bool ends;         // the replay must end now
        // -1 stands for none here and in the two fields below.
        double seekTo;     // of the control, after the command
        double restartAt;  // of a restart
        double landing;    // where it pauses again
    };
    // Jumps are 5 s and stay within the recording: 58 + 5 = 63 becomes 61, and 3 - 5 = -2 becomes
    // 1. Forward seeks within the running replay, while Back and Restart must end it and start
    // over; Restart leaves restartAt at -1, as it has nowhere to seek to.
    const Case cases[] = {
        {10, false, ViewerCommand::Forward, false, 15, -1, -1},
        {10, true, ViewerCommand::Forward, false, 15, -1, 15},
        {58, false, ViewerCommand::Forward, false, 61, -1, -1},
        {10, false, ViewerCommand::Back, true, -1, 5, -1},
        {3, true, ViewerCommand::Back, true, -1, 1, -1},
        {30, true, ViewerCommand::Restart, true, -1, -1, -1},
    };
    for (const Case& c : cases) {
        ReplayViewer viewer = viewerAt(c.position, c.paused);
        EXPECT_EQ(applyViewerCommand(viewer, c.command), c.ends) << c.position;
        EXPECT_EQ(viewer.control.seekTo, c.seekTo) << c.position;
        EXPECT_EQ(viewer.restartWanted, c.ends) << c.position;
        EXPECT_EQ(viewer.restartAt, c.restartAt) << c.position;
        EXPECT_EQ(viewer.landing, c.landing) << c.position;
        if (c.landing >= 0) {
            EXPECT_FALSE(viewer.control.paused) << "runs on to where it lands";
            // Just short of the landing, at 14.99 for 15, the replay must run on; at 15 it pauses,
            // and the landing is cleared so that it pauses there only once.
            viewer.control.position = c.landing - 0.01;
            noteViewerPicture(viewer);
            EXPECT_FALSE(viewer.control.paused);
            viewer.control.position = c.landing;
            noteViewerPicture(viewer);
            EXPECT_TRUE(viewer.control.paused);
            EXPECT_EQ(viewer.landing, -1);
        }
        if (c.ends) {
            // Moves restartAt into the new run's seekTo and clears the request. A paused viewer
            // gets its landing only now: Back from 3 lands at 1, and Restart, with restartAt -1,
            // lands at max(-1, 1) = 1.
            restartViewer(viewer);
            EXPECT_EQ(viewer.control.seekTo, c.restartAt);
            EXPECT_EQ(viewer.control.position, viewer.first);
            EXPECT_FALSE(viewer.restartWanted);
            // A paused viewer's replay pauses again where it starts over to.
            EXPECT_EQ(viewer.landing, c.paused ? std::max(c.restartAt, viewer.first) : -1);
        }
    }
    // End returns true just as Back does, so the two flags are what tell leaving from starting
    // over.
    ReplayViewer ending = viewerAt(10);
    EXPECT_TRUE(applyViewerCommand(ending, ViewerCommand::End));
    EXPECT_TRUE(ending.endWanted);
    EXPECT_FALSE(ending.restartWanted);
}

TEST(ReplayViewer, TheTitleSaysWhatIsShown) {
    // Times count from `first` and drop the fraction: 76.5 - 1 = 75.5 s shows as 1:15, and 601 - 1
    // = 600 s as 10:00. Without findings the title leaves out round and progress.
    ReplayViewer viewer = viewerAt(76.5, true);
    viewer.last = 601;
    EXPECT_EQ(viewerTitle(viewer), "Skyward: Ada (rank 2), 1:15 / 10:00, 1x, paused");
    ReplayFindings findings;
    findings.hasCheckpoint = true;
    findings.lastCheckpoint.round = 3;
    findings.lastCheckpoint.progress = 42;
    // The viewer keeps a pointer, so `findings` has to outlive the titles made from it.
    viewer.findings = &findings;
    viewer.control.paused = false;
    viewer.control.speed = 0.5;
    EXPECT_EQ(viewerTitle(viewer), "Skyward: Ada (rank 2), round 3, 42%, 1:15 / 10:00, 1/2x");
    // Position 0 lies before `first`, which would make -1 s; the title shows 0:00 instead.
    viewer.control.position = 0;
    viewer.control.speed = 8;
    EXPECT_EQ(viewerTitle(viewer), "Skyward: Ada (rank 2), round 3, 42%, 0:00 / 10:00, 8x");
}

}  // namespace
