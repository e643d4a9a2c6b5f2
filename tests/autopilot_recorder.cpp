// autopilot_recorder.cpp -- a game flown by the tests' autopilot round after round, recorded
// and traced as the skyward program would: how the recordings corpus gets its longer games
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/play.h"
#include "app/program_origin.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "hosts/replay/recording_host.h"
#include "platform/machine.h"
#include "platform/pc_scan_codes.h"
#include "platform/vga.h"
#include "tests/autopilot.h"

namespace {

// The autopilot, with Enter at each briefing before the last round's.
class BriefedPilot : public AutopilotHost {
  public:
    BriefedPilot(const std::string& script, int lastRound) : AutopilotHost(script, lastRound) {}

    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override {
        AutopilotHost::pumpEvents(screen, events);
        if (!game || game->pc.vga.mode != Mode640x480x16 || game->state.roundNumber == briefed_)
            return;
        briefed_ = game->state.roundNumber;
        events.push_back({HostEventType::KeyDown, scanEnter});
        events.push_back({HostEventType::KeyUp, scanEnter});
    }

  private:
    int briefed_ = 0;
};

BriefedPilot* pilot = nullptr;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: autopilot_recorder RECORDING TRACE LAST_ROUND\n");
        return 2;
    }
    BriefedPilot host("wait 0.5\nkey a\nwait 100000\n", std::atoi(argv[3]));
    pilot = &host;
    Result<std::unique_ptr<Host>> recording =
        makeRecordingHost(host, argv[1], thisProgramOrigin(SKYWARD_VERSION, ""));
    Result<FileHandle> trace = openTrace(argv[2]);
    if (!recording || !trace) {
        std::fprintf(stderr, "autopilot_recorder: %s\n",
                     (!recording ? recording.error() : trace.error()).c_str());
        return 2;
    }
    PlayHooks hooks;
    hooks.trace = trace->get();
    hooks.showGame = [](Game* game) { pilot->game = game; };
    const int status = playGame(*recording.value(), hooks);
    recording.value().reset();
    return status;
}
