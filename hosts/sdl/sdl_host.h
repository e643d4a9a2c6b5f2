// sdl_host.h -- the host in a real window, with SDL2: picture, keyboard, gamepads, sound
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_settings.h"
#include "platform/host.h"
#include "platform/result.h"

// Opens the window described by the settings; fails when no display can be opened.
Result<std::unique_ptr<Host>> makeSdlHost(const SdlSettings& settings);
struct ReplayViewer;

// From now on the time of day of `window` (a host of makeSdlHost) is `timeOfDay` (a board's
// ticket) plus its own clock, instead of the wall's.
void startClockAt(Host& window, double timeOfDay);

// Gives the keys and pad buttons of a watched replay in `window` (a host of makeSdlHost) to
// `viewer`, which must outlive its use; null gives them back to the game.
void watchWith(Host& window, ReplayViewer* viewer);
// Whether the window was closed, or a quit otherwise asked for outside a viewer's command.
bool windowClosed(Host& window);
// Draws `lines` as a card over the last picture `window` (a host of makeSdlHost) showed, and
// with `wait` keeps it until a key, a pad's button or closing the window; at once when the
// window was closed already.
void showCard(Host& window, const std::vector<std::string>& lines, bool wait);
