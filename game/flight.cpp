// flight.cpp -- one frame after another: key, steering tick, motion, frame, rate, time scale
#include "game/flight.h"

#include <array>

#include "game/checkpoint.h"
#include "game/frame.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "platform/clock.h"
#include "platform/key_reads.h"
#include "platform/machine.h"
#include "platform/numbers.h"

namespace {

// Runs a round frame by frame, with all values passed from step to step in game.state. The rate
// measured at the end of one frame sets the time step of the next, which keeps the ship's pace
// about the same on fast and slow hosts. Steering runs on its own clock ticks, not once a frame.
// The round's start time, steering mark and heading must be set before the first frame.
constexpr double steeringInterval = double(0.06f);
constexpr int16_t turnStep = 15;
constexpr int16_t spaceTurn = 30;
// These limits and turnStep fix the size of the table below: (150 - 30) / 15 + 1 = 9 entries.
// Change them only together.
constexpr int16_t lowestHeading = 30, highestHeading = 150;
// The cosine and sine of each heading's angle, heading * double(3.141593f) / 180 in double
// arithmetic, worked out to 300 bits and rounded to the nearest double: the same bits on
// every host, whatever its libm makes of the last bit.
constexpr std::array<HeadingDirection, 9> headingDirections = {{
    {0x1.bb67ad9c45ba7p-1, 0x1.00000193fe96cp-1},    // 30
    {0x1.6a09e4792971ep-1, 0x1.6a09e856be051p-1},    // 45
    {0x1.fffff9b005a00p-2, 0x1.bb67b05802e6cp-1},    // 60
    {0x1.0907d34c33d84p-2, 0x1.ee8dd5a263b8bp-1},    // 75
    {-0x1.5dde973dcb398p-23, 0x1.fffffffffff88p-1},  // 90
    {-0x1.0907e86b5ec42p-2, 0x1.ee8dd2cdf762fp-1},   // 105
    {-0x1.0000064ffa561p-1, 0x1.bb67aae088813p-1},   // 120
    {-0x1.6a09ec34528dap-1, 0x1.6a09e09b94d42p-1},   // 135
    {-0x1.bb67b313c0063p-1, 0x1.fffff0380e033p-2},   // 150
}};
constexpr double secondsPerDay = 86400;

// key is replaced in every frame, but several frames can pass between steering ticks. pendingKey
// holds a Space until steer uses it, so a short press is not lost.
void readFrameKey(Game& game) {
    GameState& state = game.state;
    state.key = readKey(game.pc);
    if (state.key == spaceKey)
        state.pendingKey = state.key;
}

void steer(Game& game) {
    GameState& state = game.state;
    // The mark is set one interval ahead of the clock, so ticks come two intervals apart: a tick
    // at 10.00 sets 10.06, and the next one is due at 10.12.
    if (roundClock(game) - state.steerMark < steeringInterval)
        return;
    state.steerMark = roundClock(game) + steeringInterval;
    // Without Space the ship turns down by 15 at each tick; with it the net turn is +15, so 90
    // becomes 75 or 105.
    state.heading -= turnStep;
    if (state.pendingKey == spaceKey) {
        state.heading += spaceTurn;
        state.pendingKey.clear();
    }
    // The limits apply after both turns. At 30 with Space the sum is 30 - 15 + 30 = 45; limiting
    // in between would give 60.
    if (state.heading < lowestHeading)
        state.heading = lowestHeading;
    if (state.heading > highestHeading)
        state.heading = highestHeading;
}

void move(Game& game) {
    GameState& state = game.state;
    // A slow start can round to 0, such as one frame in three seconds, and the division below
    // needs a rate other than 0.
    const int16_t rate = state.frameRate != 0 ? state.frameRate : state.lastUsableFrameRate;
    state.timeStep = toSingle(game.pc, 1.0 / double(rate) * double(state.timeScale));
    const HeadingDirection direction = headingDirection(state.heading);
    state.velocityX = toSingle(game.pc, direction.cosine * double(state.speed));
    state.velocityY = toSingle(game.pc, direction.sine * double(state.speed));
    state.shipX =
        toSingle(game.pc, double(state.velocityX) * double(state.timeStep) + double(state.shipX));
    // shipY falls as the ship advances: at speed 84, heading 90 and a step of 0.01 it goes from
    // -100 to about -100.84.
    state.shipY =
        toSingle(game.pc, double(state.shipY) - double(state.velocityY) * double(state.timeStep));
    // Speed changes last, so gravity's gain first moves the ship in the next frame.
    state.speed =
        toSingle(game.pc, double(state.gravity) * double(state.timeStep) + double(state.speed));
}

void measureFrameRate(Game& game) {
    GameState& state = game.state;
    ++state.frameCount;
    game.lastClockReading = roundClock(game);
    state.elapsedTime = game.lastClockReading - state.roundStartTime;
    // The clock may not have advanced since the round began; the earlier rate then stays and
    // nothing is divided by zero.
    if (state.elapsedTime == 0)
        return;
    // The average over the whole round so far, not the last frame's rate: 150 frames in 2.5
    // seconds give 60.
    state.frameRate = roundToInteger(game.pc, double(state.frameCount) / state.elapsedTime);
    if (state.frameRate != 0)
        state.lastUsableFrameRate = state.frameRate;
}

void growTimeScale(GameState& state) {
    // Grows by at most one step a frame, so after a long pause it catches up over several frames.
    // The first step comes as soon as any time has elapsed, the second after one second.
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

HeadingDirection headingDirection(int16_t heading) {
    return headingDirections[size_t((heading - lowestHeading) / turnStep)];
}

double roundClock(Game& game) {
    const double reading = clockSeconds(game.pc);
    // With a start at 86390, a reading of 5 becomes 86405, 15 seconds into the round.
    return reading < game.state.roundStartTime ? reading + secondsPerDay : reading;
}

void runFrames(Game& game) {
    for (;;) {
        readFrameKey(game);
        steer(game);
        move(game);
        composeFrame(game);
        measureFrameRate(game);
        const int16_t secondsBefore = game.state.secondsCounted;
        growTimeScale(game.state);
        // The end is decided before the trace row and checkpoint but acted on after them, so the
        // last frame is recorded as well.
        const bool ends = playEnds(game.state);
        writeTraceRow(game);
        if (game.state.secondsCounted != secondsBefore)
            noteCheckpoint(game, CheckpointKind::Second);
        if (ends)
            return;
    }
}
