// sdl_input_test.cpp -- the SDL host's keys as the machine gets them, less Alt+Enter and F11
#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/sdl/sdl_host.h"
#include "platform/machine.h"

namespace {

// One key event as SDL reports it: the modifiers are those held after the event.
struct KeyStep {
    SDL_Scancode key;
    bool down;
    Uint16 mod;
    bool repeat = false;
};

KeyStep press(SDL_Scancode key, Uint16 mod) {
    return {key, true, mod};
}
KeyStep release(SDL_Scancode key, Uint16 mod) {
    return {key, false, mod};
}
// An auto-repeat of a held key.
KeyStep repeat(SDL_Scancode key, Uint16 mod) {
    return {key, true, mod, true};
}

void pushKey(const KeyStep& step) {
    SDL_Event event{};
    event.type = step.down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = step.down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = step.key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(step.key);
    event.key.keysym.mod = step.mod;
    event.key.repeat = step.repeat ? 1 : 0;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The host's window: SDL numbers a video session's windows from 1.
SDL_Window* hostWindow() {
    for (Uint32 id = 1; id < 16; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window && std::string(SDL_GetWindowTitle(window)) == "Skyward")
            return window;
    }
    return nullptr;
}

struct KeyCase {
    const char* name;
    std::vector<KeyStep> steps;
    // Key presses the machine has counted after each step (a wait for any key ends on one).
    std::vector<uint64_t> presses;
    std::deque<std::string> queued;
    bool fullscreen;
};

const std::string altX = std::string(1, '\0') + "\x2D";

const KeyCase keyCases[] = {
    {"left Alt+Enter, Enter released first",
     {press(SDL_SCANCODE_LALT, KMOD_LALT), press(SDL_SCANCODE_RETURN, KMOD_LALT),
      release(SDL_SCANCODE_RETURN, KMOD_LALT), release(SDL_SCANCODE_LALT, 0)},
     {1, 1, 1, 1},
     {},
     true},
    {"left Alt+Enter, Alt released first",
     {press(SDL_SCANCODE_LALT, KMOD_LALT), press(SDL_SCANCODE_RETURN, KMOD_LALT),
      release(SDL_SCANCODE_LALT, 0), release(SDL_SCANCODE_RETURN, 0)},
     {1, 1, 1, 1},
     {},
     true},
    {"right Alt+Enter, Enter released first",
     {press(SDL_SCANCODE_RALT, KMOD_RALT), press(SDL_SCANCODE_RETURN, KMOD_RALT),
      release(SDL_SCANCODE_RETURN, KMOD_RALT), release(SDL_SCANCODE_RALT, 0)},
     {1, 1, 1, 1},
     {},
     true},
    {"right Alt+Enter, Alt released first",
     {press(SDL_SCANCODE_RALT, KMOD_RALT), press(SDL_SCANCODE_RETURN, KMOD_RALT),
      release(SDL_SCANCODE_RALT, 0), release(SDL_SCANCODE_RETURN, 0)},
     {1, 1, 1, 1},
     {},
     true},
    {"Alt and the keypad's Enter",
     {press(SDL_SCANCODE_LALT, KMOD_LALT), press(SDL_SCANCODE_KP_ENTER, KMOD_LALT),
      release(SDL_SCANCODE_LALT, 0), release(SDL_SCANCODE_KP_ENTER, 0)},
     {1, 1, 1, 1},
     {},
     true},
    {"left Alt alone",
     {press(SDL_SCANCODE_LALT, KMOD_LALT), release(SDL_SCANCODE_LALT, 0)},
     {1, 1},
     {},
     false},
    {"right Alt alone",
     {press(SDL_SCANCODE_RALT, KMOD_RALT), release(SDL_SCANCODE_RALT, 0)},
     {1, 1},
     {},
     false},
    {"Alt+X",
     {press(SDL_SCANCODE_LALT, KMOD_LALT), press(SDL_SCANCODE_X, KMOD_LALT),
      release(SDL_SCANCODE_X, KMOD_LALT), release(SDL_SCANCODE_LALT, 0)},
     {1, 2, 2, 2},
     {altX},
     false},
    {"Alt+X in the same hold after Alt+Enter",
     {press(SDL_SCANCODE_RALT, KMOD_RALT), press(SDL_SCANCODE_RETURN, KMOD_RALT),
      release(SDL_SCANCODE_RETURN, KMOD_RALT), press(SDL_SCANCODE_X, KMOD_RALT),
      release(SDL_SCANCODE_X, KMOD_RALT), release(SDL_SCANCODE_RALT, 0)},
     {1, 1, 1, 2, 2, 2},
     {altX},
     true},
    {"Enter alone",
     {press(SDL_SCANCODE_RETURN, 0), release(SDL_SCANCODE_RETURN, 0)},
     {1, 1},
     {"\r"},
     false},
    {"F11", {press(SDL_SCANCODE_F11, 0), release(SDL_SCANCODE_F11, 0)}, {0, 0}, {}, true},
    {"F11 twice",
     {press(SDL_SCANCODE_F11, 0), release(SDL_SCANCODE_F11, 0), press(SDL_SCANCODE_F11, 0),
      release(SDL_SCANCODE_F11, 0)},
     {0, 0, 0, 0},
     {},
     false},
    {"Enter after F11",
     {press(SDL_SCANCODE_F11, 0), release(SDL_SCANCODE_F11, 0), press(SDL_SCANCODE_RETURN, 0),
      release(SDL_SCANCODE_RETURN, 0)},
     {0, 0, 1, 1},
     {"\r"},
     true},
};

// Each case on a fresh host in SDL's dummy video driver, with the machine pumping the host
// after every event, as a person types them.
TEST(SdlInput, ShortcutsAreTheHostsAndEveryOtherKeyReachesTheMachineAsPressed) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlSettings settings;
    settings.mute = true;
    for (const KeyCase& keyCase : keyCases) {
        SCOPED_TRACE(keyCase.name);
        Result<std::unique_ptr<Host>> host = makeSdlHost(settings);
        ASSERT_TRUE(host) << host.error();
        Machine pc(*host.value());
        pumpHost(pc);
        std::vector<uint64_t> presses;
        for (const KeyStep& step : keyCase.steps) {
            pushKey(step);
            pumpHost(pc);
            presses.push_back(pc.keyboard.presses);
        }
        EXPECT_EQ(presses, keyCase.presses);
        EXPECT_EQ(pc.keyboard.queue, keyCase.queued);
        EXPECT_FALSE(pc.keyboard.alt) << "the machine still holds Alt";
        SDL_Window* window = hostWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0, keyCase.fullscreen);
    }
}

