// web_host.cpp -- the page's clock, input, canvas and speaker joined into a host
#include "hosts/web/web_host.h"

#include <algorithm>
#include <cmath>

#include "hosts/web/web_audio.h"
#include "hosts/web/web_clock.h"

namespace {

constexpr double secondsPerDay = 86400;

}  // namespace

WebHost::WebHost() {
    startWebClock();
    timeOfDayAtStart_ = webTimeOfDayAtStart();
    startWebAudio();
    listenToPage(input_);
}

void WebHost::startClockAt(double timeOfDay) {
    timeOfDayAtStart_ = timeOfDay - webClockSeconds();
}

double WebHost::monotonicSeconds() {
    return webClockSeconds();
}

// The browser's time of day, going on from where it stood while the page was hidden.
double WebHost::timeOfDaySeconds() {
    return std::fmod(timeOfDayAtStart_ + webClockSeconds(), secondsPerDay);
}

void WebHost::sleepUntil(double when) {
    if (webClockSeconds() < when)
        webSleepUntil(when);
}

// Keys and taps wake the sleep as they come; pads are read at their readings and a held tap
// repeats, which a wait for input keeps to.
void WebHost::awaitInput(double until) {
    if (!input_.pending.empty())
        return;
    until = std::min(until, nextWebInputDue(input_));
    if (webClockSeconds() < until)
        webSleepUntil(until, true);
}

void WebHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    takeWebEvents(input_, webClockSeconds(), events);
    if (input_.screenshotWanted) {
        input_.screenshotWanted = false;
        downloadWebScreenshot(screen);
    }
}

void WebHost::present(const ScreenView& screen) {
    paintWebScreen(video_, screen);
}

void WebHost::playNote(double start, double pitchHz, double seconds) {
    playWebNote(start, pitchHz, seconds);
}

void WebHost::silence() {
    silenceWebAudio();
}

void WebHost::forgetInput() {
    forgetWebEvents(input_);
}

void WebHost::askToEnd() {
    askWebProgramToEnd(input_);
}

void WebHost::listenToPads() {
    ::listenToPads(input_);
}
