// web_host.cpp -- the page's clock, input, canvas and speaker joined into a host
#include "platform/host/web_host.h"

#include <emscripten/html5.h>

#include <cmath>

#include "platform/host/web_audio.h"
#include "platform/host/web_clock.h"
#include "platform/host/web_input.h"
#include "platform/host/web_video.h"

namespace {

// Joins the page's clock, input, canvas and audio into one Host, mostly by passing calls on. Input
// gathers in input_ and is handed over by pumpEvents, while video_ is shared by painting and the
// resize callback. Sleeping and the time of day both run on the web clock, so the constructor
// starts that first.
constexpr double secondsPerDay = 86400;

EM_BOOL onResize(int, const EmscriptenUiEvent*, void* video) {
    fitWebCanvas(*static_cast<const WebVideo*>(video));
    return false;
}

class WebHost : public Host {
  public:
    WebHost();
    // The resize callback keeps the address of video_, so the object must stay where it was built.
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    double monotonicSeconds() override { return webClockSeconds(); }
    double timeOfDaySeconds() override;
    void sleepUntil(double when) override;
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;
    void present(const ScreenView& screen) override { paintWebScreen(video_, screen); }
    void playNote(double start, double pitchHz, double seconds) override {
        playWebNote(start, pitchHz, seconds);
    }
    void silence() override { silenceWebAudio(); }

  private:
    WebInput input_;
    WebVideo video_;
    double timeOfDayAtStart_ = 0;
};

WebHost::WebHost() {
    startWebClock();
    // Reads the clock just started and subtracts it from the time of day, so that adding the clock
    // later gives the current time.
    timeOfDayAtStart_ = webTimeOfDayAtStart();
    startWebAudio();
    listenToPage(input_);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &video_, false, &onResize);
}

// The browser's time of day, going on from where it stood while the page was hidden.
double WebHost::timeOfDaySeconds() {
    // Wraps at midnight: a start at 86390 plus 20 seconds on the clock gives 10.
    return std::fmod(timeOfDayAtStart_ + webClockSeconds(), secondsPerDay);
}

void WebHost::sleepUntil(double when) {
    if (webClockSeconds() < when)
        webSleepUntil(when);
}

void WebHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    takeWebEvents(input_, webClockSeconds(), events);
    if (input_.screenshotWanted) {
        // Cleared first, so one request makes one download.
        input_.screenshotWanted = false;
        downloadWebScreenshot(screen);
    }
}

}  // namespace

std::unique_ptr<Host> makeWebHost() {
    return std::make_unique<WebHost>();
}
