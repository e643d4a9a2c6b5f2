// key_table.h -- the keyboard's key positions as the PC keyboard's set-1 make codes
//
// One table for every host: each row names a key by its USB HID usage (which SDL's scancodes
// are) and by the browser's KeyboardEvent.code, and gives its PC make code.
#pragma once

#include <string_view>

#include "hosts/common/pc_keys.h"

// The PC key at HID usage `usage` (the keys of a US 101-key board plus the 102nd key of ISO
// boards). Other usages, also negative ones, give scanCode 0: they reach no program.
PcKey pcKeyForUsage(int usage);
// The PC key whose KeyboardEvent.code is `code` ("KeyA", "ArrowUp", "Space"); scanCode 0 for
// a code the table lacks.
PcKey pcKeyForCode(std::string_view code);
