// sdl_host.cpp -- the window, its picture, the keyboard, the clocks and the speaker with SDL2
#include "platform/host/sdl_host.h"

#include <SDL.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/frame_stats.h"
#include "platform/host/picture_fit.h"
#include "platform/host/screen_image.h"
#include "platform/host/screenshot_file.h"
#include "platform/host/sdl_scancodes.h"
#include "platform/host/square_wave.h"
#include "platform/host/window_icon.h"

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

// The screenshot key is the host's own: the program never sees it.
constexpr SDL_Scancode screenshotKey = SDL_SCANCODE_F12;

void setWindowIcon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(windowIcon.rgba), windowIcon.width, windowIcon.height, 32,
        windowIcon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon)
        return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// The screen as the next free skyward-NNNN.png in the current directory, where the game was
// started (it never changes directory).
void saveScreenshotFile(const ScreenView& screen) {
    const SavedScreenshot saved = saveScreenshot(screen, {});
    if (saved.error.empty()) {
        std::fprintf(stderr, "skyward: screenshot %s\n", saved.path.c_str());
    } else {
        std::fprintf(stderr, "skyward: cannot save a screenshot: %s\n", saved.error.c_str());
    }
}

SDL_Rect sdlRect(const PictureRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

HostEvent keyEvent(HostEventType type, PcKey key, bool repeat) {
    HostEvent event;
    event.type = type;
    event.scanCode = key.scanCode;
    event.extended = key.extended;
    event.repeat = repeat;
    return event;
}

// Where an Alt key stands for the Alt+Enter shortcut. Its press is held back until the next
// key tells whether Enter follows: the shortcut's keys never reach the program (they would
// end a wait for any key), an Alt alone or with another key reaches it in order.
enum class AltHold : uint8_t {
    Free,      // up, or down and passed on: its events go through
    HeldBack,  // down, its press (and repeats) kept in `heldAltEvents`
    Taken,     // down, its press used by the shortcut: the program never saw it
};

struct AltKey {
    SDL_Scancode code;
    AltHold hold = AltHold::Free;
};

struct ShortcutKeys {
    std::array<AltKey, 2> alts{{{SDL_SCANCODE_LALT}, {SDL_SCANCODE_RALT}}};
    std::vector<HostEvent> heldAltEvents;
    // The Enter that toggled fullscreen: its repeats and release are kept from the program.
    bool enterHeldForToggle = false;
};

AltKey* altKeyOf(ShortcutKeys& keys, SDL_Scancode code) {
    for (AltKey& alt : keys.alts) {
        if (alt.code == code)
            return &alt;
    }
    return nullptr;
}

void passHeldAlts(ShortcutKeys& keys, std::vector<HostEvent>& events) {
    events.insert(events.end(), keys.heldAltEvents.begin(), keys.heldAltEvents.end());
    keys.heldAltEvents.clear();
    for (AltKey& alt : keys.alts) {
        if (alt.hold == AltHold::HeldBack)
            alt.hold = AltHold::Free;
    }
}

// Another key comes while Alts are down: the program gets their presses first, so that it
// sees the key with Alt, as typed. An Alt taken by the shortcut is pressed anew for the
// next key pressed.
void passAlts(ShortcutKeys& keys, const HostEvent& next, std::vector<HostEvent>& events) {
    passHeldAlts(keys, events);
    if (next.type != HostEventType::KeyDown)
        return;
    for (AltKey& alt : keys.alts) {
        if (alt.hold == AltHold::Taken) {
            events.push_back(keyEvent(HostEventType::KeyDown, pcKeyFor(alt.code), false));
            alt.hold = AltHold::Free;
        }
    }
}

void takeHeldAlts(ShortcutKeys& keys) {
    keys.heldAltEvents.clear();
    for (AltKey& alt : keys.alts) {
        if (alt.hold == AltHold::HeldBack)
            alt.hold = AltHold::Taken;
    }
}

void handleAltKey(ShortcutKeys& keys, AltKey& alt, const HostEvent& event,
                  std::vector<HostEvent>& events) {
    const bool down = event.type == HostEventType::KeyDown;
    if (down && !event.repeat) {
        alt.hold = AltHold::HeldBack;
        keys.heldAltEvents.push_back(event);
        return;
    }
    switch (alt.hold) {
        case AltHold::HeldBack:
            if (down) {
                keys.heldAltEvents.push_back(event);
                return;
            }
            passHeldAlts(keys, events);
            break;
        case AltHold::Taken:
            if (!down)
                alt.hold = AltHold::Free;
            return;
        case AltHold::Free:
            break;
    }
    events.push_back(event);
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
    void present(const ScreenView& screen) override;
    void playNote(double start, double pitchHz, double seconds) override;
    void silence() override;

  private:
    void paint(const ScreenView& screen);
    bool upload(const ScreenView& screen);
    SDL_Texture* prescaled(const PictureFit& fit);
    void dropTextures();
    void handleKey(const SDL_KeyboardEvent& key, const ScreenView& screen,
                   std::vector<HostEvent>& events);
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
    ShortcutKeys shortcutKeys_;
    Scaling scaling_ = Scaling::Sharp;
    bool integerScaling_ = false;
    timespec clockOrigin_{};
    bool mute_ = false;
    bool frameStatsWanted_ = false;
    FrameStats frameStats_;
    bool audioTried_ = false;
    SDL_AudioDeviceID audio_ = 0;
    SquareWave wave_{audioRate};
};

SdlHost::SdlHost(const HostOptions& options)
    : scaling_(options.scaling),
      integerScaling_(options.integerScaling),
      mute_(options.mute),
      frameStatsWanted_(options.frameStats) {
    clockOrigin_ = readClock(CLOCK_MONOTONIC);
    // The game keeps the emulated display's time; waiting for the monitor would skew it.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("cannot open a display: ") + SDL_GetError());
    }
    // On a high-resolution display the picture is drawn at the display's own pixels
    // (paint asks the renderer for its output size).
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.windowWidth, options.windowHeight, flags);
    if (window_) {
        setWindowIcon(window_);
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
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
    if (frameStatsWanted_)
        std::fprintf(stderr, "%s\n", frameStatsLine(frameStats_).c_str());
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
                handleKey(event.key, screen, events);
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

void SdlHost::handleKey(const SDL_KeyboardEvent& key, const ScreenView& screen,
                        std::vector<HostEvent>& events) {
    const bool down = key.type == SDL_KEYDOWN;
    if (key.keysym.scancode == screenshotKey) {
        if (down && !key.repeat)
            saveScreenshotFile(screen);
        return;
    }
    if (key.keysym.scancode == SDL_SCANCODE_RETURN) {
        if (down && !key.repeat && (key.keysym.mod & KMOD_ALT)) {
            toggleFullscreen();
            takeHeldAlts(shortcutKeys_);
            shortcutKeys_.enterHeldForToggle = true;
            return;
        }
        if (shortcutKeys_.enterHeldForToggle) {
            if (!down)
                shortcutKeys_.enterHeldForToggle = false;
            return;
        }
    }
    const PcKey pcKey = pcKeyFor(key.keysym.scancode);
    if (pcKey.scanCode == 0)
        return;
    const HostEvent event =
        keyEvent(down ? HostEventType::KeyDown : HostEventType::KeyUp, pcKey, key.repeat != 0);
    if (AltKey* alt = altKeyOf(shortcutKeys_, key.keysym.scancode)) {
        handleAltKey(shortcutKeys_, *alt, event, events);
        return;
    }
    passAlts(shortcutKeys_, event, events);
    events.push_back(event);
}

void SdlHost::toggleFullscreen() {
    const bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::present(const ScreenView& screen) {
    if (frameStatsWanted_)
        countPresent(frameStats_, monotonicSeconds(), screen.width, screen.height);
    paint(screen);
}

void SdlHost::paint(const ScreenView& screen) {
    if (!upload(screen))
        return;
    PictureRequest request;
    SDL_GetRendererOutputSize(renderer_, &request.outputWidth, &request.outputHeight);
    request.screenWidth = screen.width;
    request.screenHeight = screen.height;
    request.aspect = screen.aspect;
    request.scaling = scaling_;
    request.integerOnly = integerScaling_;
    request.maxTextureWidth = maxTextureWidth_;
    request.maxTextureHeight = maxTextureHeight_;
    const PictureFit fit = fitPicture(request);
    SDL_Texture* picture = prescaled(fit);
    const SDL_Rect frame = sdlRect(fit.frame);
    SDL_SetRenderTarget(renderer_, nullptr);
    // Only black bars need a clear: a picture that fills the output covers all of it, and
    // under software GL a needless full-window clear is a fifth of the present.
    const bool fillsOutput =
        fit.frame == PictureRect{0, 0, request.outputWidth, request.outputHeight};
    if (!fillsOutput) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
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

// The texture that goes to the frame: the screen texture itself, or for sharp scaling the
// screen enlarged by whole numbers with nearest neighbour (see fitPicture), each set to the
// filter of the step it takes. Without render targets sharp scaling is nearest neighbour
// alone.
SDL_Texture* SdlHost::prescaled(const PictureFit& fit) {
    const bool straight = fit.stepWidth == 0;
    SDL_SetTextureScaleMode(screenTexture_,
                            straight && fit.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (straight || !SDL_RenderTargetSupported(renderer_))
        return screenTexture_;
    if (!prescaledTexture_ || prescaledWidth_ != fit.stepWidth ||
        prescaledHeight_ != fit.stepHeight) {
        if (prescaledTexture_)
            SDL_DestroyTexture(prescaledTexture_);
        prescaledTexture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              fit.stepWidth, fit.stepHeight);
        if (!prescaledTexture_)
            return screenTexture_;
        SDL_SetTextureScaleMode(prescaledTexture_, SDL_ScaleModeLinear);
        prescaledWidth_ = fit.stepWidth;
        prescaledHeight_ = fit.stepHeight;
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
