// frame.cpp -- the fixed drawing order of a frame and the energy and progress bars
#include "game/frame.h"

#include <cmath>
#include <cstdlib>

#include "game/colours.h"
#include "game/game_state.h"
#include "game/world.h"
#include "platform/framebuffer.h"
#include "platform/machine.h"
#include "platform/numbers.h"

namespace {

// Builds each frame in the frame buffer and only then copies it to screen memory. Later drawing
// covers earlier drawing, so the order in drawFrame decides what is on top, with the status bars
// last. Drawing also changes the game's record: the progress percentage is worked out with its
// bar.
constexpr int16_t shipLeft = 107, shipTop = 161;
constexpr int16_t barLeft = 4, barRight = 105, barInset = 1;
constexpr int16_t energyTop = 4, energyBottom = 9;
constexpr int16_t progressTop = 11, progressBottom = 15;

void drawStatusBars(Game& game) {
    GameState& state = game.state;
    uint8_t* buffer = game.frameBuffer->data();
    drawBox(buffer, barLeft, energyTop, barRight, energyBottom, barFrameColour);
    // One column for each point: energy 100 fills up to column 104, just inside the frame at 105.
    fillBox(buffer, barLeft + barInset, energyTop + barInset, int16_t(state.energy + barLeft),
            energyBottom - barInset, energyFillColour);
    drawBox(buffer, barLeft, progressTop, barRight, progressBottom, barFrameColour);
    const double covered = std::fabs(double(state.shipY)) / double(std::abs(state.distance));
    // Rounded down, so 100 appears only once the distance is covered: shipY -100 of -2600 is 3.8
    // and gives 3.
    state.progress = roundToInteger(game.pc, floorOf(covered * 100));
    drawBox(buffer, barLeft + barInset, progressTop + barInset, int16_t(state.progress + barLeft),
            progressBottom - barInset, progressMarkColour);
}

}  // namespace

void composeFrame(Game& game) {
    drawFrame(game);
    // The wait stands between drawing and copying, so that the time spent drawing does not delay
    // the copy past the retrace.
    waitRetrace(game.pc);
    copyBuffer(screenMemory(game.pc), game.frameBuffer->data());
}

void drawFrame(Game& game) {
    uint8_t* buffer = game.frameBuffer->data();
    clearBuffer(buffer, backgroundColour);
    drawWalls(game);
    checkWallHits(game);
    // A heading without sprite bytes leaves the ship out, and the frame goes on.
    if (const SpriteRecord ship = spriteForHeading(game.sprites, game.state.heading); ship.bytes) {
        putSprite(buffer, shipLeft, shipTop, ship);
    }
    updateStars(game);
    updateRocks(game);
    drawStatusBars(game);
}
