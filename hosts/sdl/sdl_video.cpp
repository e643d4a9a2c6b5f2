// sdl_video.cpp -- the window, the screen texture and its scaling, with SDL2
#include "hosts/sdl/sdl_video.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "hosts/common/screen_image.h"
#include "hosts/sdl/window_icon.h"

namespace {

constexpr char windowTitle[] = "Skyward";
constexpr char noDisplay[] = "no display to open a window on";
constexpr char headlessHint[] = "; to run without one, use --headless --script FILE";

// A variable's value, or null when it is unset or empty.
const char* environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The displays the environment names that SDL could not open, as "DISPLAY=:1".
std::string unopenedDisplays() {
    std::string names;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = environmentValue(variable))
            names += (names.empty() ? "" : " and ") + std::string(variable) + "=" + value;
    }
    return names;
}

// With no display SDL falls back to its offscreen driver, and the game would run where
// nobody sees it; a driver the user names is SDL's to take.
Status requireDisplay(bool driverChosen) {
    if (!driverChosen && !environmentValue("DISPLAY") && !environmentValue("WAYLAND_DISPLAY")) {
        return Failure{std::string(noDisplay) + " (DISPLAY and WAYLAND_DISPLAY are unset)" +
                       headlessHint};
    }
    return {};
}

// Displays were named but none opened: SDL has taken its offscreen driver all the same.
Status requireVisibleDriver(bool driverChosen) {
    if (driverChosen || std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0)
        return {};
    SDL_Quit();
    return Failure{std::string(noDisplay) + " (" + unopenedDisplays() + " cannot be opened)" +
                   headlessHint};
}

void setWindowIcon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(windowIcon.rgba), windowIcon.width, windowIcon.height, 32,
        windowIcon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon)
        return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

SDL_Rect sdlRect(const PictureRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// Makes the texture anew unless it is there at this size, with `scaleMode` for a new one.
// False when SDL cannot make it.
bool sizeTexture(SDL_Renderer* renderer, SizedTexture& sized, SDL_TextureAccess access, int width,
                 int height, SDL_ScaleMode scaleMode) {
    if (sized.texture && sized.width == width && sized.height == height)
        return true;
    if (sized.texture)
        SDL_DestroyTexture(sized.texture);
    sized.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, width, height);
    if (!sized.texture)
        return false;
    SDL_SetTextureScaleMode(sized.texture, scaleMode);
    sized.width = width;
    sized.height = height;
    return true;
}

// The screen into the screen texture, made anew when the mode's size changed.
bool upload(SdlVideo& video, const ScreenView& screen) {
    if (!sizeTexture(video.renderer, video.screen, SDL_TEXTUREACCESS_STREAMING, screen.width,
                     screen.height, SDL_ScaleModeNearest)) {
        return false;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(video.screen.texture, nullptr, &pixels, &pitch) != 0)
        return false;
    renderScreenPixels(screen, pixels, pitch);
    SDL_UnlockTexture(video.screen.texture);
    return true;
}

// The texture that goes to the frame: the screen texture itself, or for sharp scaling the
// screen enlarged by whole numbers with nearest neighbour (see fitPicture), each set to the
// filter of the step it takes. Without render targets sharp scaling is nearest neighbour
// alone.
SDL_Texture* prescaled(SdlVideo& video, const PictureFit& fit) {
    SDL_Texture* screen = video.screen.texture;
    const bool straight = fit.stepWidth == 0;
    SDL_SetTextureScaleMode(screen,
                            straight && fit.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (straight || !SDL_RenderTargetSupported(video.renderer))
        return screen;
    if (!sizeTexture(video.renderer, video.prescaled, SDL_TEXTUREACCESS_TARGET, fit.stepWidth,
                     fit.stepHeight, SDL_ScaleModeLinear) ||
        SDL_SetRenderTarget(video.renderer, video.prescaled.texture) != 0) {
        return screen;
    }
    SDL_RenderCopy(video.renderer, screen, nullptr, nullptr);
    return video.prescaled.texture;
}

}  // namespace

Status openVideo(SdlVideo& video, const SdlSettings& settings) {
    video.scaling = settings.scaling;
    video.integerScaling = settings.integerScaling;
    // The game keeps the emulated display's time; waiting for the monitor would skew it.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    const bool driverChosen = environmentValue("SDL_VIDEODRIVER") != nullptr;
    if (Status display = requireDisplay(driverChosen); !display)
        return display;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return Failure{std::string("cannot open a display: ") + SDL_GetError()};
    if (Status driver = requireVisibleDriver(driverChosen); !driver)
        return driver;
    // On a high-resolution display the picture is drawn at the display's own pixels
    // (paintScreen asks the renderer for its output size).
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    video.window = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    settings.windowWidth, settings.windowHeight, flags);
    if (video.window) {
        setWindowIcon(video.window);
        video.renderer = SDL_CreateRenderer(video.window, -1, 0);
    }
    if (!video.renderer) {
        const std::string reason = SDL_GetError();
        if (video.window)
            SDL_DestroyWindow(video.window);
        SDL_Quit();
        return Failure{"cannot open a window: " + reason};
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(video.renderer, &info) == 0) {
        video.maxTextureWidth = info.max_texture_width;
        video.maxTextureHeight = info.max_texture_height;
    }
    if (settings.fullscreen)
        SDL_ShowCursor(SDL_DISABLE);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
    SDL_RenderPresent(video.renderer);
    return {};
}

void closeVideo(SdlVideo& video) {
    dropTextures(video);
    SDL_DestroyRenderer(video.renderer);
    SDL_DestroyWindow(video.window);
    SDL_Quit();
}

void paintScreen(SdlVideo& video, const ScreenView& screen) {
    if (!upload(video, screen))
        return;
    PictureRequest request;
    SDL_GetRendererOutputSize(video.renderer, &request.outputWidth, &request.outputHeight);
    request.screenWidth = screen.width;
    request.screenHeight = screen.height;
    request.aspect = screen.aspect;
    request.scaling = video.scaling;
    request.integerOnly = video.integerScaling;
    request.maxTextureWidth = video.maxTextureWidth;
    request.maxTextureHeight = video.maxTextureHeight;
    const PictureFit fit = fitPicture(request);
    SDL_Texture* picture = prescaled(video, fit);
    const SDL_Rect frame = sdlRect(fit.frame);
    SDL_SetRenderTarget(video.renderer, nullptr);
    // Only black bars need a clear: a picture that fills the output covers all of it, and
    // under software GL a needless full-window clear is a fifth of the present.
    const bool fillsOutput =
        fit.frame == PictureRect{0, 0, request.outputWidth, request.outputHeight};
    if (!fillsOutput) {
        SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
        SDL_RenderClear(video.renderer);
    }
    SDL_RenderCopy(video.renderer, picture, nullptr, &frame);
    SDL_RenderPresent(video.renderer);
}

void toggleFullscreen(SdlVideo& video) {
    const bool fullscreen = SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(video.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

void dropTextures(SdlVideo& video) {
    for (SizedTexture* sized : {&video.screen, &video.prescaled}) {
        if (sized->texture)
            SDL_DestroyTexture(sized->texture);
        sized->texture = nullptr;
    }
}
