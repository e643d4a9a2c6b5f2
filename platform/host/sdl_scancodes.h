// sdl_scancodes.h -- SDL's key positions as the PC keyboard's set-1 make codes
#pragma once

#include <SDL.h>

#include "platform/host/pc_keys.h"

// The PC key at the same place on the keyboard as `key` (the keys of a US 101-key board plus
// the 102nd key of ISO boards). Other keys give scanCode 0: they reach no program.
PcKey pcKeyFor(SDL_Scancode key);
