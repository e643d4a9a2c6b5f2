// sdl_gamepads.cpp -- controllers opened and closed as they come and go, buttons as key events
#include "hosts/sdl/sdl_gamepads.h"

#include <algorithm>

namespace {

SdlPad* padWithId(SdlGamepads& gamepads, SDL_JoystickID id) {
    for (SdlPad& pad : gamepads.pads) {
        if (pad.id == id)
            return &pad;
    }
    return nullptr;
}

bool sameKey(PadButton a, PadButton b) {
    const PcKey first = padButtonKey(a), second = padButtonKey(b);
    return first.scanCode == second.scanCode && first.extended == second.extended;
}

bool keyStillHeld(const SdlGamepads& gamepads, PadButton button) {
    for (const SdlPad& pad : gamepads.pads) {
        for (const PadButton other : pad.held) {
            if (sameKey(other, button))
                return true;
        }
    }
    return false;
}

HostEvent padKeyEvent(HostEventType type, PadButton button) {
    const PcKey key = padButtonKey(button);
    return keyEvent(type, key.scanCode, key.extended);
}

void press(SdlPad& pad, PadButton button, std::vector<HostEvent>& events) {
    if (std::find(pad.held.begin(), pad.held.end(), button) != pad.held.end())
        return;
    pad.held.push_back(button);
    events.push_back(padKeyEvent(HostEventType::KeyDown, button));
}

void release(SdlGamepads& gamepads, SdlPad& pad, PadButton button, std::vector<HostEvent>& events) {
    const auto held = std::find(pad.held.begin(), pad.held.end(), button);
    if (held == pad.held.end())
        return;
    pad.held.erase(held);
    if (!keyStillHeld(gamepads, button))
        events.push_back(padKeyEvent(HostEventType::KeyUp, button));
}

void plugIn(SdlGamepads& gamepads, int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
        return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (padWithId(gamepads, id)) {
        SDL_GameControllerClose(controller);
        return;
    }
    gamepads.pads.push_back({controller, id, {}});
}

void pullOut(SdlGamepads& gamepads, SDL_JoystickID id, std::vector<HostEvent>& events) {
    SdlPad* pad = padWithId(gamepads, id);
    if (!pad)
        return;
    while (!pad->held.empty())
        release(gamepads, *pad, pad->held.back(), events);
    SDL_GameControllerClose(pad->controller);
    gamepads.pads.erase(gamepads.pads.begin() + (pad - gamepads.pads.data()));
}

void handleButton(SdlGamepads& gamepads, const SDL_ControllerButtonEvent& event,
                  std::vector<HostEvent>& events) {
    SdlPad* pad = padWithId(gamepads, event.which);
    const std::optional<PadButton> button = padButtonOf(SDL_GameControllerButton(event.button));
    if (!pad || !button)
        return;
    if (event.state == SDL_PRESSED)
        press(*pad, *button, events);
    else
        release(gamepads, *pad, *button, events);
}

}  // namespace

std::optional<PadButton> padButtonOf(SDL_GameControllerButton button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::South;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::East;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::West;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::North;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::DpadRight;
        default:
            return std::nullopt;
    }
}

bool handleGamepadEvent(SdlGamepads& gamepads, const SDL_Event& event,
                        std::vector<HostEvent>& events) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            plugIn(gamepads, event.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            pullOut(gamepads, event.cdevice.which, events);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            handleButton(gamepads, event.cbutton, events);
            return true;
        default:
            return false;
    }
}

void closeGamepads(SdlGamepads& gamepads) {
    for (const SdlPad& pad : gamepads.pads)
        SDL_GameControllerClose(pad.controller);
    gamepads.pads.clear();
}
