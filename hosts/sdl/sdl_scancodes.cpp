// sdl_scancodes.cpp -- SDL's scancodes are HID usages: the key table looked up by number
#include "hosts/sdl/sdl_scancodes.h"

#include "hosts/common/key_table.h"

PcKey pcKeyFor(SDL_Scancode key) {
    return pcKeyForUsage(int(key));
}
