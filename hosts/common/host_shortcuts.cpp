// host_shortcuts.cpp -- Alt+Enter, F11 and F12 kept from the program
#include "hosts/common/host_shortcuts.h"

#include "platform/pc_scan_codes.h"

namespace {

// Sorts key events into those for the program and those the host keeps. F11 and F12 never reach
// the program, while Enter depends on enterTaken, which remembers a press made with Alt.
constexpr KeyRoute hostOnly(HostShortcut shortcut) {
    return {false, shortcut};
}

}  // namespace

KeyRoute routeKey(ShortcutKeys& keys, PcKey key, bool down, bool repeat, bool altHeld) {
    const bool press = down && !repeat;
    switch (key.scanCode) {
        case scanF12:
            return hostOnly(press ? HostShortcut::Screenshot : HostShortcut::None);
        case scanF11:
            return hostOnly(press ? HostShortcut::ToggleFullscreen : HostShortcut::None);
        case scanEnter: {  // the keypad's too: the same code with E0
            bool& taken = keys.enterTaken[key.extended ? 1 : 0];
            if (press && altHeld) {
                taken = true;
                return hostOnly(HostShortcut::ToggleFullscreen);
            }
            // Alt may be let go before Enter, so the flag decides, not altHeld. A repeat keeps it
            // set and the release clears it.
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
