// game_flow_test.cpp -- whole games on the headless host, in process
#include "game/game_flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "tests/autopilot.h"
#include "tests/test_support.h"

namespace {

// Runs the game in a folder that holds the data files.
struct DataFolder {
    DataFolder() : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(SKYWARD_DATA_DIR);
    }
    ~DataFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

TEST(GameFlow, AWonRoundLeadsToTheNextBriefing) {
    DataFolder folder;
    AutopilotHost host("wait 0.5\nkey Enter\nwait 600\n", 2);
    Machine pc(host);
    Game game(pc);
    host.game = &game;
    EXPECT_EQ(programEndStatus(game.pc, [&] { runGame(game); }), 0);
    EXPECT_EQ(game.state.roundNumber, 2);
    const std::string indent(29, ' ');
    EXPECT_NE(host.briefing.find(indent + "Round 2\n" + indent + "Velocity:    88\n" + indent +
                                 "Distance:    3380\n" + indent + "Gravity:     .01\n\n" + indent +
                                 "Press <Enter>\n"),
              std::string::npos)
        << host.briefing;
}

class StarField : public testing::TestWithParam<double> {};

// The clock seeds the generator, and the stars take three numbers each, in star order: the
// column from 320, the row from 199 and the speed from 3.
TEST_P(StarField, FilledFromTheClockSeededGenerator) {
    const double timeOfDay = GetParam();
    TestMachine machine("", timeOfDay);
    Game game(*machine);
    startGame(game);
    TestMachine twin("", timeOfDay);
    seedRandom(*twin, double(clockSeconds(*twin)));
    for (size_t at = 0; at < game.stars.size(); ++at) {
        SCOPED_TRACE("star " + std::to_string(at + 1));
        const double r1 = nextRandom(*twin), r2 = nextRandom(*twin), r3 = nextRandom(*twin);
        EXPECT_EQ(game.stars[at].x, float(std::floor(r1 * 320)));
        EXPECT_EQ(game.stars[at].y, float(std::floor(r2 * 199)));
        EXPECT_EQ(game.stars[at].speed, float(std::floor(r3 * 3) + 1));
    }
    EXPECT_EQ(machine.pc->randomState, twin.pc->randomState);
}

INSTANTIATE_TEST_SUITE_P(TimesOfDay, StarField,
                         testing::Values(12 * 3600.0, 0.5, 7 * 3600 + 31 * 60 + 12.34, 86399.9));

// How the last frame of round 1 is set up: the ship put short of the distance, and what else
// happens in the frame that moves it on.
struct LastFrameCase {
    const char* name;
    float shortOfDistance;  // 0.2 is crossed by that frame's motion, 50 is not
    bool escape;            // Escape read in that frame
    bool wallHit;           // a left wall hit takes the energy from 20 to -10 in that frame
    bool space;             // Space read in that frame
    bool tickDue;           // and a steering tick in it uses the Space up
    bool won;
    int16_t firstTurnOfRound2;  // the heading after round 2's first steering tick
};

// Flies round 1 without the autopilot and sets its last frame up at its sixth frame; notes
// round 2's first turn and ends the program there.
class LastFrameHost : public AutopilotHost {
  public:
    explicit LastFrameHost(const LastFrameCase& lastFrame)
        : AutopilotHost(
              "wait 0.5\nkey Enter\nwait 1\nkey Escape\nkey a\nwait 0.5\nkey Enter\nwait 5\n", 3),
          lastFrame_(lastFrame) {}

    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override {
        if (!game || game->pc.vga.mode != Mode320x200x256 || game->state.frameCount == 0) {
            if (game && game->state.roundNumber == 2 && game->pc.vga.mode == Mode320x200x256 &&
                starsOfRound2.empty()) {
                starsOfRound2.assign(game->stars.begin(), game->stars.end());
            }
            AutopilotHost::pumpEvents(screen, events);
            return;
        }
        HeadlessHost::pumpEvents(screen, events);
        GameState& state = game->state;
        if (state.roundNumber == 1 && state.frameCount >= 5 && !lastFrameSet_) {
            lastFrameSet_ = true;
            setUpLastFrame(state, events);
        }
        if (state.roundNumber == 1) {
            keyOfRound1 = state.key;
            energyOfRound1 = state.energy;
            starsOfRound1.assign(game->stars.begin(), game->stars.end());
        }
        if (state.roundNumber == 2 && state.heading != 120 && firstTurn == 0) {
            firstTurn = state.heading;
            energyInRound2 = state.energy;
            events.push_back({HostEventType::Quit});
        }
    }

