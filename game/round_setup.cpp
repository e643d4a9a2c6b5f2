// round_setup.cpp -- the round's figures, the rocks, the briefing and the play screen
#include "game/round_setup.h"

#include <cstdlib>

#include "game/colours.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/key_reads.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "platform/text.h"

namespace {

// Prepares a round in three steps that must run in order: new figures and rocks, the briefing that
// prints them, then the clocks and the play screen. Most figures build on the last round's values,
// so setUpRound must run exactly once a round. The time scale and the measured frame rate are left
// alone, and the last round's rate sets the first time step of the new one.
constexpr float gravityStep = 0.005f;
constexpr int16_t speedStep = 4;
constexpr float distanceFactor = 1.3f;
constexpr float startShipX = 70, startShipY = -100;
constexpr int16_t startEnergy = 100;
constexpr double rockOffset = 360, rockSpread = 180;
constexpr int16_t startHeading = 120;
constexpr float steeringMarkOffset = 0.06f;
constexpr int16_t briefingRow = 10, briefingColumn = 30;

// The value is printed by a callable because the figures have different types, each with its own
// print function.
void printFigure(Machine& pc, const char* label, auto printValue) {
    tabToColumn(pc, briefingColumn);
    printText(pc, label);
    printValue();
    newLine(pc);
}

}  // namespace

void setUpRound(Game& game) {
    Machine& pc = game.pc;
    GameState& state = game.state;
    setDisplayMode(pc, Mode640x480x16);
    clearScreen(pc);
    ++state.roundNumber;
    state.gravity = float(double(state.gravity) + double(gravityStep));
    // Worked out afresh from the round number, which drops the speed gained in the last round:
    // round 1 starts at 1 * 4 + 80 = 84.
    state.speed = float(int16_t(state.roundNumber * speedStep + state.baseSpeed));
    // The starting -2000 is never played: round 1 has -2600 and round 2 has -3380.
    state.distance = roundToLong(pc, double(state.distance) * double(distanceFactor));
    state.shipX = startShipX;
    state.shipY = startShipY;
    state.energy = startEnergy;
    const double shaftWidth = double(state.wallRight) - double(state.wallLeft);
    for (Rock& rock : game.rocks) {
        // The first draw sets the height and the second the column; swapping them would change the
        // rocks that a given seed produces.
        const double r1 = nextRandom(pc), r2 = nextRandom(pc);
        // With the ship at -100 the rocks start between about -460 and -640, ahead of it since
        // shipY falls in flight; a draw of 0.5 gives -550.
        rock.y = float(double(state.shipY) - rockOffset - r1 * rockSpread);
        rock.x = float(r2 * shaftWidth + double(state.wallLeft));
    }
}

void showBriefing(Game& game) {
    Machine& pc = game.pc;
    const GameState& state = game.state;
    setTextCursor(pc, briefingRow, briefingColumn);
    printText(pc, "Round");
    printInteger(pc, state.roundNumber);
    newLine(pc);
    printFigure(pc, "Velocity:   ", [&] { printSingle(pc, state.speed); });
    // The distance is held as a negative number and shown without its sign.
    printFigure(pc, "Distance:   ", [&] { printLong(pc, std::abs(state.distance)); });
    printFigure(pc, "Gravity:    ", [&] { printSingle(pc, state.gravity); });
    newLine(pc);
    tabToColumn(pc, briefingColumn);
    printText(pc, "Press <Enter>");
    newLine(pc);
    waitForKey(pc, enterKey);
}

void enterPlay(Game& game) {
    Machine& pc = game.pc;
    GameState& state = game.state;
    state.roundStartTime = clockSeconds(pc);
    // The mark lies ahead of the start, so the first steering tick comes about 0.12 seconds into
    // the round.
    state.steerMark = state.roundStartTime + double(steeringMarkOffset);
    state.secondsCounted = 0;
    state.frameCount = 0;
    state.heading = startHeading;
    setDisplayMode(pc, Mode320x200x256);
    setPalette(pc, game.titlePalette);
    // White is set after the title's colours, which would otherwise overwrite this entry.
    int16_t entry = whiteColour, red = 63, green = 63, blue = 63;
    setPaletteEntry(pc, entry, red, green, blue);
}
