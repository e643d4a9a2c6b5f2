// sdl_settings.h -- what the window host is asked for: its size, picture and sound
#pragma once

#include "hosts/common/picture_fit.h"

struct SdlSettings {
    bool fullscreen = false;
    int windowWidth = 960;
    int windowHeight = 720;
    bool mute = false;
    bool frameStats = false;  // the window's frame rate on stderr at exit
    Scaling scaling = Scaling::Sharp;
    bool integerScaling = false;  // only whole multiples of the 4:3 frame
};
