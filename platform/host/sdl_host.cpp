// sdl_host.cpp -- the window, its picture, the keyboard, the clocks and the speaker with SDL2
#include "platform/host/sdl_host.h"

#include <SDL.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>

#include "platform/host/screen_image.h"
#include "platform/host/sdl_scancodes.h"
#include "platform/host/square_wave.h"

namespace {

constexpr char windowTitle[] = "Skyward";
constexpr int audioRate = 44100;
constexpr int audioBufferSamples = 512;
constexpr uint32_t opaque = 0xFF000000;

timespec readClock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now;
}

// The largest rectangle of the picture's shape that fits the output, centred.
SDL_Rect pictureFrame(int outputWidth, int outputHeight, double aspect) {
    SDL_Rect frame{0, 0, outputWidth, outputHeight};
    if (outputWidth > outputHeight * aspect) {
        frame.w = int(std::lround(outputHeight * aspect));
    } else {
        frame.h = int(std::lround(outputWidth / aspect));
    }
    frame.x = (outputWidth - frame.w) / 2;
    frame.y = (outputHeight - frame.h) / 2;
    return frame;
}

// The whole-number enlargement at or above `wanted / size`, at least 1, within `limit`
// (0: no limit).
int prescaleFactor(int wanted, int size, int limit) {
    int factor = std::max(1, (wanted + size - 1) / size);
    if (limit > 0)
        factor = std::max(1, std::min(factor, limit / size));
    return factor;
}

HostEvent keyEvent(HostEventType type, PcKey key, bool repeat) {
    HostEvent event;
    event.type = type;
    event.scanCode = key.scanCode;
    event.extended = key.extended;
    event.repeat = repeat;
    return event;
}

class SdlHost : public Host {
  public:
    explicit SdlHost(const HostOptions& options);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    double monotonicSeconds() override;
    double timeOfDaySeconds() override;
    void sleepUntil(double when) override;
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;
    void present(const ScreenView& screen) override { paint(screen); }
    void playNote(double start, double pitchHz, double seconds) override;
    void silence() override;

  private:
    void paint(const ScreenView& screen);
    bool upload(const ScreenView& screen);
    SDL_Texture* prescaled(const ScreenView& screen, const SDL_Rect& frame);
    void dropTextures();
    void handleKey(const SDL_KeyboardEvent& key, std::vector<HostEvent>& events);
    void toggleFullscreen();
    bool audioOpen();
    static void fillAudio(void* host, Uint8* stream, int bytes);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    int maxTextureWidth_ = 0, maxTextureHeight_ = 0;
    // The screen at its own resolution, and the same enlarged by whole numbers.
    SDL_Texture* screenTexture_ = nullptr;
    int screenWidth_ = 0, screenHeight_ = 0;
    SDL_Texture* prescaledTexture_ = nullptr;
    int prescaledWidth_ = 0, prescaledHeight_ = 0;
    // Alt+Enter toggles fullscreen; the rest of that Enter press is kept from the program.
    bool enterHeldForToggle_ = false;
    timespec clockOrigin_{};
    bool mute_ = false;
    bool audioTried_ = false;
    SDL_AudioDeviceID audio_ = 0;
    SquareWave wave_{audioRate};
};

SdlHost::SdlHost(const HostOptions& options) : mute_(options.mute) {
    clockOrigin_ = readClock(CLOCK_MONOTONIC);
    // The game keeps the emulated display's time; waiting for the monitor would skew it.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("cannot open a display: ") + SDL_GetError());
    }
    const Uint32 flags =
        SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.windowWidth, options.windowHeight, flags);
    if (window_)
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        const std::string reason = SDL_GetError();
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_Quit();
        throw std::runtime_error("cannot open a window: " + reason);
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        maxTextureWidth_ = info.max_texture_width;
        maxTextureHeight_ = info.max_texture_height;
    }
    if (options.fullscreen)
        SDL_ShowCursor(SDL_DISABLE);
    // Keys are read by their place on the keyboard; no text input or input method.
    SDL_StopTextInput();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

SdlHost::~SdlHost() {
    if (audio_)
        SDL_CloseAudioDevice(audio_);
    dropTextures();
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

double SdlHost::monotonicSeconds() {
    const timespec now = readClock(CLOCK_MONOTONIC);
    return double(now.tv_sec - clockOrigin_.tv_sec) + (now.tv_nsec - clockOrigin_.tv_nsec) * 1e-9;
}

double SdlHost::timeOfDaySeconds() {
    const timespec now = readClock(CLOCK_REALTIME);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec + now.tv_nsec * 1e-9;
}

// One absolute sleep on the clock that monotonicSeconds reads: the kernel wakes the thread
// within its timer slack (some tens of microseconds) after `when`, and a waiting program
// costs one wake-up per wait rather than a spinning core.
void SdlHost::sleepUntil(double when) {
    constexpr long nanosecondsPerSecond = 1000000000L;
    const double whole = std::floor(when);
    timespec wake{clockOrigin_.tv_sec + time_t(whole),
                  clockOrigin_.tv_nsec + long(std::ceil((when - whole) * 1e9))};
    while (wake.tv_nsec >= nanosecondsPerSecond) {
        wake.tv_sec += 1;
        wake.tv_nsec -= nanosecondsPerSecond;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

void SdlHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    bool repaint = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                events.push_back(keyEvent(HostEventType::Quit, {}, false));
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                handleKey(event.key, events);
                break;
            case SDL_WINDOWEVENT:
                repaint |= event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
                break;
            case SDL_RENDER_TARGETS_RESET:
                repaint = true;
                break;
            case SDL_RENDER_DEVICE_RESET:
                dropTextures();
                repaint = true;
                break;
            default:
                break;
        }
    }
    if (repaint)
        paint(screen);
}

