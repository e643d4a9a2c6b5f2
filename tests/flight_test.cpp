// flight_test.cpp -- the frame loop's time step, frame rate and the round's clock
#include "game/flight.h"

#include <gtest/gtest.h>

#include "game/game_state.h"
#include "platform/clock.h"
#include "tests/test_support.h"

namespace {

// A round ready for its first frame, with Escape queued so that one frame is played.
struct OneFrame {
    explicit OneFrame(double startTimeOfDay = 12 * 3600.0)
        : machine("wait 60\n", startTimeOfDay), game(*machine) {
        setDisplayMode(*machine, Mode320x200x256);
        game.frameBuffer = std::make_unique<FrameBuffer>();
        GameState& state = game.state;
        state.distance = -2600;
        state.speed = 84;
        state.shipX = 70;
        state.shipY = -100;
        state.heading = 120;
        state.roundStartTime = clockSeconds(*machine);
        state.steerMark = state.roundStartTime + double(0.06f);
        for (Rock& rock : game.rocks)
            rock = {50, -600, 0};
        machine.pc->keyboard.queue.push_back("\x1b");
    }
    TestMachine machine;
    Game game;
};

TEST(Flight, FirstFrameOfTheGameStepsOneHundredth) {
    OneFrame round;
    runFrames(round.game);
    EXPECT_EQ(round.game.state.timeStep, 0.01f);
    EXPECT_EQ(round.game.state.frameCount, 1);
}

TEST(Flight, AFrameRateOfZeroFallsBackOnTheLastUsableOne) {
    OneFrame round;
    GameState& state = round.game.state;
    state.frameRate = 0;
    state.lastUsableFrameRate = 50;
    state.timeScale = 1.5f;
    runFrames(round.game);
    EXPECT_EQ(state.timeStep, float(1.0 / 50 * double(1.5f)));
}

TEST(Flight, TheRoundClockRunsOnThroughMidnight) {
    OneFrame round(86399.5);
    Game& game = round.game;
    ASSERT_GT(game.state.roundStartTime, 86399.0);
    waitUntil(*round.machine, 1.0);  // the time of day is now about 0.5 s past midnight
    EXPECT_LT(clockSeconds(*round.machine), 1.0f);
    EXPECT_NEAR(roundClock(game) - game.state.roundStartTime, 1.0, 0.11);
    runFrames(game);
    EXPECT_GT(game.state.elapsedTime, 0.5);
    EXPECT_GT(game.state.frameRate, 0);
}

}  // namespace