// The window host on SDL's dummy driver, muted, with SDL's timers for keys to come later.
void openMutedHost(std::unique_ptr<Host>& host) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlSettings settings;
    settings.mute = true;
    Result<std::unique_ptr<Host>> made = makeSdlHost(settings);
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();
    host = std::move(made.value());
}

constexpr Uint32 pauseMilliseconds = 1000;

// SDL's timer, checking every 10 ms: once the host has taken Pause and its release, it is in
// the pause, which then lasts a second however slow the machine is before it gets there.
Uint32 endThePauseASecondIn(Uint32, void* inThePauseSince) {
    constexpr Uint32 checkMilliseconds = 10;
    Uint64& since = *static_cast<Uint64*>(inThePauseSince);
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) > 0)
        return checkMilliseconds;
    if (since == 0) {
        since = SDL_GetTicks64();
        return pauseMilliseconds;
    }
    pushKey(press(SDL_SCANCODE_Y, 0));
    pushKey(release(SDL_SCANCODE_Y, 0));
    pushKey(press(SDL_SCANCODE_Z, 0));
    return 0;
}

// Both clocks read one right after the other, and how long the reading took.
struct ClockReading {
    double clock = 0;
    double day = 0;
    double took = 0;
};

ClockReading readClocks(Host& host) {
    const auto before = std::chrono::steady_clock::now();
    ClockReading reading{host.monotonicSeconds(), host.timeOfDaySeconds(), 0};
    reading.took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    return reading;
}

// Pause, then a key a second into it: that key only ends the pause, and the clocks leave the
// pause out; the key after it reaches the machine.
TEST(SdlInput, PauseFreezesTheClocksUntilAKeyThatGoesNowhere) {
    std::unique_ptr<Host> host;
    ASSERT_NO_FATAL_FAILURE(openMutedHost(host));
    Machine pc(*host);
    pumpHost(pc);
    pushKey(press(SDL_SCANCODE_PAUSE, 0));
    pushKey(release(SDL_SCANCODE_PAUSE, 0));
    const auto realBefore = std::chrono::steady_clock::now();
    const ClockReading before = readClocks(*host);
    Uint64 inThePauseSince = 0;
    ASSERT_NE(SDL_AddTimer(1, endThePauseASecondIn, &inThePauseSince), 0) << SDL_GetError();
    pumpHost(pc);
    const ClockReading after = readClocks(*host);
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realBefore).count();
    const double clockAdvance = after.clock - before.clock;
    const double dayAdvance = after.day - before.day;
    // SDL's timers count whole milliseconds of their own clock.
    const double pauseSeconds = 0.99 * pauseMilliseconds / 1000;
    EXPECT_GE(real, pauseSeconds) << "the pause did not wait for its key";
    EXPECT_GE(real - clockAdvance, pauseSeconds) << "the clock went on in the pause";
    // Apart by no more than the readings took, and by the clocks' steps of 10 microseconds.
    EXPECT_NEAR(dayAdvance, clockAdvance, before.took + after.took + 0.001)
        << "the time of day went on in the pause";
    EXPECT_EQ(pc.keyboard.queue, std::deque<std::string>{"z"});
    EXPECT_EQ(pc.keyboard.presses, 1u);
}

