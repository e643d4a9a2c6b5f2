// sdl_scancodes.h -- SDL's key positions as the PC keyboard's set-1 make codes
#pragma once

#include <SDL.h>

#include "hosts/common/pc_keys.h"

// The PC key at the same place on the keyboard as `key` (the key table's row for its HID
// usage). Other keys give scanCode 0: they reach no program.
PcKey pcKeyFor(SDL_Scancode key);
