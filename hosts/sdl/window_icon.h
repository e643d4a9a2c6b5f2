// window_icon.h -- the window's icon, drawn from the ship sprite by the asset tool at build time
#pragma once

#include <cstdint>

struct WindowIcon {
    int width = 0;
    int height = 0;
    const uint8_t* rgba = nullptr;  // width * height * 4 bytes: red, green, blue, alpha
};

// Defined in the source file that skyward-assets --icon-source writes into the build folder.
extern const WindowIcon windowIcon;
