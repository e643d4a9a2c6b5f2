// web_main.cpp -- the page's program: the game on the web host, again after each end
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game/game_flow.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "platform/fatal.h"
#include "platform/host/recording_host.h"
#include "platform/host/screen_image.h"
#include "platform/host/web_host.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/vga.h"

namespace {

// Each game's recording, made anew for every game, for the page's Recording button.
constexpr const char* recordingPath = "/skyward.rec";

// The running machine and game, for the page's questions below; null between runs.
Machine* runningMachine = nullptr;
Game* runningGame = nullptr;

// Names `game` as the running one while it lives.
struct RunningGame {
    explicit RunningGame(Game& game) { runningGame = &game; }
    ~RunningGame() { runningGame = nullptr; }
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;
};

// The page keeps the last picture when the program ends, as the end takes the screen away:
// a message printed just before the end is seen.
void playGame(Machine& pc) {
    Game game(pc);
    const RunningGame running(game);
    try {
        runGame(game);
        endProgram(pc, normalEndStatus);
    } catch (const ProgramEnd&) {
        pc.host.present(screenView(pc));
        throw;
    }
}

}  // namespace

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

// clang-format on

namespace {

// One game on `host`, recorded while it runs; a game whose recording cannot be made is
// played unrecorded. The recording is complete when this returns.
int playRecordedGame(Host& host) {
    Result<std::unique_ptr<Host>> recording =
        makeRecordingHost(host, recordingPath, SKYWARD_VERSION);
    if (recording)
        jsRecordingStarted(recordingPath);
    else
        std::fprintf(stderr, "skyward: %s\n", recording.error().c_str());
    Machine pc(recording ? *recording.value() : host);
    runningMachine = &pc;
    const int status = runProgram(pc, [&] { playGame(pc); }).value_or(normalEndStatus);
    runningMachine = nullptr;
    return status;
}

}  // namespace

// The text shadow of the screen, one line per row, as the headless host's text dump.
extern "C" EMSCRIPTEN_KEEPALIVE const char* skywardScreenText() {
    static std::string text;
    text = runningMachine ? screenText(screenView(*runningMachine)) : "";
    return text.c_str();
}

// The developer's trace of the game's last frame: its header line and one row.
extern "C" EMSCRIPTEN_KEEPALIVE const char* skywardTraceRow() {
    static char text[1024];
    text[0] = 0;
    if (!runningGame)
        return text;
    std::FILE* row = fmemopen(text, sizeof text - 1, "w");
    if (!row)
        return text;
    runningGame->trace = row;
    writeTraceHeader(*runningGame);
    writeTraceRow(*runningGame);
    runningGame->trace = nullptr;
    std::fclose(row);
    return text;
}

int main() {
    const std::unique_ptr<Host> host = makeWebHost();
    for (;;)
        jsOfferPlayAgain(playRecordedGame(*host));
}
