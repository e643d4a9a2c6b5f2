// present_floor.cpp -- the least a window showing a moving 320x200 picture can cost
//
// Shows a picture that changes every frame in a 960x720 window at the 320x200 mode's 70.086
// refreshes a second, the way the SDL host presents a screen: the indexes through a 256-colour
// table into a streaming texture, enlarged 3x4 with nearest neighbour into a target texture,
// that shrunk to the window with linear filtering, no vsync, and an absolute sleep to the next
// refresh. Nothing else happens, so its CPU is the floor under the game's.
//
//     present_floor SECONDS
//
// Prints "presented N frames in T s: F per second" to stderr at the end.
#include <SDL.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int screenWidth = 320, screenHeight = 200;
constexpr int windowWidth = 960, windowHeight = 720;
constexpr int stepWidth = screenWidth * 3, stepHeight = screenHeight * 4;
constexpr double refreshHz = 70.086;
// As the machine does: a schedule this many refreshes behind restarts instead of catching up.
constexpr double stallRefreshes = 3;

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

void sleepUntil(double when) {
    const double whole = std::floor(when);
    timespec wake{time_t(whole), long((when - whole) * 1e9)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

// A colour table like a palette's: a ramp through red, green and blue.
std::array<uint32_t, 256> colourTable() {
    std::array<uint32_t, 256> colours{};
    for (uint32_t index = 0; index < 256; ++index) {
        colours[index] = 0xFF000000u | (index << 16) | ((255 - index) << 8) | ((index * 7) & 255);
    }
    return colours;
}

// Every pixel moves each frame: diagonal bands that scroll.
void drawPicture(std::vector<uint8_t>& pixels, int frame) {
    for (int row = 0; row < screenHeight; ++row) {
        for (int column = 0; column < screenWidth; ++column)
            pixels[size_t(row) * screenWidth + size_t(column)] = uint8_t(row + column + frame);
    }
}

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* screen = nullptr;
    SDL_Texture* step = nullptr;
};

bool openWindow(Window& out) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    out.window = SDL_CreateWindow("Skyward present floor", SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight, 0);
    if (!out.window)
        return false;
    out.renderer = SDL_CreateRenderer(out.window, -1, 0);
    if (!out.renderer)
        return false;
    out.screen = SDL_CreateTexture(out.renderer, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
    out.step = SDL_CreateTexture(out.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 stepWidth, stepHeight);
    if (!out.screen || !out.step)
        return false;
    SDL_SetTextureScaleMode(out.screen, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(out.step, SDL_ScaleModeLinear);
    return true;
}

void present(Window& window, const std::vector<uint8_t>& pixels,
             const std::array<uint32_t, 256>& colours) {
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(window.screen, nullptr, &texels, &pitch) != 0)
        return;
    for (int row = 0; row < screenHeight; ++row) {
        const uint8_t* in = pixels.data() + size_t(row) * screenWidth;
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + row * pitch);
        for (int column = 0; column < screenWidth; ++column)
            out[column] = colours[in[column]];
    }
    SDL_UnlockTexture(window.screen);
    SDL_SetRenderTarget(window.renderer, window.step);
    SDL_RenderCopy(window.renderer, window.screen, nullptr, nullptr);
    // The picture fills the window: as in the host, there are no bars to clear.
    SDL_SetRenderTarget(window.renderer, nullptr);
    SDL_RenderCopy(window.renderer, window.step, nullptr, nullptr);
    SDL_RenderPresent(window.renderer);
}

bool closeRequested() {
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event))
        quit |= event.type == SDL_QUIT;
    return quit;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc == 2 ? std::atof(argv[1]) : 0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: present_floor SECONDS\n");
        return 2;
    }
    Window window;
    if (!openWindow(window)) {
        std::fprintf(stderr, "present_floor: %s\n", SDL_GetError());
        return 1;
    }
    const std::array<uint32_t, 256> colours = colourTable();
    std::vector<uint8_t> pixels(size_t(screenWidth) * screenHeight);
    const double period = 1 / refreshHz;
    const double start = monotonicSeconds();
    double next = start + period;
    int frames = 0;
    while (!closeRequested() && monotonicSeconds() - start < seconds) {
        drawPicture(pixels, frames);
        present(window, pixels, colours);
        ++frames;
        sleepUntil(next);
        const double now = monotonicSeconds();
        next = now > next + stallRefreshes * period ? now + period : next + period;
    }
    const double elapsed = monotonicSeconds() - start;
    std::fprintf(stderr, "presented %d frames in %.3f s: %.2f per second\n", frames, elapsed,
                 frames / elapsed);
    SDL_Quit();
    return 0;
}