void SdlHost::handleKey(const SDL_KeyboardEvent& key, std::vector<HostEvent>& events) {
    const bool down = key.type == SDL_KEYDOWN;
    if (key.keysym.scancode == SDL_SCANCODE_RETURN) {
        if (down && !key.repeat && (key.keysym.mod & KMOD_ALT)) {
            toggleFullscreen();
            enterHeldForToggle_ = true;
        }
        if (enterHeldForToggle_) {
            if (!down)
                enterHeldForToggle_ = false;
            return;
        }
    }
    const PcKey pcKey = pcKeyFor(key.keysym.scancode);
    if (pcKey.scanCode == 0)
        return;
    events.push_back(
        keyEvent(down ? HostEventType::KeyDown : HostEventType::KeyUp, pcKey, key.repeat != 0));
}

void SdlHost::toggleFullscreen() {
    const bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::paint(const ScreenView& screen) {
    if (!upload(screen))
        return;
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const SDL_Rect frame = pictureFrame(outputWidth, outputHeight, screen.aspect);
    SDL_Texture* picture = prescaled(screen, frame);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, picture, nullptr, &frame);
    SDL_RenderPresent(renderer_);
}

// The screen through its colour registers into the screen texture, made anew when the
// mode's size changed.
bool SdlHost::upload(const ScreenView& screen) {
    if (!screenTexture_ || screenWidth_ != screen.width || screenHeight_ != screen.height) {
        if (screenTexture_)
            SDL_DestroyTexture(screenTexture_);
        screenTexture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              screen.width, screen.height);
        if (!screenTexture_)
            return false;
        SDL_SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
        screenWidth_ = screen.width;
        screenHeight_ = screen.height;
    }
    std::array<uint32_t, 256> colours;
    for (int index = 0; index < 256; ++index) {
        const int entry = screen.attribute ? screen.attribute[index & 15] : index;
        const uint8_t* rgb = screen.dac + entry * 3;
        colours[index] = opaque | uint32_t(expandComponent(rgb[0])) << 16 |
                         uint32_t(expandComponent(rgb[1])) << 8 | expandComponent(rgb[2]);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(screenTexture_, nullptr, &pixels, &pitch) != 0)
        return false;
    for (int row = 0; row < screen.height; ++row) {
        const uint8_t* in = screen.pixels + size_t(row) * size_t(screen.width);
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + row * pitch);
        for (int column = 0; column < screen.width; ++column)
            out[column] = colours[in[column]];
    }
    SDL_UnlockTexture(screenTexture_);
    return true;
}

// Sharp pixels at any size: the screen is first enlarged by whole numbers with nearest
// neighbour to the smallest multiple at or above the frame in each axis, then shrunk to the
// frame with linear filtering. Every screen pixel becomes an even block, and the only
// blending left is a seam under one window pixel wide where a screen pixel boundary falls
// between window pixels (a linear enlargement would smear each boundary over more than one).
// At whole-number sizes the second step copies texel for texel and nothing is blended.
// Without render targets the screen is stretched with nearest neighbour alone.
SDL_Texture* SdlHost::prescaled(const ScreenView& screen, const SDL_Rect& frame) {
    if (!SDL_RenderTargetSupported(renderer_))
        return screenTexture_;
    const int width = screen.width * prescaleFactor(frame.w, screen.width, maxTextureWidth_);
    const int height = screen.height * prescaleFactor(frame.h, screen.height, maxTextureHeight_);
    if (!prescaledTexture_ || prescaledWidth_ != width || prescaledHeight_ != height) {
        if (prescaledTexture_)
            SDL_DestroyTexture(prescaledTexture_);
        prescaledTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_TARGET, width, height);
        if (!prescaledTexture_)
            return screenTexture_;
        SDL_SetTextureScaleMode(prescaledTexture_, SDL_ScaleModeLinear);
        prescaledWidth_ = width;
        prescaledHeight_ = height;
    }
    if (SDL_SetRenderTarget(renderer_, prescaledTexture_) != 0)
        return screenTexture_;
    SDL_RenderCopy(renderer_, screenTexture_, nullptr, nullptr);
    return prescaledTexture_;
}

void SdlHost::dropTextures() {
    if (screenTexture_)
        SDL_DestroyTexture(screenTexture_);
    if (prescaledTexture_)
        SDL_DestroyTexture(prescaledTexture_);
    screenTexture_ = prescaledTexture_ = nullptr;
}

// The audio device opens with the first note. No device (or --mute) means silence, and the
// tone queue keeps its timing on the machine's clock all the same.
bool SdlHost::audioOpen() {
    if (audioTried_)
        return audio_ != 0;
    audioTried_ = true;
    if (mute_ || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec wanted{};
    wanted.freq = audioRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = audioBufferSamples;
    wanted.callback = &SdlHost::fillAudio;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!audio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

void SdlHost::fillAudio(void* host, Uint8* stream, int bytes) {
    SquareWave& wave = static_cast<SdlHost*>(host)->wave_;
    renderSamples(wave, reinterpret_cast<int16_t*>(stream), size_t(bytes) / sizeof(int16_t));
}

void SdlHost::playNote(double start, double pitchHz, double seconds) {
    if (!audioOpen())
        return;
    SDL_LockAudioDevice(audio_);
    scheduleNote(wave_, monotonicSeconds(), start, pitchHz, seconds);
    SDL_UnlockAudioDevice(audio_);
}

void SdlHost::silence() {
    if (!audio_)
        return;
    SDL_LockAudioDevice(audio_);
    dropNotes(wave_);
    SDL_UnlockAudioDevice(audio_);
}

}  // namespace

std::unique_ptr<Host> makeSdlHost(const HostOptions& options) {
    return std::make_unique<SdlHost>(options);
}
