// host_shortcuts.h -- the keys a host keeps for itself: fullscreen and the screenshot
#pragma once

#include <array>
#include <cstdint>

#include "hosts/common/pc_keys.h"

// What the host itself does for a key.
enum class HostShortcut : uint8_t {
    None,
    Screenshot,        // F12
    ToggleFullscreen,  // Alt+Enter, F11
};

// Which shortcut keys are down as the host's own, so that their repeats and releases stay
// with the host too.
struct ShortcutKeys {
    // The Enter of an Alt+Enter, main [0] and keypad [1], while it is down.
    std::array<bool, 2> enterTaken{};
};

// A PC key as a host routes it: to the program, or to the host as `shortcut`.
struct KeyRoute {
    bool toProgram = true;
    HostShortcut shortcut = HostShortcut::None;
};

// Routes one press, repeat or release of `key`, with `altHeld` telling whether an Alt is
// down. Alt's own presses and releases go to the program as every other key's (they end a
// wait for any key, as on a PC); only the Enter of Alt+Enter, F11 and F12 stay with the host,
// each press, repeat and release of them.
KeyRoute routeKey(ShortcutKeys& keys, PcKey key, bool down, bool repeat, bool altHeld);
