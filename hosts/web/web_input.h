// web_input.h -- keys, taps, buttons and gamepads of the page as PC key events
//
// Keys go by KeyboardEvent.code through the key table, the browser's auto-repeat marked as
// repeats; mapped keys are kept from the page (Space does not scroll it) unless Ctrl, Alt or
// Meta is held or the key is F1 to F10, which stay the browser's. Alt+Enter toggles
// fullscreen and F12 asks for a screenshot; F11 is the browser's own fullscreen. None of the
// three reaches the program (the Enter of Alt+Enter neither pressed nor released); Alt does. A tap
// or click on #picture is Space, #enter-button Enter, #escape-button Escape, held while any finger
// (or the mouse button) is down on it and inside it; held on #picture, Space repeats as a held
// key does, after half a second and then ten times a second; #pause-button is the Pause key;
// #fullscreen-button and #screenshot-button do what their names say. Every key, tap and click wakes
// the sound. The Pause key and leaving the window pause the page's clock (webPause); the next key
// or tap only ends the pause, and nothing of it reaches the program until it is let go
// (pause_rule.h). Gamepads by the standard layout: a pad's buttons are its keys (padButtonKey),
// counted over every pad (pad_counter.h); the buttons of the press that took the page's start layer
// away are kept from the game until they are let go, as the first key's press is.
#pragma once

#include <array>
#include <vector>

#include "hosts/common/host_shortcuts.h"
#include "hosts/common/pad_counter.h"
#include "hosts/common/pause_rule.h"
#include "platform/host.h"

// Gamepads that the page reads at once; more are not looked at.
constexpr int webGamepadCount = 4;
// The elements a touch or click presses a key on: #picture, #enter-button, #escape-button.
constexpr int webTapCount = 3;

// A tap target's key held down: the fingers on it and the mouse button press it as one, until
// the last lets go; a held Space repeats at `nextRepeat` on the clock.
struct TapHold {
    std::vector<long> fingers;
    bool mouse = false;
    double nextRepeat = 0;
};

struct WebInput {
    std::vector<HostEvent> pending;
    ShortcutKeys shortcutKeys;
    // Whether the page is paused, and the key or tap that ended the last pause.
    PauseRule pause;
    bool screenshotWanted = false;
    // The browser tells of a gamepad once one is used; until then none is read.
    bool padConnected = false;
    // Each pad's buttons as the game has them, counted over every pad as in the window.
    std::array<PadHeld, webGamepadCount> pads{};
    PadCounter padCounter;
    // Buttons kept from the game until they are let go: neither their press nor their
    // release reaches it.
    std::array<PadHeld, webGamepadCount> kept{};
    double nextPadReading = 0;
    std::array<TapHold, webTapCount> taps{};
};

// Registers the page's handlers; `input` must outlive them.
void listenToPage(WebInput& input);
// Registers the pads' handler, which the page asks for once it shows the title; `input` must
// outlive it.
void listenToPads(WebInput& input);
// Drops what came so far: the pending events, and the pads' buttons held now, which are kept
// from the game until they are let go.
void forgetWebEvents(WebInput& input);
// The clock time by which a wait for input must look again: the next pad reading or the next
// repeat of a held tap; infinity when neither is due.
double nextWebInputDue(const WebInput& input);
// Moves the pending events to `events`, with the repeats of a held tap and the gamepads'
// changes when they are due at clock time `now`.
void takeWebEvents(WebInput& input, double now, std::vector<HostEvent>& events);
// Asks the program to end, as a closed window would: a quit, which ends a pause and wakes a
// wait for input.
void askWebProgramToEnd(WebInput& input);
