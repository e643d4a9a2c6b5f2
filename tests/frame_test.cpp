// frame_test.cpp -- a composed frame: drawing order, status bars, progress
#include "game/frame.h"

#include <gtest/gtest.h>

#include "game/game_state.h"
#include "tests/test_support.h"

namespace {

struct FrameCase {
    int16_t energy;
    int firstFilledColumn;
    int lastFilledColumn;
};

class EnergyBar : public testing::TestWithParam<FrameCase> {};

Game& roundOneStart(TestMachine& machine, Game& game) {
    setDisplayMode(*machine, Mode320x200x256);
    game.frameBuffer = std::make_unique<FrameBuffer>();
    game.state.distance = -2600;
    game.state.shipX = 70;
    game.state.shipY = -100;
    game.state.heading = 120;
    for (Star& star : game.stars)
        star = {300, 100, 1};
    for (Rock& rock : game.rocks)
        rock = {50, -600, 0};
    return game;
}

uint8_t screenPixel(TestMachine& machine, int x, int y) {
    return machine.pc->vga.memory[size_t(y * 320 + x)];
}

TEST_P(EnergyBar, FillFollowsTheEnergy) {
    TestMachine machine("wait 60\n");
    Game game(*machine);
    roundOneStart(machine, game).state.energy = GetParam().energy;
    composeFrame(game);
    for (int column = 0; column < 106; ++column) {
        const bool filled =
            column >= GetParam().firstFilledColumn && column <= GetParam().lastFilledColumn;
        for (int row = 5; row <= 8; ++row) {
            const uint8_t expected = filled ? 4 : (column == 4 || column == 105) ? 216 : 0;
            EXPECT_EQ(screenPixel(machine, column, row), expected) << column << "," << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Energy, EnergyBar,
                         testing::Values(FrameCase{100, 5, 104}, FrameCase{0, 4, 5},
                                         FrameCase{-20, 0, 5}, FrameCase{37, 5, 41}));

TEST(Frame, ProgressMarkIsAnOutlineAtThreePercent) {
    TestMachine machine("wait 60\n");
    Game game(*machine);
    roundOneStart(machine, game).state.energy = 100;
    composeFrame(game);
    EXPECT_EQ(game.state.progress, 3);
    for (int column = 5; column <= 7; ++column) {
        EXPECT_EQ(screenPixel(machine, column, 12), 30);
        EXPECT_EQ(screenPixel(machine, column, 14), 30);
    }
    EXPECT_EQ(screenPixel(machine, 5, 13), 30);
    EXPECT_EQ(screenPixel(machine, 6, 13), 0);
    EXPECT_EQ(screenPixel(machine, 7, 13), 30);
    EXPECT_EQ(screenPixel(machine, 8, 12), 0);
    // Frames in 216 round both bars.
    EXPECT_EQ(screenPixel(machine, 4, 11), 216);
    EXPECT_EQ(screenPixel(machine, 105, 15), 216);
    EXPECT_EQ(screenPixel(machine, 104, 4), 216);
}

TEST(Frame, ProgressAtTheStartOfRoundTenIsZero) {
    TestMachine machine("wait 60\n");
    Game game(*machine);
    roundOneStart(machine, game).state.distance = -27572;
    composeFrame(game);
    EXPECT_EQ(game.state.progress, 0);
    EXPECT_EQ(screenPixel(machine, 4, 13), 30);
    EXPECT_EQ(screenPixel(machine, 5, 13), 30);
}

TEST(Frame, StarsLieOverWallsAndBarsOverStars) {
    TestMachine machine("wait 60\n");
    Game game(*machine);
    roundOneStart(machine, game).state.shipX = 150;  // left wall up to column 43
    game.stars[0] = {20, 100, 1};                    // on the wall
    game.stars[1] = {50, 6, 1};                      // under the energy fill
    game.state.energy = 100;
    composeFrame(game);
    EXPECT_EQ(screenPixel(machine, 20, 100), 216);
    EXPECT_EQ(screenPixel(machine, 50, 6), 4);
    EXPECT_EQ(screenPixel(machine, 30, 100), 131);
}

}  // namespace
