// trace.cpp -- the per-frame CSV trace
#include "game/trace.h"

#include <cstdio>
#include <string>

#include "game/game_state.h"

namespace {

// "0+72" for the Up key, "32" for Space, empty for no key.
std::string characterCodes(const std::string& text) {
    std::string codes;
    for (const char character : text) {
        if (!codes.empty())
            codes += '+';
        // The cast to uint8_t keeps codes above 127 positive where char is signed: byte 0xE0 gives
        // 224, not -32.
        codes += std::to_string(int(uint8_t(character)));
    }
    return codes;
}

}  // namespace

Result<FileHandle> openTrace(const std::string& path) {
    // Mode "w" empties a file that already exists.
    FileHandle file(std::fopen(path.c_str(), "w"));
    if (!file)
        return Failure{"cannot write the trace " + path};
    return file;
}

void writeTraceHeader(Game& game) {
    // Without a trace this does nothing, so callers need not test for one.
    if (!game.trace)
        return;
    // The names must stay in the order of the values in writeTraceRow.
    std::fputs(
        "round,frame,clock,key,pendingKey,heading,shipX,shipY,speed,timeStep,energy,"
        "progress,timeScale,frameRate,secondsCounted\n",
        game.trace);
}

void writeTraceRow(Game& game) {
    if (!game.trace)
        return;
    const GameState& state = game.state;
    // Nine digits bring a float back exactly and seventeen a double. The row is written after the
    // rate is measured, so frameRate is already the new one while timeStep came from the rate
    // before it.
    std::fprintf(game.trace, "%d,%d,%.17g,%s,%s,%d,%.9g,%.9g,%.9g,%.9g,%d,%d,%.9g,%d,%d\n",
                 state.roundNumber, int(state.frameCount), game.lastClockReading,
                 characterCodes(state.key).c_str(), characterCodes(state.pendingKey).c_str(),
                 state.heading, double(state.shipX), double(state.shipY), double(state.speed),
                 double(state.timeStep), state.energy, state.progress, double(state.timeScale),
                 state.frameRate, state.secondsCounted);
}
