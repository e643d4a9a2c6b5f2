// web_host.h -- the host in a browser page: canvas, keys, taps, gamepads, Web Audio
//
// The page (web/index.html) holds the elements the host draws on and listens to. Its clocks
// stand still while the page is hidden; every sleep gives the page back to the browser.
#pragma once

#include <memory>

#include "platform/host.h"

// The host of the page; one per page, made once.
std::unique_ptr<Host> makeWebHost();
