// world.cpp -- walls, stars and rocks: drawn, moved, and tested against the ship
#include "game/world.h"

#include "game/colours.h"
#include "game/game_state.h"
#include "platform/framebuffer.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "platform/tone.h"

namespace {

// Draws the play field into the frame buffer and charges the ship energy for collisions. Walls and
// rocks have world coordinates, which scroll() and screenRow() turn into screen ones from shipX
// and shipY, so they shift as the ship moves; stars keep plain screen positions. Wall hits are
// worked out from positions, rock hits from the colour of one screen pixel. Both change the shared
// GameState, so whatever runs next sees the new shipX and energy.
constexpr double shipColumn = 107;      // the sprite's left edge on the screen
constexpr double leftHitColumn = 107;   // the left wall's face reaching the ship
constexpr double rightHitColumn = 140;  // the right wall's face reaching the ship
constexpr int16_t wallCost = 30, rockCost = 10;
constexpr float shipXAfterWallHit = 100;
constexpr int16_t hitToneHz = 800;
constexpr float hitToneTicks = 1;
constexpr double hitRockDrop = 50;
constexpr double respawnLimit = 10;
constexpr double respawnOffset = 180, respawnSpread = 180;
constexpr float starRespawnColumns = 319, starSpeeds = 3;
constexpr double lastRow = 199, lastColumn = 319, screenRows = 200;
constexpr int16_t rockHeight = 6;

// The scroll of the world: world x + e is the screen column.
double scroll(const GameState& state) {
    return double(state.shipX) - shipColumn;
}

// A point at shipY lands on row 200, just below the picture; one at shipY - 200 lands on row 0.
double screenRow(const GameState& state, double worldY) {
    return screenRows - (double(state.shipY) - worldY);
}

// Any colour not ruled out here counts as the ship, so a new colour on the play screen must be
// excluded or rocks will hit it. Zero and negative readings are no hit.
bool probeHits(int16_t colour) {
    const bool rockOrMark = colour >= lowestRockColour && colour <= highestRockColour;
    return colour > 0 && colour != wallColour && colour != energyFillColour &&
           colour != flameOuterColour && colour != flameInnerColour && colour != starColour &&
           !rockOrMark;
}

void hitWall(GameState& state) {
    state.energy -= wallCost;
    state.shipX = shipXAfterWallHit;
}

void placeRockAbove(Game& game, Rock& rock) {
    const GameState& state = game.state;
    // Two declarators keep the order of the draws fixed: r1 sets the height, r2 the place between
    // the walls. With r1 = 0.5, y is shipY - 270, which is row -70, above the screen.
    const double r1 = nextRandom(game.pc), r2 = nextRandom(game.pc);
    rock.y = float(double(state.shipY) - respawnOffset - r1 * respawnSpread);
    rock.x =
        float(r2 * (double(state.wallRight) - double(state.wallLeft)) + double(state.wallLeft));
}

void drawRock(Game& game, const Rock& rock) {
    const GameState& state = game.state;
    const int16_t column = roundToInteger(game.pc, double(rock.x) + scroll(state));
    const int16_t bottom = roundToInteger(game.pc, screenRow(state, double(rock.y)));
    for (int16_t k = rockHeight - 1; k >= 0; --k) {
        putPixel(game.frameBuffer->data(), column, int16_t(bottom - k),
                 int16_t(lowestRockColour + k));
    }
}

}  // namespace

void drawWalls(Game& game) {
    const GameState& state = game.state;
    const double e = scroll(state);
    uint8_t* buffer = game.frameBuffer->data();
    if (e > state.wallLeft) {
        fillBox(buffer, 0, 0, roundToInteger(game.pc, state.wallLeft + e), int16_t(lastRow),
                wallColour);
    }
    if (state.wallRight + e < lastColumn) {
        fillBox(buffer, roundToInteger(game.pc, state.wallRight + e), 0, int16_t(lastColumn),
                int16_t(lastRow), wallColour);
    }
}

void checkWallHits(Game& game) {
    GameState& state = game.state;
    if (state.wallLeft + scroll(state) >= leftHitColumn)
        hitWall(state);
    // scroll() is worked out again because a left hit has just set shipX to 100.
    if (state.wallRight + scroll(state) <= rightHitColumn)
        hitWall(state);
}

void updateStars(Game& game) {
    Machine& pc = game.pc;
    uint8_t* const buffer = game.frameBuffer->data();
    for (Star& star : game.stars) {
        putPixel(buffer, roundToInteger(pc, star.x), roundToInteger(pc, star.y), starColour);
        star.y = float(double(star.y) + double(star.speed));
        if (star.y > lastRow) {
            // With r1 = r2 = 0.5 the star restarts in column 159 at speed 2.
            const double r1 = nextRandom(pc), r2 = nextRandom(pc);
            star.x = float(floorOf(r1 * starRespawnColumns));
            star.y = 0;
            star.speed = float(floorOf(r2 * starSpeeds) + 1);
        }
    }
}

void updateRocks(Game& game) {
    Machine& pc = game.pc;
    GameState& state = game.state;
    for (Rock& rock : game.rocks) {
        const float probeColumn = float(double(rock.x) + scroll(state));
        const float probeRow = float(screenRow(state, double(rock.y)));
        if (probeHits(readScreenPixel(pc, probeColumn, probeRow))) {
            playTone(pc, hitToneHz, hitToneTicks);
            rock.y = float(double(state.shipY) + hitRockDrop);
            state.energy -= rockCost;
        }
        drawRock(game, rock);
        // Past shipY + 10 the bottom pixel is below row 210, so all six are off the screen. A rock
        // just hit sits at shipY + 50 and is therefore replaced in the same pass.
        if (double(rock.y) > double(state.shipY) + respawnLimit)
            placeRockAbove(game, rock);
    }
}
