// world_test.cpp -- walls, rocks and stars against the ship and the screen
#include "game/world.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/game_state.h"
#include "platform/random.h"
#include "tests/test_support.h"

namespace {

struct PlayField {
    PlayField() : game(*machine) {
        setDisplayMode(*machine, Mode320x200x256);
        game.frameBuffer = std::make_unique<FrameBuffer>();
        game.state.shipX = 70;
        game.state.shipY = -100;
        game.state.energy = 100;
    }
    uint8_t pixel(int x, int y) const { return game.frameBuffer->bytes[size_t(y * 320 + x)]; }

    TestMachine machine{"wait 60\n"};
    Game game;
};

struct WallCase {
    float shipX;
    int16_t energy;
    float shipXAfter;
};

class WallHits : public testing::TestWithParam<WallCase> {};

TEST_P(WallHits, HitAtTheFaceAndNotBefore) {
    PlayField field;
    field.game.state.shipX = GetParam().shipX;
    checkWallHits(field.game);
    EXPECT_EQ(field.game.state.energy, GetParam().energy);
    EXPECT_EQ(field.game.state.shipX, GetParam().shipXAfter);
}

INSTANTIATE_TEST_SUITE_P(Walls, WallHits,
                         testing::Values(WallCase{214, 70, 100}, WallCase{213.9f, 100, 213.9f},
                                         WallCase{-53, 70, 100}, WallCase{-52.9f, 100, -52.9f},
                                         WallCase{100, 100, 100}));

TEST(Walls, DrawnUpToTheirFacesOnly) {
    PlayField field;
    field.game.state.shipX = 150;  // left face at column 43, right face off the screen
    drawWalls(field.game);
    EXPECT_EQ(field.pixel(43, 0), 131);
    EXPECT_EQ(field.pixel(43, 199), 131);
    EXPECT_EQ(field.pixel(44, 100), 0);
    EXPECT_EQ(field.pixel(319, 100), 0);

    PlayField right;
    right.game.state.shipX = 0;  // left face at -107: not drawn; right face at 193
    drawWalls(right.game);
    EXPECT_EQ(right.pixel(0, 50), 0);
    EXPECT_EQ(right.pixel(192, 50), 0);
    EXPECT_EQ(right.pixel(193, 50), 131);
    EXPECT_EQ(right.pixel(319, 199), 131);
}

struct WallDrawCase {
    float shipX;
    int leftWallTo;     // last column of the left wall, -1 for none
    int rightWallFrom;  // first column of the right wall, 320 for none
};

class WallDrawing : public testing::TestWithParam<WallDrawCase> {};

// A wall is drawn only while its face is on the screen, up to its face rounded to even.
TEST_P(WallDrawing, FromTheEdgeToTheRoundedFace) {
    PlayField field;
    field.game.state.shipX = GetParam().shipX;
    drawWalls(field.game);
    for (int column = 0; column < 320; ++column) {
        const bool wall = column <= GetParam().leftWallTo || column >= GetParam().rightWallFrom;
        EXPECT_EQ(field.pixel(column, 0), wall ? 131 : 0) << column;
        EXPECT_EQ(field.pixel(column, 199), wall ? 131 : 0) << column;
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, WallDrawing,
                         testing::Values(WallDrawCase{107, -1, 300}, WallDrawCase{107.4f, 0, 300},
                                         WallDrawCase{107.5f, 0, 300}, WallDrawCase{108.5f, 2, 302},
                                         WallDrawCase{126, 19, 320}, WallDrawCase{125.6f, 19, 319},
                                         WallDrawCase{-53, -1, 140}));

struct ProbeCase {
    uint8_t colour;
    bool hits;
};

class RockProbe : public testing::TestWithParam<ProbeCase> {};

// A rock whose bottom pixel lands on the ship's picture on the visible screen.
TEST_P(RockProbe, OnlyShipColoursCount) {
    PlayField field;
    Game& game = field.game;
    for (Rock& rock : game.rocks)
        rock = {50, -2000, 0};       // far above, off the screen
    game.rocks[3] = {120, -139, 0};  // probes the screen at column 83, row 161
    const int column = 120 + 70 - 107, row = 200 - (-100 + 139);
    screenMemory(*field.machine)[row * 320 + column] = GetParam().colour;
    updateRocks(game);
    EXPECT_EQ(game.state.energy, GetParam().hits ? 90 : 100);
    const auto& tones = field.machine.host->toneLog();
    if (GetParam().hits) {
        ASSERT_FALSE(tones.empty());
        EXPECT_NEAR(tones.front().pitchHz, 1193180.0 / 1491, 1e-9);
        EXPECT_NEAR(tones.front().seconds, 65536 / 1193180.0, 0.003);  // one clock tick
        EXPECT_LT(game.rocks[3].y, -100.0f);  // put back above the ship at once
        // Drawn where the hit put it, below the screen, not where it was probed.
        for (int k = 0; k <= 5; ++k)
            EXPECT_EQ(field.pixel(column, row - k), 0);
    } else {
        EXPECT_TRUE(tones.empty());
        EXPECT_EQ(game.rocks[3].y, -139.0f);
        for (int k = 0; k <= 5; ++k)
            EXPECT_EQ(field.pixel(column, row - k), 30 + k);
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, RockProbe,
                         testing::Values(ProbeCase{0, false}, ProbeCase{4, false},
                                         ProbeCase{27, false}, ProbeCase{30, false},
                                         ProbeCase{35, false}, ProbeCase{131, false},
                                         ProbeCase{214, false}, ProbeCase{216, false},
                                         ProbeCase{1, true}, ProbeCase{29, true},
                                         ProbeCase{36, true}, ProbeCase{255, true}));

TEST(Rocks, SeveralHitsInOneFrameEachCost) {
    PlayField field;
    Game& game = field.game;
    for (Rock& rock : game.rocks)
        rock = {120, -139, 0};
    screenMemory(*field.machine)[161 * 320 + 83] = 100;
    updateRocks(game);
    EXPECT_EQ(game.state.energy, 0);
}

TEST(Stars, DrawnBeforeTheMoveAndWrappedToTheTop) {
    PlayField field;
    Game& game = field.game;
    for (Star& star : game.stars)
        star = {10, 50, 2};
    game.stars[0] = {5, 199, 1};
    updateStars(game);
    EXPECT_EQ(field.pixel(5, 199), 216);
    EXPECT_EQ(field.pixel(10, 50), 216);
    EXPECT_EQ(game.stars[0].y, 0.0f);
    EXPECT_GE(game.stars[0].x, 0.0f);
    EXPECT_LE(game.stars[0].x, 318.0f);
    EXPECT_EQ(game.stars[1].y, 52.0f);
}

// Each rock at its own height below the ship: those more than 10 rows below it are put back
// above it with two new numbers each, in rock order, the height first.
TEST(Rocks, PutBackAboveTheShipOncePassed) {
    PlayField field;
    Game& game = field.game;
    const std::array<float, rockCount> belowShip = {-20, 0, 9.5f, 10, 10.25f, 11, 50, 250, 10, 30};
    for (size_t at = 0; at < rockCount; ++at)
        game.rocks[at] = {float(25 * at + 12.5), game.state.shipY + belowShip[at], 0};
    const std::array<Rock, rockCount> before = game.rocks;
    TestMachine twin;
    twin.pc->randomState = field.machine.pc->randomState;
    updateRocks(game);
    for (size_t at = 0; at < rockCount; ++at) {
        SCOPED_TRACE("rock " + std::to_string(at + 1));
        const Rock& rock = game.rocks[at];
        if (belowShip[at] <= 10) {
            EXPECT_EQ(rock.x, before[at].x);
            EXPECT_EQ(rock.y, before[at].y);
            continue;
        }
        const double r1 = nextRandom(*twin), r2 = nextRandom(*twin);
        EXPECT_EQ(rock.y, float(-100 - 180 - r1 * 180));
        EXPECT_EQ(rock.x, float(r2 * 300));
    }
    EXPECT_EQ(field.machine.pc->randomState, twin.pc->randomState);
    EXPECT_EQ(game.state.energy, 100);
}

// Stars on rows 197 to 199 with speeds 1 to 3: those that pass row 199 come back on row 0
// with two new numbers each, in star order, the column from 319 and the speed from 3.
TEST(Stars, BroughtBackWithColumnsFromTheFactor319) {
    PlayField field;
    Game& game = field.game;
    for (size_t at = 0; at < game.stars.size(); ++at)
        game.stars[at] = {float(at * 3), float(197 + at % 3), float(1 + at / 3 % 3)};
    const std::array<Star, starCount> before = game.stars;
    TestMachine twin;
    twin.pc->randomState = field.machine.pc->randomState;
    updateStars(game);
    for (size_t at = 0; at < game.stars.size(); ++at) {
        SCOPED_TRACE("star " + std::to_string(at + 1));
        const Star& star = game.stars[at];
        if (before[at].y + before[at].speed <= 199) {
            EXPECT_EQ(star.x, before[at].x);
            EXPECT_EQ(star.y, before[at].y + before[at].speed);
            EXPECT_EQ(star.speed, before[at].speed);
            continue;
        }
        const double r1 = nextRandom(*twin), r2 = nextRandom(*twin);
        EXPECT_EQ(star.x, float(std::floor(r1 * 319)));
        EXPECT_EQ(star.y, 0.0f);
        EXPECT_EQ(star.speed, float(std::floor(r2 * 3) + 1));
    }
    EXPECT_EQ(field.machine.pc->randomState, twin.pc->randomState);
}

}  // namespace
