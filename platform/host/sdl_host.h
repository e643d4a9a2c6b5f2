// sdl_host.h -- the host in a real window, with SDL2: picture, keyboard, gamepads, sound
#pragma once

#include <memory>

#include "platform/host.h"
#include "platform/host/host_options.h"
#include "platform/result.h"

// Opens the window described by the options; fails when no display can be opened.
Result<std::unique_ptr<Host>> makeSdlHost(const HostOptions& options);
