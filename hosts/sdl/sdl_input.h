// sdl_input.h -- SDL's key events as PC key events, less the host's own shortcuts
#pragma once

#include <SDL.h>

#include <vector>

#include "hosts/common/host_shortcuts.h"
#include "platform/host.h"

// Takes one SDL key event and appends what the program gets of it to `events`: every key of
// the PC keyboard, Alt included, as it is pressed and released, but for the host's shortcuts
// (the Enter of Alt+Enter, F11, F12), which never reach it. Keys the PC keyboard lacks reach
// nothing. Returns the shortcut the key makes.
HostShortcut translateKey(ShortcutKeys& keys, const SDL_KeyboardEvent& key,
                          std::vector<HostEvent>& events);
