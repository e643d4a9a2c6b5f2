// sdl_host.cpp -- the host in a window: SDL video, input and audio joined, with the clocks
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "hosts/capture/screenshot_file.h"
#include "hosts/common/pause_rule.h"
#include "hosts/sdl/frame_stats.h"
#include "hosts/sdl/replay_viewer.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_gamepads.h"
#include "hosts/sdl/sdl_input.h"
#include "hosts/sdl/sdl_video.h"

namespace {

constexpr int64_t clockStepMicroseconds = 10;
constexpr int64_t clockStepNanoseconds = clockStepMicroseconds * 1000;

timespec readClock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now;
}

int64_t nanosecondsOf(const timespec& time) {
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

timespec timespecOf(int64_t nanoseconds) {
    return {time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
}

// The screen as the next free skyward-NNNN.png in the current directory, where the game was
// started (it never changes directory).
void saveScreenshotFile(const ScreenView& screen) {
    const Result<std::string> saved = saveScreenshot(screen, {});
    if (saved) {
        std::fprintf(stderr, "skyward: screenshot %s\n", saved->c_str());
    } else {
        std::fprintf(stderr, "skyward: cannot save a screenshot: %s\n", saved.error().c_str());
    }
}

// A copy of a picture shown, which outlives the machine that drew it.
struct KeptPicture {
    ScreenView view;
    std::vector<uint8_t> pixels, dac, attribute;
};

void keepPicture(KeptPicture& kept, const ScreenView& screen) {
    constexpr size_t dacBytes = 256 * 3, attributeBytes = 16;
    kept.view = screen;
    kept.pixels.assign(screen.pixels, screen.pixels + size_t(screen.width) * size_t(screen.height));
    kept.dac.assign(screen.dac, screen.dac + dacBytes);
    kept.view.pixels = kept.pixels.data();
    kept.view.dac = kept.dac.data();
    if (screen.attribute) {
        kept.attribute.assign(screen.attribute, screen.attribute + attributeBytes);
        kept.view.attribute = kept.attribute.data();
    }
    kept.view.textCells = nullptr;
    kept.view.textColumns = kept.view.textRows = 0;
}

// A key as the pause rule has it: by its place on the keyboard.
PauseInput pauseInputOf(const SDL_KeyboardEvent& key) {
    const PauseMove move = key.type == SDL_KEYUP ? PauseMove::Release
                           : key.repeat          ? PauseMove::Repeat
                                                 : PauseMove::Press;
    return {move, PauseSource(key.keysym.scancode), key.keysym.scancode == SDL_SCANCODE_PAUSE};
}

class SdlHost : public Host {
  public:
    // Takes over the opened window.
    SdlHost(const SdlSettings& settings, const SdlVideo& video);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    double monotonicSeconds() override;
    double timeOfDaySeconds() override;
    void sleepUntil(double when) override;
    void awaitInput(double until) override;
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;
    void present(const ScreenView& screen) override;
    void playNote(double start, double pitchHz, double seconds) override;
    void silence() override;

    // The card over the last picture, until a key, a button or a close when `wait`.
    void showCard(const std::vector<std::string>& lines, bool wait);
    void watchWith(ReplayViewer* viewer) { viewer_ = viewer; }
    void startClockAt(double timeOfDay) { clockStart_ = timeOfDay; }
    bool closed() const { return closed_; }

  private:
    // Everything stands still while the pause rule holds the game: until the next key press
    // or pad button, or a close request. The rule says what of it reaches the machine.
    void waitOutPause(const ScreenView& screen, std::vector<HostEvent>& events);
    void padEventInPause(const SDL_Event& event, std::vector<HostEvent>& events);
    // A viewer's key or button acted on; true when it was one. A command that ends the
    // replay ends the program with a quit.
    bool takeViewerCommand(const SDL_Event& event, std::vector<HostEvent>& events);
    void showViewerTitle();
    void handleKey(const SDL_KeyboardEvent& key, const ScreenView& screen,
                   std::vector<HostEvent>& events);

    SdlVideo video_;
    ShortcutKeys shortcutKeys_;
    SdlAudio audio_;
    SdlGamepads gamepads_;
    // Where both clocks stand at 0: moved on by every pause, which they leave out.
    timespec clockOrigin_{};
    int64_t pausedNanoseconds_ = 0;
    PauseRule pause_;
    bool frameStatsWanted_ = false;
    FrameStats frameStats_;
    std::optional<double> clockStart_;  // a board's ticket, instead of the wall's time
    KeptPicture lastPicture_;
    std::vector<HostEvent> ignoredEvents_;  // a pad's plugging in while a card shows
    bool closed_ = false;                   // a quit was passed on, not for a viewer's command
    bool viewerQuit_ = false;
    ReplayViewer* viewer_ = nullptr;
    std::string shownTitle_;
};

SdlHost::SdlHost(const SdlSettings& settings, const SdlVideo& video)
    : video_(video), frameStatsWanted_(settings.frameStats) {
    clockOrigin_ = readClock(CLOCK_MONOTONIC);
    audio_.mute = settings.mute;
    // Without controller support the game still runs, on the keyboard alone; the controllers
    // already plugged in come as plugged-in events.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // Keys are read by their place on the keyboard; no text input or input method.
    SDL_StopTextInput();
}

SdlHost::~SdlHost() {
    if (frameStatsWanted_)
        std::fprintf(stderr, "%s\n", frameStatsLine(frameStats_).c_str());
    closeGamepads(gamepads_);
    closeAudio(audio_);
    closeVideo(video_);
}

// Both clocks read in steps of 10 microseconds, far finer than anything the machine times, so
// that a recording codes them in a byte or two. The monotonic clock rounds up: after a sleep
// until a time it never reads less than that time.
double SdlHost::monotonicSeconds() {
    const timespec now = readClock(CLOCK_MONOTONIC);
    const int64_t nanoseconds = int64_t(now.tv_sec - clockOrigin_.tv_sec) * 1000000000 +
                                (now.tv_nsec - clockOrigin_.tv_nsec);
    return double((nanoseconds + clockStepNanoseconds - 1) / clockStepNanoseconds *
                  clockStepMicroseconds) /
           1e6;
}

double SdlHost::timeOfDaySeconds() {
    // A ticket's clock goes on from its start as the game's own clock does, pauses left out.
    if (clockStart_) {
        constexpr double day = 24 * 3600;
        const double steps =
            std::round((*clockStart_ + monotonicSeconds()) * 1e6 / double(clockStepMicroseconds));
        return std::fmod(steps * double(clockStepMicroseconds) / 1e6, day);
    }
    const timespec now = timespecOf(nanosecondsOf(readClock(CLOCK_REALTIME)) - pausedNanoseconds_);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const int64_t seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    return double(seconds * 1000000 + now.tv_nsec / clockStepNanoseconds * clockStepMicroseconds) /
           1e6;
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

// SDL's wait wakes on any event, a window's expose too: the machine then pumps and waits
// again. Its timeout is in whole milliseconds, cut down: the rest is slept exactly.
void SdlHost::awaitInput(double until) {
    constexpr double longestWait = 3600;
    const double left = until - monotonicSeconds();
    if (left < 0.001) {
        sleepUntil(until);
        return;
    }
    const int milliseconds = std::isinf(left) ? -1 : int(std::min(left, longestWait) * 1000);
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

void SdlHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    bool repaint = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (viewer_ && takeViewerCommand(event, events))
            continue;
        if (handleGamepadEvent(gamepads_, event, events))
            continue;
        switch (event.type) {
            case SDL_QUIT:
                events.push_back(keyEvent(HostEventType::Quit, 0, false));
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                handleKey(event.key, screen, events);
                if (pause_.state != PauseState::Running)
                    waitOutPause(screen, events);
                break;
            case SDL_WINDOWEVENT:
                repaint |= event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
                break;
            case SDL_RENDER_TARGETS_RESET:
                repaint = true;
                break;
            case SDL_RENDER_DEVICE_RESET:
                dropTextures(video_);
                repaint = true;
                break;
            default:
                break;
        }
    }
    if (repaint)
        paintScreen(video_, screen);
    for (const HostEvent& event : events)
        closed_ |= event.type == HostEventType::Quit && !std::exchange(viewerQuit_, false);
    if (viewer_)
        showViewerTitle();
}

bool SdlHost::takeViewerCommand(const SDL_Event& event, std::vector<HostEvent>& events) {
    const ViewerCommand command = viewerCommandOf(event);
    if (command == ViewerCommand::None)
        return false;
    if (applyViewerCommand(*viewer_, command)) {
        viewerQuit_ = true;
        events.push_back(keyEvent(HostEventType::Quit, 0, false));
    }
    return true;
}

void SdlHost::showViewerTitle() {
    const std::string title = viewerTitle(*viewer_);
    if (title == shownTitle_)
        return;
    shownTitle_ = title;
    SDL_SetWindowTitle(video_.window, title.c_str());
}

void SdlHost::waitOutPause(const ScreenView& screen, std::vector<HostEvent>& events) {
    const int64_t pausedAt = nanosecondsOf(readClock(CLOCK_MONOTONIC));
    silenceAudio(audio_);
    SDL_Event event;
    while (pause_.state != PauseState::Running && SDL_WaitEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                if (takePauseInput(pause_, {PauseMove::Quit}).toGame)
                    events.push_back(keyEvent(HostEventType::Quit, 0, false));
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                handleKey(event.key, screen, events);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                takePauseInput(pause_, {PauseMove::PadPress});
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    paintScreen(video_, screen);
                break;
            default:
                padEventInPause(event, events);
                break;
        }
    }
    const int64_t pauseLength = nanosecondsOf(readClock(CLOCK_MONOTONIC)) - pausedAt;
    pausedNanoseconds_ += pauseLength;
    clockOrigin_ = timespecOf(nanosecondsOf(clockOrigin_) + pauseLength);
}

// A pad's event in a pause (a trigger pulled, a button let go), to the pad's keys and through
// the pause rule.
void SdlHost::padEventInPause(const SDL_Event& event, std::vector<HostEvent>& events) {
    std::vector<HostEvent> padEvents;
    handleGamepadEvent(gamepads_, event, padEvents);
    for (const HostEvent& padEvent : padEvents) {
        const PauseMove move =
            padEvent.type == HostEventType::KeyDown ? PauseMove::PadPress : PauseMove::PadRelease;
        if (takePauseInput(pause_, {move}).toGame)
            events.push_back(padEvent);
    }
}

void SdlHost::handleKey(const SDL_KeyboardEvent& key, const ScreenView& screen,
                        std::vector<HostEvent>& events) {
    if (!takePauseInput(pause_, pauseInputOf(key)).toGame)
        return;
    switch (translateKey(shortcutKeys_, key, events)) {
        case HostShortcut::Screenshot:
            saveScreenshotFile(screen);
            break;
        case HostShortcut::ToggleFullscreen:
            toggleFullscreen(video_);
            break;
        case HostShortcut::None:
            break;
    }
}

void SdlHost::present(const ScreenView& screen) {
    if (frameStatsWanted_)
        countPresent(frameStats_, monotonicSeconds(), screen.width, screen.height);
    paintScreen(video_, screen);
    keepPicture(lastPicture_, screen);
    if (viewer_) {
        noteViewerPicture(*viewer_);
        showViewerTitle();
    }
}

void SdlHost::showCard(const std::vector<std::string>& lines, bool wait) {
    paintCard(video_, lastPicture_.view, lines);
    // Keys pressed before the card showed were not meant for it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
    SDL_FlushEvent(SDL_CONTROLLERBUTTONDOWN);
    SDL_Event event;
    while (wait && !closed_ && SDL_WaitEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                closed_ = true;
                break;
            case SDL_KEYDOWN:
                wait = event.key.repeat;
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                wait = false;
                break;
            case SDL_WINDOWEVENT:
                paintCard(video_, lastPicture_.view, lines);
                break;
            default:
                handleGamepadEvent(gamepads_, event, ignoredEvents_);
                ignoredEvents_.clear();
                break;
        }
    }
}

void SdlHost::playNote(double start, double pitchHz, double seconds) {
    if (openAudio(audio_))
        soundNote(audio_, monotonicSeconds(), start, pitchHz, seconds);
}

void SdlHost::silence() {
    silenceAudio(audio_);
}

}  // namespace

void startClockAt(Host& window, double timeOfDay) {
    static_cast<SdlHost&>(window).startClockAt(timeOfDay);
}

void watchWith(Host& window, ReplayViewer* viewer) {
    static_cast<SdlHost&>(window).watchWith(viewer);
}

bool windowClosed(Host& window) {
    return static_cast<SdlHost&>(window).closed();
}

void showCard(Host& window, const std::vector<std::string>& lines, bool wait) {
    static_cast<SdlHost&>(window).showCard(lines, wait);
}

Result<std::unique_ptr<Host>> makeSdlHost(const SdlSettings& settings) {
    SdlVideo video;
    if (const Status opened = openVideo(video, settings); !opened)
        return Failure{opened.error()};
    return std::unique_ptr<Host>(std::make_unique<SdlHost>(settings, video));
}
