// sdl_video.cpp -- the window, the screen texture and its scaling, with SDL2
#include "hosts/sdl/sdl_video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "hosts/common/screen_image.h"
#include "hosts/sdl/window_icon.h"
#include "platform/fonts.h"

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

namespace {

// The screen into the renderer's output, not yet shown; false when it cannot be uploaded.
bool drawScreen(SdlVideo& video, const ScreenView& screen) {
    if (!upload(video, screen))
        return false;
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
    return true;
}

// The card's colours: the board's text in white on deep blue, framed in white.
constexpr SDL_Color cardFace{0, 0, 120, 255};
constexpr SDL_Color cardInk{255, 255, 255, 255};

void setColour(SDL_Renderer* renderer, SDL_Color colour) {
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
}

// One character of the 8x16 font, each pixel a `scale`-sized square.
void drawCharacter(SDL_Renderer* renderer, uint8_t code, int x, int y, int scale) {
    for (int row = 0; row < 16; ++row) {
        const uint8_t bits = font8x16[code][row];
        for (int column = 0; column < 8; ++column) {
            if (bits & (0x80 >> column)) {
                const SDL_Rect dot{x + column * scale, y + row * scale, scale, scale};
                SDL_RenderFillRect(renderer, &dot);
            }
        }
    }
}

}  // namespace

void paintScreen(SdlVideo& video, const ScreenView& screen) {
    if (drawScreen(video, screen))
        SDL_RenderPresent(video.renderer);
}

void paintCard(SdlVideo& video, const ScreenView& screen, const std::vector<std::string>& lines) {
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(video.renderer, &outputWidth, &outputHeight);
    if (screen.pixels) {
        drawScreen(video, screen);
    } else {
        SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
        SDL_RenderClear(video.renderer);
    }
    size_t longest = 1;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    // As large as fits nine tenths of the width, at most two rows of text in ten.
    const int columns = int(longest) + 2, rows = int(lines.size()) + 2;
    const int scale =
        std::max(1, std::min(outputWidth * 9 / 10 / (columns * 8), outputHeight / 5 / (rows * 8)));
    const SDL_Rect card{(outputWidth - columns * 8 * scale) / 2,
                        (outputHeight - rows * 16 * scale) / 2, columns * 8 * scale,
                        rows * 16 * scale};
    setColour(video.renderer, cardFace);
    SDL_RenderFillRect(video.renderer, &card);
    setColour(video.renderer, cardInk);
    SDL_RenderDrawRect(video.renderer, &card);
    for (size_t row = 0; row < lines.size(); ++row) {
        for (size_t column = 0; column < lines[row].size(); ++column)
            drawCharacter(video.renderer, static_cast<uint8_t>(lines[row][column]),
                          card.x + int(column + 1) * 8 * scale, card.y + int(row + 1) * 16 * scale,
                          scale);
    }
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