Uint32 pushShiftReleaseInPause(Uint32, void*) {
    pushKey(release(SDL_SCANCODE_LSHIFT, 0));
    pushKey(press(SDL_SCANCODE_Y, 0));
    pushKey(release(SDL_SCANCODE_Y, 0));
    pushKey(press(SDL_SCANCODE_Z, 0));
    return 0;
}

// Shift held into a pause and let go in it: the machine sees it go up, so the key after the
// pause is lower case.
TEST(SdlInput, AKeyLetGoInAPauseGoesUp) {
    std::unique_ptr<Host> host;
    ASSERT_NO_FATAL_FAILURE(openMutedHost(host));
    Machine pc(*host);
    pushKey(press(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
    pumpHost(pc);
    ASSERT_TRUE(pc.keyboard.leftShift);
    pushKey(press(SDL_SCANCODE_PAUSE, KMOD_LSHIFT));
    pushKey(release(SDL_SCANCODE_PAUSE, KMOD_LSHIFT));
    ASSERT_NE(SDL_AddTimer(100, pushShiftReleaseInPause, nullptr), 0) << SDL_GetError();
    pumpHost(pc);
    pumpHost(pc);
    EXPECT_FALSE(pc.keyboard.leftShift);
    EXPECT_EQ(pc.keyboard.queue, std::deque<std::string>{"z"});
}

// Ends a pause that its keys did not end, so that the test fails rather than waits.
Uint32 pushFallbackEnd(Uint32, void* fired) {
    *static_cast<std::atomic<bool>*>(fired) = true;
    pushKey(press(SDL_SCANCODE_F1, 0));
    return 0;
}

// Both Shifts held into a pause, Space pressed to end it and held for a second of
// auto-repeats: the left Shift's repeats in the pause end nothing and it is let go of in the
// pause, the right one after it, and Space reaches the machine neither as a press nor as a
// repeat, so the ship never steers. Outside the pause the machine pumps after each event, as
// it does in play.
TEST(SdlInput, TheKeyThatEndsAPauseStaysOutOfTheMachineUntilLetGo) {
    std::unique_ptr<Host> host;
    ASSERT_NO_FATAL_FAILURE(openMutedHost(host));
    Machine pc(*host);
    constexpr Uint16 shifts = KMOD_LSHIFT | KMOD_RSHIFT;
    const std::vector<KeyStep> held = {press(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT),
                                       press(SDL_SCANCODE_RSHIFT, shifts)};
    const std::vector<KeyStep> paused = {
        press(SDL_SCANCODE_PAUSE, shifts),      release(SDL_SCANCODE_PAUSE, shifts),
        repeat(SDL_SCANCODE_LSHIFT, shifts),    repeat(SDL_SCANCODE_RSHIFT, shifts),
        repeat(SDL_SCANCODE_LSHIFT, shifts),    release(SDL_SCANCODE_LSHIFT, KMOD_RSHIFT),
        press(SDL_SCANCODE_SPACE, KMOD_RSHIFT),
    };
    // Half a second to the first repeat, then 30 a second.
    constexpr int spaceRepeats = 15;
    std::vector<KeyStep> after(spaceRepeats, repeat(SDL_SCANCODE_SPACE, KMOD_RSHIFT));
    for (const KeyStep& step :
         {press(SDL_SCANCODE_Q, KMOD_RSHIFT), release(SDL_SCANCODE_Q, KMOD_RSHIFT),
          release(SDL_SCANCODE_RSHIFT, 0), repeat(SDL_SCANCODE_SPACE, 0),
          release(SDL_SCANCODE_SPACE, 0), press(SDL_SCANCODE_Z, 0), release(SDL_SCANCODE_Z, 0),
          press(SDL_SCANCODE_SPACE, 0)}) {
        after.push_back(step);
    }
    for (const KeyStep& step : held) {
        pushKey(step);
        pumpHost(pc);
    }
    for (const KeyStep& step : paused)
        pushKey(step);
    std::atomic<bool> fallbackFired = false;
    const SDL_TimerID fallback = SDL_AddTimer(60000, pushFallbackEnd, &fallbackFired);
    pumpHost(pc);
    SDL_RemoveTimer(fallback);
    ASSERT_FALSE(fallbackFired) << "Space did not end the pause";
    for (const KeyStep& step : after) {
        pushKey(step);
        pumpHost(pc);
    }
    EXPECT_FALSE(pc.keyboard.leftShift) << "the left Shift, let go in the pause, is still down";
    EXPECT_FALSE(pc.keyboard.rightShift) << "the right Shift, let go after it, is still down";
    // Both Shifts, Q, Z and the Space pressed anew, and not one of the pause's Space.
    EXPECT_EQ(pc.keyboard.presses, 5u);
    EXPECT_EQ(pc.keyboard.queue, (std::deque<std::string>{"Q", "z", " "}));
}

}  // namespace
