// frame_test.cpp -- a composed frame: drawing order, status bars, progress
#include "game/frame.h"

#include <gtest/gtest.h>

#include <string>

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

struct LayerCase {
    const char* what;  // the test's name
    int column, row;
    uint8_t colour;
};

class Layers : public testing::TestWithParam<LayerCase> {};

// A frame with every layer stacked: the left wall (shipX 214, so the wall reaches column
// 107 and the hit puts the ship back at 100), a ship of colour 100 whose left column is black,
// stars on the wall and the ship, a rock on a star and one under the energy bar.
TEST_P(Layers, EachLiesOverTheOnesBefore) {
    TestMachine machine("wait 60\n");
    Game game(*machine);
    roundOneStart(machine, game).state.shipX = 214;
    game.state.energy = 100;
    std::array<uint8_t, largestShipSlot>& slot = game.sprites.slots[(120 - 30) / 15];
    const int width = 10, height = 8;
    slot[0] = uint8_t(width * 8);
    slot[2] = uint8_t(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            slot[size_t(spriteHeaderBytes + y * width + x)] = x == 0 ? 0 : 100;
    }
    game.stars[0] = {30, 50, 1};
    game.stars[1] = {112, 163, 1};
    game.stars[2] = {60, 100, 1};
    game.rocks[0] = {67, -200, 0};  // at column 60, row 100 once the ship is back at 100
    game.rocks[1] = {57, -292, 0};  // at column 50, rows 3 to 8
    composeFrame(game);
    EXPECT_EQ(screenPixel(machine, GetParam().column, GetParam().row), GetParam().colour)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Frame, Layers,
    testing::Values(
        LayerCase{"WallUpToItsOldFace", 107, 100, 131},
        LayerCase{"WallBesideTheShip", 106, 165, 131},
        LayerCase{"ShipsBlackOverTheWall", 107, 165, 0}, LayerCase{"ShipAtItsPlace", 108, 161, 100},
        LayerCase{"ShipsLastPixel", 116, 168, 100}, LayerCase{"NothingBesideTheShip", 117, 168, 0},
        LayerCase{"StarOverTheWall", 30, 50, 216}, LayerCase{"StarOverTheShip", 112, 163, 216},
        LayerCase{"RockOverAStar", 60, 100, 30}, LayerCase{"RocksTop", 60, 95, 35},
        LayerCase{"EnergyFillOverARock", 50, 8, 4}, LayerCase{"EnergyFrameOverARock", 50, 4, 216},
        LayerCase{"RocksTopAboveTheBar", 50, 3, 35}),
    [](const testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.what); });

struct WallHitCase {
    float shipX;
    int leftWallTo;     // last column of the left wall, -1 for none
    int rightWallFrom;  // first column of the right wall, 320 for none
    int16_t energy;
    int rockColumn;  // of a rock at world x 50, drawn with the shipX after the wall test
};

class WallHitFrame : public testing::TestWithParam<WallHitCase> {};

// The walls are drawn before the wall test moves the ship, the rocks after it.
TEST_P(WallHitFrame, WallsShowTheOldPlaceAndRocksTheNew) {
    const WallHitCase& hit = GetParam();
    TestMachine machine("wait 60\n");
    Game game(*machine);
    roundOneStart(machine, game).state.shipX = hit.shipX;
    game.state.energy = 100;
    game.rocks[0] = {50, -150, 0};  // bottom pixel on row 150
    composeFrame(game);
    EXPECT_EQ(game.state.energy, hit.energy);
    for (const int row : {0, 60, 150, 199}) {
        for (int column = 0; column < 320; ++column) {
            const bool wall = column <= hit.leftWallTo || column >= hit.rightWallFrom;
            const bool rock = column == hit.rockColumn && row == 150;
            EXPECT_EQ(screenPixel(machine, column, row), rock   ? 30
                                                         : wall ? 131
                                                                : 0)
                << column << "," << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Walls, WallHitFrame,
                         testing::Values(WallHitCase{214, 107, 320, 70, 43},
                                         WallHitCase{-53, -1, 140, 70, 43},
                                         WallHitCase{213.4f, 106, 320, 100, 156},
                                         WallHitCase{-52.6f, -1, 140, 100, -110}));

}  // namespace
