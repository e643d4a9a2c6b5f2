// round_setup_test.cpp -- the figures of each round and how the briefing shows them
#include "game/round_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/text.h"
#include "tests/test_support.h"

namespace {

// What one round must set and show. The numbers are compared with the game's state, and the
// strings with the briefing's text rows, so they keep the blanks around each printed number.
struct RoundFigures {
    int round;
    int32_t distance;
    const char* velocity;
    const char* distanceShown;
    const char* gravityShown;
};

// Rounds 11 and 12 go on with the true distance, past the 16-bit range.
const RoundFigures roundTable[] = {
    {1, -2600, " 84 ", " 2600 ", " .005 "},
    {2, -3380, " 88 ", " 3380 ", " .01 "},
    {3, -4394, " 92 ", " 4394 ", " .015 "},
    {4, -5712, " 96 ", " 5712 ", " .02 "},
    {5, -7426, " 100 ", " 7426 ", " .025 "},
    {6, -9654, " 104 ", " 9654 ", " .03 "},
    {7, -12550, " 108 ", " 12550 ", " .035 "},
    {8, -16315, " 112 ", " 16315 ", " .04 "},
    {9, -21209, " 116 ", " 21209 ", " 4.499999E-02 "},
    {10, -27572, " 120 ", " 27572 ", " 4.999999E-02 "},
    {11, -35844, " 124 ", " 35844 ", " 5.499999E-02 "},
    {12, -46597, " 128 ", " 46597 ", " 5.999999E-02 "},
};

// Takes the game on to its next round and through the briefing. Enter is queued beforehand, so
// showBriefing finds its key waiting and returns.
void briefRound(Game& game) {
    setUpRound(game);
    game.pc.keyboard.queue.push_back("\r");
    showBriefing(game);
}

TEST(RoundSetup, FiguresAndBriefingOfEveryRound) {
    TestMachine machine("wait 10\n");
    Game game(*machine);
    // One game runs through the whole table, since each set-up moves on by one round. The rows
    // must therefore stay in order from round 1.
    for (const RoundFigures& expected : roundTable) {
        SCOPED_TRACE("round " + std::to_string(expected.round));
        briefRound(game);
        EXPECT_EQ(game.state.roundNumber, expected.round);
        EXPECT_EQ(game.state.distance, expected.distance);
        // Round 1 gives 1 * 4 + 80 = 84, and each further round adds 4.
        EXPECT_EQ(game.state.speed, float(expected.round * 4 + 80));
        const std::string indent(29, ' ');
        EXPECT_EQ(textRow(*machine, 10), indent + "Round " + std::to_string(expected.round));
        // The value's closing blank is trimmed to match what textRow returns: "Velocity:   " and "
        // 84 " make "Velocity:    84".
        const auto row = [&](const std::string& label, const char* value) {
            return trimTrailingBlanks(indent + label + value);
        };
        EXPECT_EQ(textRow(*machine, 11), row("Velocity:   ", expected.velocity));
        EXPECT_EQ(textRow(*machine, 12), row("Distance:   ", expected.distanceShown));
        EXPECT_EQ(textRow(*machine, 13), row("Gravity:    ", expected.gravityShown));
        EXPECT_EQ(textRow(*machine, 14), "");
        EXPECT_EQ(textRow(*machine, 15), indent + "Press <Enter>");
    }
}

TEST(RoundSetup, StartValuesAndRocksAboveTheScreen) {
    TestMachine machine;
    Game game(*machine);
    // Values as a finished round might leave them, so the checks below show that the set-up
    // replaces them.
    game.state.energy = -20;
    game.state.shipX = 250;
    setUpRound(game);
    EXPECT_EQ(game.state.energy, 100);
    EXPECT_EQ(game.state.shipX, 70.0f);
    EXPECT_EQ(game.state.shipY, -100.0f);
    EXPECT_EQ(machine.pc->vga.mode, Mode640x480x16);
    for (const Rock& rock : game.rocks) {
        // A rock's height is -460 less a random share of 180. The share can be 0 but not 1, so
        // -460 is included and -640 is not; likewise 0 and 300 across.
        EXPECT_GT(rock.y, -640.0f);
        EXPECT_LE(rock.y, -460.0f);
        EXPECT_GE(rock.x, 0.0f);
        EXPECT_LT(rock.x, 300.0f);
    }
}

// Two numbers per rock, in rock order: the height above the ship first, then the place across.
TEST(RoundSetup, RocksTakeTheirHeightThenTheirPlace) {
    TestMachine machine;
    Game game(*machine);
    // A second machine starts with the same random sequence, so it yields the numbers that the
    // set-up drew.
    TestMachine twin;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        setUpRound(game);
        for (const Rock& rock : game.rocks) {
            // Two declarators are evaluated left to right, which fixes the order of the draws. One
            // extra draw in the set-up would shift the numbers of the rocks after it, in later
            // rounds too.
            const double r1 = nextRandom(*twin), r2 = nextRandom(*twin);
            // Worked out in double and rounded once at the end, so equality can be exact. Two
            // draws of 0.5 give a height of -550 and a place of 150.
            EXPECT_EQ(rock.y, float(-100 - 360 - r1 * 180));
            EXPECT_EQ(rock.x, float(r2 * 300));
        }
    }
}

