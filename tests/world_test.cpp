// world_test.cpp -- walls, rocks and stars against the ship and the screen
#include "game/world.h"

#include <gtest/gtest.h>

#include "game/game_state.h"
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
        EXPECT_LT(game.rocks[3].y, -100.0f);  // put back above the ship at once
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

}  // namespace
