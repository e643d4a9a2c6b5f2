// sdl_scancodes.cpp -- SDL's scancodes are HID usages: the key table looked up by number
#include "platform/host/sdl_scancodes.h"

#include "platform/host/key_table.h"

PcKey pcKeyFor(SDL_Scancode key) {
    return pcKeyForUsage(int(key));
}