    // Round 1's last frame as it was shown, the stars before round 2's first frame, and
    // round 2 at its first turn.
    std::string keyOfRound1;
    int16_t energyOfRound1 = 0;
    std::vector<Star> starsOfRound1, starsOfRound2;
    int16_t firstTurn = 0;
    int16_t energyInRound2 = 0;

  private:
    void setUpLastFrame(GameState& state, std::vector<HostEvent>& events) {
        constexpr uint8_t escapeScan = 0x01, spaceScan = 0x39;
        state.shipY = float(double(state.distance) + double(lastFrame_.shortOfDistance));
        if (lastFrame_.wallHit) {
            state.energy = 20;
            state.shipX = 250;
        }
        state.steerMark = lastFrame_.tickDue ? state.roundStartTime - 1 : state.steerMark + 100;
        const auto press = [&](uint8_t scan) {
            events.push_back({HostEventType::KeyDown, scan});
            events.push_back({HostEventType::KeyUp, scan});
        };
        if (lastFrame_.escape)
            press(escapeScan);
        if (lastFrame_.space)
            press(spaceScan);
    }

    LastFrameCase lastFrame_;
    bool lastFrameSet_ = false;
};

class LastFrame : public testing::TestWithParam<LastFrameCase> {};

// The distance is tested first: a round that reaches it is won whatever else its last frame
// brings, and the Space latch is carried into the next round.
TEST_P(LastFrame, TheDistanceWinsTheRound) {
    const LastFrameCase& lastFrame = GetParam();
    DataFolder folder;
    LastFrameHost host(lastFrame);
    Machine pc(host);
    Game game(pc);
    host.game = &game;
    const int status = programEndStatus(pc, [&] { runGame(game); });
    EXPECT_EQ(host.keyOfRound1, lastFrame.escape ? "\x1b" : lastFrame.space ? " " : "");
    EXPECT_EQ(host.energyOfRound1, lastFrame.wallHit ? -10 : 100);
    if (lastFrame.won) {
        EXPECT_EQ(game.state.roundNumber, 2);
        EXPECT_EQ(host.firstTurn, lastFrame.firstTurnOfRound2);
        EXPECT_EQ(host.energyInRound2, 100);
        // The stars go on from where round 1 left them.
        ASSERT_EQ(host.starsOfRound2.size(), host.starsOfRound1.size());
        for (size_t at = 0; at < host.starsOfRound1.size(); ++at) {
            EXPECT_EQ(host.starsOfRound2[at].x, host.starsOfRound1[at].x);
            EXPECT_EQ(host.starsOfRound2[at].y, host.starsOfRound1[at].y);
            EXPECT_EQ(host.starsOfRound2[at].speed, host.starsOfRound1[at].speed);
        }
    } else {
        EXPECT_EQ(game.state.roundNumber, 1);
        EXPECT_EQ(textRow(pc, 15), std::string(31, ' ') + "GAME OVER - LVL 1");
        // Escape and the other keys on the game-over screen are dropped; Enter ends the game.
        EXPECT_EQ(status, -1);
        EXPECT_GE(machineTime(pc), 2.0);
        EXPECT_TRUE(pc.keyboard.queue.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, LastFrame,
    testing::Values(
        LastFrameCase{"EscapeAtTheDistance", 0.2f, true, false, false, false, true, 105},
        LastFrameCase{"EnergyGoneAtTheDistance", 0.2f, false, true, false, false, true, 105},
        LastFrameCase{"EscapeShortOfIt", 50, true, false, false, false, false, 0},
        LastFrameCase{"EnergyGoneShortOfIt", 50, false, true, false, false, false, 0},
        LastFrameCase{"SpaceCarriedOver", 0.2f, false, false, true, false, true, 135},
        LastFrameCase{"SpaceUsedByTheLastTick", 0.2f, false, false, true, true, true, 105}),
    [](const testing::TestParamInfo<LastFrameCase>& info) { return std::string(info.param.name); });

}  // namespace
