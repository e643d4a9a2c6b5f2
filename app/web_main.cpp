// web_main.cpp -- the page's program: the game on the web host, again after each end
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/play.h"
#include "app/program_origin.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "hosts/common/screen_image.h"
#include "hosts/replay/recording_host.h"
#include "hosts/web/web_host.h"
#include "platform/machine.h"
#include "platform/vga.h"

// The bodies are JavaScript.
// clang-format off

// Shows the end and its status, and sleeps until the player asks to play again.
EM_JS(void, jsOfferPlayAgain, (int status), {
    Asyncify.handleSleep(function(wakeUp) { Module.offerPlayAgain(status, wakeUp); });
});

// Lets the page offer the recording at `path`, which a game has begun to write.
EM_JS(void, jsRecordingStarted, (const char* path), {
    Module.recordingStarted(UTF8ToString(path));
});

// Tells the page which machine and game are running, for its questions below (null, 0 in
// JavaScript, when none is).
EM_JS(void, jsShowMachine, (Machine* pc), { Module.runningMachine = pc; });
EM_JS(void, jsShowGame, (Game* game), { Module.runningGame = game; });

// Hands a question's answer to the page.
EM_JS(void, jsAnswer, (const char* text), { Module.answer = UTF8ToString(text); });

// clang-format on

namespace {

// Each game's recording, made anew for every game, for the page's Recording button.
constexpr const char* recordingPath = "/skyward.rec";

// The page keeps the last picture when the program ends, as the end takes the screen away:
// a message printed just before the end is seen.
void presentTheLastPicture(Machine& pc) {
    pc.host.present(screenView(pc));
}

// One game on `host`, recorded while it runs; a game whose recording cannot be made is
// played unrecorded. The recording is complete when this returns.
int playRecordedGame(Host& host) {
    Result<std::unique_ptr<Host>> recording =
        makeRecordingHost(host, recordingPath, thisProgramOrigin(SKYWARD_VERSION, ""));
    if (recording)
        jsRecordingStarted(recordingPath);
    else
        std::fprintf(stderr, "skyward: %s\n", recording.error().c_str());
    PlayHooks hooks;
    hooks.showMachine = jsShowMachine;
    hooks.showGame = jsShowGame;
    hooks.atEnd = presentTheLastPicture;
    return playGame(recording ? *recording.value() : host, hooks);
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

int main() {
    WebHost host;
    for (;;) {
        jsOfferPlayAgain(playRecordedGame(host));
        host.forgetInput();
    }
}
