// web_main.cpp -- the page's program: the game on the web host, again after each end
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/open_replay.h"
#include "app/play.h"
#include "app/program_origin.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "hosts/common/screen_image.h"
#include "hosts/replay/playback_host.h"
#include "hosts/replay/recording_host.h"
#include "hosts/web/web_bridge.h"
#include "hosts/web/web_host.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "recording/recording_reader.h"

namespace {

// Each game's recording, made anew for every game, for the page's Recording button.
constexpr const char* recordingPath = "/skyward.rec";
// The recording the page asks to watch.
constexpr const char* watchPath = "/watch.rec";
constexpr int watchChoice = 1;
constexpr int refusedStatus = 2;

// The host the program runs on, and how the page has a watched replay go.
WebHost* runningHost = nullptr;
ReplayControl replayControl;

// The page keeps the last picture when the program ends, as the end takes the screen away:
// a message printed just before the end is seen.
void presentTheLastPicture(Machine& pc) {
    pc.host.present(screenView(pc));
}

// One game on `host`, recorded while it runs; a game whose recording cannot be made is
// played unrecorded. The recording is complete when this returns.
PlayHooks pageHooks() {
    PlayHooks hooks;
    hooks.showMachine = jsShowMachine;
    hooks.showGame = jsShowGame;
    hooks.atEnd = presentTheLastPicture;
    return hooks;
}

int playRecordedGame(WebHost& host) {
    // A game for a board starts its time of day at its session's ticket.
    if (const int ticket = jsGameStarting(); ticket >= 0)
        host.startClockAt(double(ticket) / 100);
    Result<std::unique_ptr<Host>> recording =
        makeRecordingHost(host, recordingPath, thisProgramOrigin(SKYWARD_VERSION, ""));
    if (recording)
        jsRecordingStarted(recordingPath);
    else
        std::fprintf(stderr, "skyward: %s\n", recording.error().c_str());
    return playGame(recording ? *recording.value() : host, pageHooks());
}

int refuseReplay(const std::string& why) {
    jsReplayEnded(refusedStatus, why.c_str());
    return refusedStatus;
}

// The recording at watchPath replayed at its pace on `host`, as the page's controls have it;
// one of other rules or on other data is refused, as the native replay refuses it.
int watchRecording(Host& host) {
    Result<FileHandle> file = openRecordingFile(watchPath);
    if (!file)
        return refuseReplay(file.error());
    OpenedReplay opened = openReplay(
        std::move(file.value()), thisProgramOrigin(SKYWARD_VERSION, ""), ReplayPolicy::SameGame);
    if (opened.refusal != ReplayRefusal::None)
        return refuseReplay(opened.reason);
    replayControl = ReplayControl{};
    Result<std::unique_ptr<PlaybackHost>> playback = PlaybackHost::open(
        std::move(opened.file), host, ReplayPace::Recorded, "the recording", &replayControl);
    if (!playback)
        return refuseReplay(playback.error());
    jsReplayStarted(opened.summary.firstClock, opened.summary.lastClock);
    PlaybackHost& replay = *playback.value();
    const int status = replay.finishReplay(playGame(replay, pageHooks()));
    jsReplayEnded(status, replay.findings().message.c_str());
    return status;
}

}  // namespace

// Answers with the text shadow of `pc`'s screen, one line per row, as the headless host's
// text dump; empty for no machine.
extern "C" EMSCRIPTEN_KEEPALIVE void skywardScreenText(Machine* pc) {
    jsAnswer(pc ? screenText(screenView(*pc)).c_str() : "");
}

// Answers with the developer's trace of `game`'s last frame: its header line and one row;
// empty for no game.
extern "C" EMSCRIPTEN_KEEPALIVE void skywardTraceRow(Game* game) {
    char text[1024] = {};
    if (game) {
        if (std::FILE* row = fmemopen(text, sizeof text - 1, "w")) {
            game->trace = row;
            writeTraceHeader(*game);
            writeTraceRow(*game);
            game->trace = nullptr;
            std::fclose(row);
        }
    }
    jsAnswer(text);
}

// Ends the game or replay running now, as closing the window would.
extern "C" EMSCRIPTEN_KEEPALIVE void skywardEndRun() {
    if (runningHost)
        runningHost->askToEnd();
}

// The page listens to the pads once it shows the title, and the program after it.
extern "C" EMSCRIPTEN_KEEPALIVE void skywardListenToPads() {
    if (runningHost)
        runningHost->listenToPads();
}

// The controls of a watched replay (hosts/replay/playback_host.h).
extern "C" EMSCRIPTEN_KEEPALIVE void skywardReplaySpeed(double speed) {
    replayControl.speed = speed;
}

extern "C" EMSCRIPTEN_KEEPALIVE void skywardReplayPause(int paused) {
    replayControl.paused = paused != 0;
    replayControl.framesToStep = 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void skywardReplayStep() {
    if (replayControl.paused)
        ++replayControl.framesToStep;
}

extern "C" EMSCRIPTEN_KEEPALIVE void skywardReplaySeek(double seconds) {
    replayControl.seekTo = seconds;
}

extern "C" EMSCRIPTEN_KEEPALIVE double skywardReplayPosition() {
    return replayControl.position;
}

int main() {
    WebHost host;
    runningHost = &host;
    int choice = 0;
    for (;;) {
        const int status = choice == watchChoice ? watchRecording(host) : playRecordedGame(host);
        choice = jsOfferPlayAgain(status);
        host.forgetInput();
    }
}
