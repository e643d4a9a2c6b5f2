// sdl_gamepads.cpp -- controllers opened and closed as they come and go, buttons as key events
#include "hosts/sdl/sdl_gamepads.h"

namespace {

// A trigger is pressed past 30/255 of its travel, XInput's own threshold for a trigger as a
// button.
constexpr Sint16 triggerPressedAbove = Sint16(32767 * 30 / 255);

// The pointer goes into the vector's storage, so it holds only until a pad is added or erased.
// Null when no open pad has the id.
SdlPad* padWithId(SdlGamepads& gamepads, SDL_JoystickID id) {
    for (SdlPad& pad : gamepads.pads) {
        if (pad.id == id)
            return &pad;
    }
    return nullptr;
}

void plugIn(SdlGamepads& gamepads, int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
        return;
    // The device index serves only to open the controller; button, axis and removal events carry
    // the instance id, so that is what the pad is stored under.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // SDL counts the opens of one controller: this close only undoes the open above, and the pad
    // already listed keeps its handle.
    if (padWithId(gamepads, id)) {
        SDL_GameControllerClose(controller);
        return;
    }
    gamepads.pads.push_back({controller, id, PadHeld{}});
}

void pullOut(SdlGamepads& gamepads, SDL_JoystickID id, std::vector<HostEvent>& events) {
    SdlPad* pad = padWithId(gamepads, id);
    if (!pad)
        return;
    // Read against an empty PadHeld, whatever the pad still held is let go in the shared counter.
    // This has to come before the erase, which destroys `held`.
    readPadButtons(gamepads.counter, pad->held, PadHeld{}, events);
    SDL_GameControllerClose(pad->controller);
    // The distance from data() is the pad's index: a pointer to the third pad gives 2.
    gamepads.pads.erase(gamepads.pads.begin() + (pad - gamepads.pads.data()));
}

void handleButton(SdlGamepads& gamepads, const SDL_ControllerButtonEvent& event,
                  std::vector<HostEvent>& events) {
    SdlPad* pad = padWithId(gamepads, event.which);
    const std::optional<PadButton> button = padButtonOf(SDL_GameControllerButton(event.button));
    // Events from a pad that is not open, or for a button with no place in the layout, leave the
    // counter alone.
    if (!pad || !button)
        return;
    if (event.state == SDL_PRESSED)
        pressPadButton(gamepads.counter, pad->held, *button, events);
    else
        releasePadButton(gamepads.counter, pad->held, *button, events);
}

// The triggers are axes in SDL and buttons in the standard layout.
void handleAxis(SdlGamepads& gamepads, const SDL_ControllerAxisEvent& event,
                std::vector<HostEvent>& events) {
    SdlPad* pad = padWithId(gamepads, event.which);
    if (!pad)
        return;
    PadButton button;
    if (event.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
        button = PadButton::LeftTrigger;
    else if (event.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
        button = PadButton::RightTrigger;
    else
        return;
    // The threshold works out at 3854, so a value of 3854 is released and 3855 pressed. This runs
    // on each motion event, so a trigger on its way down is reported as pressed again and again
    // while `held` already has it.
    if (event.value > triggerPressedAbove)
        pressPadButton(gamepads.counter, pad->held, button, events);
    else
        releasePadButton(gamepads.counter, pad->held, button, events);
}

}  // namespace

// The face buttons go from SDL's letters to places: A is the lower one, so South, and Y the upper
// one, so North.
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
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return PadButton::Guide;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return PadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return PadButton::RightStick;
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
        // Here `which` is an instance id, while in the added event it is a device index.
        case SDL_CONTROLLERDEVICEREMOVED:
            pullOut(gamepads, event.cdevice.which, events);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            handleButton(gamepads, event.cbutton, events);
            return true;
        // Stick motion counts as taken too, though handleAxis makes nothing of it.
        case SDL_CONTROLLERAXISMOTION:
            handleAxis(gamepads, event.caxis, events);
            return true;
        default:
            return false;
    }
}

// No key releases are given for buttons still held; the counter starts afresh, so no count
// outlives its pad.
void closeGamepads(SdlGamepads& gamepads) {
    for (const SdlPad& pad : gamepads.pads)
        SDL_GameControllerClose(pad.controller);
    gamepads.pads.clear();
    gamepads.counter = PadCounter{};
}
