// flight.cpp -- one frame after another: key, steering tick, motion, frame, rate, time scale
#include "game/flight.h"

#include "game/frame.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "platform/clock.h"
#include "platform/key_reads.h"
#include "platform/machine.h"
#include "platform/numbers.h"

namespace {

constexpr double steeringInterval = double(0.06f);
constexpr int16_t turnStep = 15;
constexpr int16_t spaceTurn = 30;
constexpr int16_t lowestHeading = 30, highestHeading = 150;
constexpr double pi = double(3.141593f);
constexpr double degreesPerHalfTurn = 180;
constexpr double secondsPerDay = 86400;

void readFrameKey(Game& game) {
    GameState& state = game.state;
    state.key = readKey(game.pc);
    if (state.key == spaceKey)
        state.pendingKey = state.key;
}

void steer(Game& game) {
    GameState& state = game.state;
    if (roundClock(game) - state.steerMark < steeringInterval)
        return;
    state.steerMark = roundClock(game) + steeringInterval;
    state.heading -= turnStep;
    if (state.pendingKey == spaceKey) {
        state.heading += spaceTurn;
        state.pendingKey.clear();
    }
    if (state.heading < lowestHeading)
        state.heading = lowestHeading;
    if (state.heading > highestHeading)
        state.heading = highestHeading;
}

void move(Game& game) {
    GameState& state = game.state;
    const int16_t rate = state.frameRate != 0 ? state.frameRate : state.lastUsableFrameRate;
    state.timeStep = toSingle(game.pc, 1.0 / double(rate) * double(state.timeScale));
    const double angle = double(state.heading) * pi / degreesPerHalfTurn;
    state.velocityX = toSingle(game.pc, cosine(angle) * double(state.speed));
    state.velocityY = toSingle(game.pc, sine(angle) * double(state.speed));
    state.shipX =
        toSingle(game.pc, double(state.velocityX) * double(state.timeStep) + double(state.shipX));
    state.shipY =
        toSingle(game.pc, double(state.shipY) - double(state.velocityY) * double(state.timeStep));
    state.speed =
        toSingle(game.pc, double(state.gravity) * double(state.timeStep) + double(state.speed));
}

void measureFrameRate(Game& game) {
    GameState& state = game.state;
    ++state.frameCount;
    game.lastClockReading = roundClock(game);
    state.elapsedTime = game.lastClockReading - state.roundStartTime;
    if (state.elapsedTime == 0)
        return;
    state.frameRate = roundToInteger(game.pc, double(state.frameCount) / state.elapsedTime);
    if (state.frameRate != 0)
        state.lastUsableFrameRate = state.frameRate;
}

void growTimeScale(GameState& state) {
    if (!(double(state.secondsCounted) < state.elapsedTime))
        return;
    ++state.secondsCounted;
    state.timeScale = float(double(state.timeScale) + double(state.gravity));
}

bool playEnds(const GameState& state) {
    return state.key == escapeKey || double(state.distance) >= double(state.shipY) ||
           state.energy <= 0;
}

}  // namespace

double roundClock(Game& game) {
    const double reading = clockSeconds(game.pc);
    return reading < game.state.roundStartTime ? reading + secondsPerDay : reading;
}

void runFrames(Game& game) {
    for (;;) {
        readFrameKey(game);
        steer(game);
        move(game);
        composeFrame(game);
        measureFrameRate(game);
        growTimeScale(game.state);
        const bool ends = playEnds(game.state);
        writeTraceRow(game);
        if (ends)
            return;
    }
}
