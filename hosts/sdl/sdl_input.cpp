// sdl_input.cpp -- key positions to PC keys, with the host's shortcuts kept apart
#include "hosts/sdl/sdl_input.h"

#include "hosts/sdl/sdl_scancodes.h"

// A key event is turned into a PC key and routed by routeKey, with `keys` passed along from call
// to call; it is appended only if the route allows it and its scan code is not 0.
HostShortcut translateKey(ShortcutKeys& keys, const SDL_KeyboardEvent& key,
                          std::vector<HostEvent>& events) {
    const bool down = key.type == SDL_KEYDOWN;
    const PcKey pc = pcKeyFor(key.keysym.scancode);
    const KeyRoute route =
        routeKey(keys, pc, down, key.repeat != 0, (key.keysym.mod & KMOD_ALT) != 0);
    if (route.toProgram && pc.scanCode != 0)
        events.push_back(keyEvent(down ? HostEventType::KeyDown : HostEventType::KeyUp, pc.scanCode,
                                  pc.extended, key.repeat != 0));
    return route.shortcut;
}
