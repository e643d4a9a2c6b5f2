// web_host.h -- the host in a browser page: canvas, keys, taps, gamepads, Web Audio
//
// The page (web/index.html) holds the elements the host draws on and listens to. Its clocks
// stand still while the page is hidden or paused; every sleep gives the page back to the
// browser, and a wait for input ends on the key, tap or pad button that ends it.
#pragma once

#include "hosts/web/web_input.h"
#include "hosts/web/web_video.h"
#include "platform/host.h"

// The host of the page; one per page, made once.
class WebHost final : public Host {
  public:
    WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    double monotonicSeconds() override;
    double timeOfDaySeconds() override;
    void sleepUntil(double when) override;
    void awaitInput(double until) override;
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;
    void present(const ScreenView& screen) override;
    void playNote(double start, double pitchHz, double seconds) override;
    void silence() override;

    // Drops the input that came while no game ran, so that none of it reaches the next game.
    void forgetInput();
    // Ends the program running now as a closed window would, out of a pause too.
    void askToEnd();
    // Reads the pads from the first one's press on (the page asks once it shows the title).
    void listenToPads();
    // From now on the time of day is `timeOfDay` (a board's ticket) and goes on from there.
    void startClockAt(double timeOfDay);

  private:
    WebInput input_;
    WebVideo video_;
    double timeOfDayAtStart_ = 0;
};
