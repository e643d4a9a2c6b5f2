// sdl_input.h -- SDL's key events as PC key events, less the host's own shortcuts
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host.h"

// What the host itself does for a key; such keys never reach the program.
enum class HostShortcut : uint8_t {
    None,
    Screenshot,        // F12
    ToggleFullscreen,  // Alt+Enter
};

// Where an Alt key stands for the Alt+Enter shortcut.
enum class AltHold : uint8_t {
    Free,      // up, or down and passed on: its events go through
    HeldBack,  // down, its press (and repeats) kept in `heldAltEvents`
    Taken,     // down, its press used by the shortcut: the program never saw it
};

struct AltKey {
    SDL_Scancode code;
    AltHold hold = AltHold::Free;
};

struct SdlInput {
    std::array<AltKey, 2> alts{{{SDL_SCANCODE_LALT}, {SDL_SCANCODE_RALT}}};
    std::vector<HostEvent> heldAltEvents;
    // The Enter that toggled fullscreen: its repeats and release are kept from the program.
    bool enterHeldForToggle = false;
};

// Takes one SDL key event and appends what the program gets of it to `events`, in the order
// typed. An Alt press is held back until the next key tells whether Enter follows: the whole
// of Alt+Enter (its Alt, either one, released before or after Enter) never reaches the
// program, since its presses would end a wait for any key; an Alt alone, or with another key,
// reaches it as typed, when that next key or its own release comes. Keys the PC keyboard
// lacks reach nothing. Returns the shortcut the key makes.
HostShortcut translateKey(SdlInput& input, const SDL_KeyboardEvent& key,
                          std::vector<HostEvent>& events);
