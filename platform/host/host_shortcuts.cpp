// host_shortcuts.cpp -- Alt+Enter, F11 and F12 kept from the program
#include "platform/host/host_shortcuts.h"

namespace {

// Set-1 make codes; the keypad's Enter is the main one with the E0 prefix.
constexpr uint8_t enterScan = 0x1C, f11Scan = 0x57, f12Scan = 0x58;

constexpr KeyRoute hostOnly(HostShortcut shortcut) {
    return {false, shortcut};
}

}  // namespace

KeyRoute routeKey(ShortcutKeys& keys, PcKey key, bool down, bool repeat, bool altHeld) {
    const bool press = down && !repeat;
    switch (key.scanCode) {
        case f12Scan:
            return hostOnly(press ? HostShortcut::Screenshot : HostShortcut::None);
        case f11Scan:
            return hostOnly(press ? HostShortcut::ToggleFullscreen : HostShortcut::None);
        case enterScan: {
            bool& taken = keys.enterTaken[key.extended ? 1 : 0];
            if (press && altHeld) {
                taken = true;
                return hostOnly(HostShortcut::ToggleFullscreen);
            }
            if (taken) {
                taken = down;
                return hostOnly(HostShortcut::None);
            }
            return {};
        }
        default:
            return {};
    }
}
