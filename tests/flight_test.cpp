// flight_test.cpp -- the frame loop's time step, frame rate and the round's clock
#include "game/flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/trace.h"
#include "platform/clock.h"
#include "tests/game_runs.h"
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

struct TickCase {
    int16_t heading;
    bool space;     // a Space read before the tick
    bool tickDue;   // the steering mark lies 0.06 s or more behind the clock
    int16_t after;  // the heading the frame flies with
};

class SteeringTick : public testing::TestWithParam<TickCase> {};

TEST_P(SteeringTick, TurnsByFifteenWithinThirtyAndOneHundredFifty) {
    const TickCase& tick = GetParam();
    OneFrame round;
    GameState& state = round.game.state;
    state.heading = tick.heading;
    state.pendingKey = tick.space ? " " : "";
    state.steerMark = state.roundStartTime + (tick.tickDue ? -1.0 : double(0.06f));
    const double markBefore = state.steerMark;
    runFrames(round.game);
    EXPECT_EQ(state.heading, tick.after);
    // A tick uses the Space up and sets the next mark 0.06 s ahead of the clock.
    EXPECT_EQ(state.pendingKey, tick.space && !tick.tickDue ? " " : "");
    EXPECT_EQ(state.steerMark, tick.tickDue ? state.roundStartTime + double(0.06f) : markBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Headings, SteeringTick,
    testing::Values(TickCase{150, true, true, 150}, TickCase{30, false, true, 30},
                    TickCase{135, true, true, 150}, TickCase{45, false, true, 30},
                    TickCase{120, true, true, 135}, TickCase{120, false, true, 105},
                    TickCase{30, true, true, 45}, TickCase{150, false, true, 135},
                    TickCase{150, true, false, 150}, TickCase{30, false, false, 30}));

struct KeyCase {
    std::vector<std::string> keys;  // queued before the Escape
    const char* pendingKey;
};

class KeyReads : public testing::TestWithParam<KeyCase> {};

// One key a frame, whatever it is; only Space is remembered for the next tick.
TEST_P(KeyReads, OneKeyAFrame) {
    OneFrame round;
    auto& queue = round.machine.pc->keyboard.queue;
    queue.insert(queue.begin(), GetParam().keys.begin(), GetParam().keys.end());
    runFrames(round.game);
    EXPECT_EQ(round.game.state.frameCount, int(GetParam().keys.size()) + 1);
    EXPECT_EQ(round.game.state.key, "\x1b");
    EXPECT_EQ(round.game.state.pendingKey, GetParam().pendingKey);
    EXPECT_EQ(round.game.state.heading, 120);
}

const std::string upKey("\0H", 2);

INSTANTIATE_TEST_SUITE_P(Keys, KeyReads,
                         testing::Values(KeyCase{{}, ""}, KeyCase{{upKey}, ""},
                                         KeyCase{{"a", upKey}, ""}, KeyCase{{" ", " "}, " "},
                                         KeyCase{{" ", upKey}, " "},
                                         KeyCase{{upKey, "a", " "}, " "}));

// The state a traced round starts from: a first round, a later one, one across midnight.
struct FlightCase {
    const char* name;
    double startTimeOfDay;
    float gravity;
    float timeScale;
    int16_t frameRate;  // measured in an earlier round, or the start value
    float speed;
    float shipX;
};

class TracedFlight : public testing::TestWithParam<FlightCase> {};

// Far enough for the traced rounds never to reach it.
constexpr int32_t tracedDistance = -30000;

// The frames of a round flown from `flight` with a few Spaces and ended by Escape, as the
// trace recorded them, with the round's start as row 0 (its clock the round's start time).
std::vector<TraceRow> flyTracedRound(const FlightCase& flight, const std::string& tracePath) {
    TestMachine machine(
        "wait 0.3\nkey Space\nwait 0.4\nkey Space\nwait 0.1\nkey Space\nwait 0.5\n"
        "key Space\nwait 0.2\nkey Space\nwait 0.8\nkey Space\nwait 0.7\nkey Escape\nwait 60\n",
        flight.startTimeOfDay);
    Game game(*machine);
    setDisplayMode(*machine, Mode320x200x256);
    game.frameBuffer = std::make_unique<FrameBuffer>();
    GameState& state = game.state;
    state.gravity = flight.gravity;
    state.timeScale = flight.timeScale;
    state.frameRate = state.lastUsableFrameRate = flight.frameRate;
    state.speed = flight.speed;
    state.shipX = flight.shipX;
    state.shipY = -100;
    state.distance = tracedDistance;
    state.heading = 120;
    state.roundStartTime = clockSeconds(*machine);
    state.steerMark = state.roundStartTime + double(0.06f);
    for (Rock& rock : game.rocks)
        rock = {150, -5000, 0};  // never in sight, never passed
    TraceRow start;
    start.clock = state.roundStartTime;
    start.shipX = state.shipX;
    start.shipY = state.shipY;
    start.speed = state.speed;
    start.timeScale = state.timeScale;
    start.frameRate = state.frameRate;
    start.energy = state.energy;

    game.trace = std::fopen(tracePath.c_str(), "w");
    writeTraceHeader(game);
    runFrames(game);
    std::fclose(game.trace);
    std::vector<TraceRow> rows = readTrace(tracePath);
    rows.insert(rows.begin(), start);
    return rows;
}

// Each frame worked out from the one before in 32-bit floats, every sum and product in
// double: the time step from the last measured rate, the motion with the speed from before
// its growth, a wall hit, the rate over the whole round and one more counted second.
TEST_P(TracedFlight, EveryFieldFollowsFromTheFrameBefore) {
    const FlightCase& flight = GetParam();
    const std::vector<TraceRow> rows =
        flyTracedRound(flight, freshDirectory(std::string("flight-") + flight.name) + "/trace.csv");
    ASSERT_GT(rows.size(), 150u);
    const double roundStart = rows.front().clock;
    EXPECT_EQ(rows.back().key, "27");
    const double gravity = flight.gravity;
    for (size_t at = 1; at < rows.size(); ++at) {
        const TraceRow& before = rows[at - 1];
        const TraceRow& row = rows[at];
        SCOPED_TRACE("frame " + std::to_string(row.frame));
        ASSERT_EQ(row.frame, int(at));
        const float timeStep = float(1.0 / before.frameRate * double(before.timeScale));
        EXPECT_EQ(row.timeStep, timeStep);
        const double angle = row.heading * double(3.141593f) / 180;
        const float velocityX = float(std::cos(angle) * double(before.speed));
        const float velocityY = float(std::sin(angle) * double(before.speed));
        float shipX = float(double(velocityX) * double(timeStep) + double(before.shipX));
        const double scroll = double(shipX) - 107;
        const bool wallHit = scroll >= 107 || 300 + scroll <= 140;
        if (wallHit)
            shipX = 100;
        EXPECT_EQ(row.shipX, shipX);
        EXPECT_EQ(row.energy, before.energy - (wallHit ? 30 : 0));
        EXPECT_EQ(row.shipY, float(double(before.shipY) - double(velocityY) * double(timeStep)));
        EXPECT_EQ(row.progress,
                  int(std::floor(std::fabs(double(row.shipY)) / -tracedDistance * 100)));
        EXPECT_EQ(row.speed, float(gravity * double(timeStep) + double(before.speed)));
        const double elapsed = row.clock - roundStart;
        EXPECT_EQ(row.frameRate,
                  elapsed == 0 ? before.frameRate : int(std::nearbyint(at / elapsed)));
        const bool counts = before.secondsCounted < elapsed;
        EXPECT_EQ(row.secondsCounted, before.secondsCounted + (counts ? 1 : 0));
        EXPECT_EQ(row.timeScale,
                  counts ? float(double(before.timeScale) + gravity) : before.timeScale);
    }
    // The round was long enough for the rules to show: seconds counted, the speed grown.
    EXPECT_GE(rows.back().secondsCounted, 3);
    EXPECT_GT(rows.back().speed, flight.speed);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, TracedFlight,
    testing::Values(FlightCase{"first", 12 * 3600.0, 0.005f, 1.0f, 100, 84, 70},
                    FlightCase{"tenth", 15 * 3600.0 + 0.37, 0.0499999933f, 2.75f, 64, 120, 70},
                    FlightCase{"midnight", 86399.2, 0.03f, 1.5f, 71, 104, 150}),
    [](const testing::TestParamInfo<FlightCase>& info) { return std::string(info.param.name); });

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
