// sdl_gamepads.h -- SDL's game controllers as PC keys: plugged in and out at any time, several
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "hosts/common/pad_counter.h"
#include "platform/host.h"

struct SdlPad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    PadHeld held;
};

struct SdlGamepads {
    std::vector<SdlPad> pads;
    PadCounter counter;
};

// The place of an SDL button; none for those the standard layout lacks (the paddles, the
// touchpad, the extra button).
std::optional<PadButton> padButtonOf(SDL_GameControllerButton button);
// Takes one SDL event if it is a game controller's: a controller plugged in is opened, one
// pulled out is closed and its held buttons let go; a button or a trigger gives the down or
// up of its key (padButtonKey), counted over every pad (pad_counter.h). Returns whether the
// event was a controller's.
bool handleGamepadEvent(SdlGamepads& gamepads, const SDL_Event& event,
                        std::vector<HostEvent>& events);
// Closes every open controller.
void closeGamepads(SdlGamepads& gamepads);