// The set-up and the briefing of a round leave the time scale, the measured rate, the Space
// latch and the stars as the last round left them; the play screen gets the title's colours
// with 216 white.
TEST(RoundSetup, ANewRoundKeepsWhatCarriesOver) {
    TestMachine machine("wait 10\n");
    Game game(*machine);
    GameState& state = game.state;
    state.timeScale = 1.75f;
    state.frameRate = 57;
    state.pendingKey = " ";
    state.heading = 45;
    state.secondsCounted = 7;
    state.frameCount = 400;
    // Stars get values that tell them apart: star 5 is at 15, 5 with speed 3.
    for (size_t at = 0; at < game.stars.size(); ++at)
        game.stars[at] = {float(at * 3), float(at % 199), float(1 + at % 3)};
    const std::array<Star, starCount> stars = game.stars;
    game.titlePalette.resize(768);
    // The remainder keeps each value within 0 to 63, the range of a VGA colour component: entry 10
    // gets 70 % 64 = 6.
    for (size_t at = 0; at < game.titlePalette.size(); ++at)
        game.titlePalette[at] = char(at * 7 % 64);
    briefRound(game);
    enterPlay(game);
    EXPECT_EQ(state.timeScale, 1.75f);
    EXPECT_EQ(state.frameRate, 57);
    EXPECT_EQ(state.pendingKey, " ");
    for (size_t at = 0; at < stars.size(); ++at) {
        EXPECT_EQ(game.stars[at].x, stars[at].x);
        EXPECT_EQ(game.stars[at].y, stars[at].y);
        EXPECT_EQ(game.stars[at].speed, stars[at].speed);
    }
    // From here on come the values that must be set anew, each given another value above.
    EXPECT_EQ(state.heading, 120);
    EXPECT_EQ(state.secondsCounted, 0);
    EXPECT_EQ(state.frameCount, 0);
    EXPECT_EQ(state.roundStartTime, double(clockSeconds(*machine)));
    // 0.06f widened to double is not the double 0.06, so the cast is needed for exact equality.
    EXPECT_EQ(state.steerMark, state.roundStartTime + double(0.06f));
    EXPECT_EQ(machine.pc->vga.mode, Mode320x200x256);
    for (size_t at = 0; at < 768; ++at) {
        // Three components per colour, so entries 648 to 650 belong to colour 216 and must be 63,
        // full white.
        const int expected = at / 3 == 216 ? 63 : int(game.titlePalette[at]);
        EXPECT_EQ(machine.pc->vga.dac[at], expected) << "entry " << at / 3;
    }
}

TEST(RoundSetup, OnlyEnterLeavesTheBriefing) {
    TestMachine machine("wait 1\nkey Escape\nkey a\nkey Space\nwait 1\nkey Enter\nwait 5\n");
    Game game(*machine);
    setUpRound(game);
    showBriefing(game);
    // The other keys come at 1 s and Enter at 2 s. A briefing that took one of them would be over
    // too early, and the empty queue shows that they were read and dropped.
    EXPECT_GE(machineTime(*machine), 2.0);
    EXPECT_TRUE(machine.pc->keyboard.queue.empty());
}

}  // namespace
