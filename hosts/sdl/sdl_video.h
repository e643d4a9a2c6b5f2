// sdl_video.h -- the window and its renderer: the screen scaled into a 4:3 frame
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "hosts/common/picture_fit.h"
#include "hosts/sdl/sdl_settings.h"
#include "platform/host.h"
#include "platform/result.h"

// A texture and the size it was made at.
struct SizedTexture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
};

struct SdlVideo {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int maxTextureWidth = 0, maxTextureHeight = 0;
    // The screen at its own resolution, and the same enlarged by whole numbers.
    SizedTexture screen;
    SizedTexture prescaled;
    Scaling scaling = Scaling::Sharp;
    bool integerScaling = false;
};

// Starts SDL and opens the window the options describe, cleared to black. Fails, with SDL
// ended again, when no window can be opened: also when SDL would have only its offscreen
// driver, with no display named or none that opens, unless SDL_VIDEODRIVER names the driver
// to use.
Status openVideo(SdlVideo& video, const SdlSettings& settings);
// Closes the window and ends SDL: the last thing a host does.
void closeVideo(SdlVideo& video);
// Draws the screen through its colour registers into the window, fitted as the options ask,
// and shows it.
void paintScreen(SdlVideo& video, const ScreenView& screen);
// The screen drawn as paintScreen draws it, with a card of text lines over it.
void paintCard(SdlVideo& video, const ScreenView& screen, const std::vector<std::string>& lines);
void toggleFullscreen(SdlVideo& video);
// Forgets the textures, after the renderer lost them; the next paint makes them anew.
void dropTextures(SdlVideo& video);
