// sdl_host.h -- the host in a real window, with SDL2: picture, keyboard, gamepads, sound
#pragma once

#include <memory>

#include "hosts/sdl/sdl_settings.h"
#include "platform/host.h"
#include "platform/result.h"

// Opens the window described by the settings; fails when no display can be opened.
Result<std::unique_ptr<Host>> makeSdlHost(const SdlSettings& settings);
