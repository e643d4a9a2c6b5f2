// sdl_input.cpp -- key positions to PC keys, and the Alt+Enter and F12 shortcuts kept apart
#include "platform/host/sdl_input.h"

#include "platform/host/sdl_scancodes.h"

namespace {

// The screenshot key is the host's own: the program never sees it.
constexpr SDL_Scancode screenshotKey = SDL_SCANCODE_F12;

HostEvent pcKeyEvent(HostEventType type, SDL_Scancode code, bool repeat) {
    const PcKey key = pcKeyFor(code);
    return keyEvent(type, key.scanCode, key.extended, repeat);
}

AltKey* altKeyOf(SdlInput& input, SDL_Scancode code) {
    for (AltKey& alt : input.alts) {
        if (alt.code == code)
            return &alt;
    }
    return nullptr;
}

// Hands over the held presses and repeats in the order they came, for both Alts at once. A Taken
// Alt is left alone here, as the program has not seen it pressed.
void passHeldAlts(SdlInput& input, std::vector<HostEvent>& events) {
    events.insert(events.end(), input.heldAltEvents.begin(), input.heldAltEvents.end());
    input.heldAltEvents.clear();
    for (AltKey& alt : input.alts) {
        if (alt.hold == AltHold::HeldBack)
            alt.hold = AltHold::Free;
    }
}

// Another key comes while Alts are down: the program gets their presses first, so that it
// sees the key with Alt, as typed. An Alt taken by the shortcut is pressed anew for the
// next key pressed.
void passAlts(SdlInput& input, const HostEvent& next, std::vector<HostEvent>& events) {
    passHeldAlts(input, events);
    // A release needs no Alt. With Alt still down after Alt+Enter, pressing X gives Alt down, then
    // X down, and the Alt's later release passes because it is Free again.
    if (next.type != HostEventType::KeyDown)
        return;
    for (AltKey& alt : input.alts) {
        if (alt.hold == AltHold::Taken) {
            events.push_back(pcKeyEvent(HostEventType::KeyDown, alt.code, false));
            alt.hold = AltHold::Free;
        }
    }
}

// An Alt that is already Free stays so: the program saw its press, say for Alt+X before the Enter,
// and must still get its release.
void takeHeldAlts(SdlInput& input) {
    input.heldAltEvents.clear();
    for (AltKey& alt : input.alts) {
        if (alt.hold == AltHold::HeldBack)
            alt.hold = AltHold::Taken;
    }
}

void handleAltKey(SdlInput& input, AltKey& alt, const HostEvent& event,
                  std::vector<HostEvent>& events) {
    const bool down = event.type == HostEventType::KeyDown;
    if (down && !event.repeat) {
        alt.hold = AltHold::HeldBack;
        input.heldAltEvents.push_back(event);
        return;
    }
    switch (alt.hold) {
        case AltHold::HeldBack:
            if (down) {
                input.heldAltEvents.push_back(event);
                return;
            }
            // The Alt comes up while still held back, so its press has to go out before the
            // release appended at the end.
            passHeldAlts(input, events);
            break;
        case AltHold::Taken:
            if (!down)
                alt.hold = AltHold::Free;
            return;
        case AltHold::Free:
            break;
    }
    events.push_back(event);
}

}  // namespace

HostShortcut translateKey(SdlInput& input, const SDL_KeyboardEvent& key,
                          std::vector<HostEvent>& events) {
    const bool down = key.type == SDL_KEYDOWN;
    const SDL_Scancode code = key.keysym.scancode;
    // Returns before the Alts are looked at, so F12 under a held-back Alt leaves it held back.
    if (code == screenshotKey)
        return down && !key.repeat ? HostShortcut::Screenshot : HostShortcut::None;
    if (code == SDL_SCANCODE_RETURN) {
        if (down && !key.repeat && (key.keysym.mod & KMOD_ALT)) {
            takeHeldAlts(input);
            input.enterHeldForToggle = true;
            return HostShortcut::ToggleFullscreen;
        }
        // Holds until Enter comes up, even when Alt is let go first, so a held Enter neither
        // toggles again nor reaches the program.
        if (input.enterHeldForToggle) {
            if (!down)
                input.enterHeldForToggle = false;
            return HostShortcut::None;
        }
    }
    const HostEvent event =
        pcKeyEvent(down ? HostEventType::KeyDown : HostEventType::KeyUp, code, key.repeat != 0);
    // Tested before passAlts, so that a key the program cannot get does not hand it a held-back
    // Alt.
    if (event.scanCode == 0)
        return HostShortcut::None;
    if (AltKey* alt = altKeyOf(input, code)) {
        handleAltKey(input, *alt, event, events);
    } else {
        passAlts(input, event, events);
        events.push_back(event);
    }
    return HostShortcut::None;
}
