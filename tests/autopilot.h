// autopilot.h -- headless hosts that play the game in process, steering to stay in the shaft
#pragma once

#include <string>
#include <vector>

#include "game/game_state.h"
#include "hosts/headless/headless_host.h"

// Steers like a careful player: true when Space should be pressed now. It tries every way of
// turning over the next few steering ticks and takes the one whose course meets the fewest
// rocks (the nearest counting most), keeps off the walls and ends nearest the shaft's middle.
// Such a ship lives for several rounds.
bool autopilotWantsSpace(const Game& game);

// A headless host with a script that presses Space whenever autopilotWantsSpace says so while
// a round is played. Once round `lastRound` is briefed it keeps the briefing's text and ends
// the program.
class AutopilotHost : public HeadlessHost {
  public:
    AutopilotHost(const std::string& scriptText, int lastRound);

    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;

    Game* game = nullptr;
    std::string briefing;

  private:
    int lastRound_;
};
