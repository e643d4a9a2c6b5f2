// checkpoint.cpp -- digests of the game's record and of the screen
#include "game/checkpoint.h"

#include "game/game_state.h"
#include "platform/digest.h"
#include "platform/double_bits.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

// Folds the game's record and the visible screen into two separate 64-bit digests and packs them
// with the round, progress and energy into a Checkpoint for the host. Each helper takes the digest
// so far and returns it extended by one value, so results chain from digestStart through nested or
// repeated calls. The order of the fields is therefore part of the result: moving, adding or
// dropping one changes the digest, and older recordings no longer compare equal.
uint64_t digestFloat(uint64_t digest, float value) {
    return digestNumber(digest, floatBits(value));
}

uint64_t digestDouble(uint64_t digest, double value) {
    return digestNumber(digest, doubleBits(value));
}

// A text's length goes first, so that "a" + "" and "" + "a" differ.
uint64_t digestString(uint64_t digest, const std::string& text) {
    return digestText(digestNumber(digest, uint32_t(text.size())), text);
}

// The fields go in by type, one loop for each, because a braced list in a range for needs a single
// element type; hence the casts to int32_t. Frame rate and elapsed time are included, so two runs
// agree only if their clock readings did too.
uint64_t digestState(uint64_t digest, const GameState& state) {
    for (const int32_t whole :
         {int32_t(state.roundNumber), state.distance, int32_t(state.baseSpeed),
          int32_t(state.wallLeft), int32_t(state.wallRight), int32_t(state.energy),
          int32_t(state.frameRate), int32_t(state.lastUsableFrameRate), int32_t(state.heading),
          int32_t(state.secondsCounted), state.frameCount, int32_t(state.progress)})
        digest = digestNumber(digest, whole);
    for (const float single : {state.gravity, state.timeScale, state.shipX, state.shipY,
                               state.speed, state.timeStep, state.velocityX, state.velocityY})
        digest = digestFloat(digest, single);
    for (const double seconds : {state.roundStartTime, state.steerMark, state.elapsedTime})
        digest = digestDouble(digest, seconds);
    // The inner call runs first, so key is digested before pendingKey.
    return digestString(digestString(digest, state.key), state.pendingKey);
}

uint64_t stateDigest(Game& game) {
    uint64_t digest = digestState(digestStart, game.state);
    for (const Star& star : game.stars) {
        for (const float field : {star.x, star.y, star.speed})
            digest = digestFloat(digest, field);
    }
    for (const Rock& rock : game.rocks) {
        for (const float field : {rock.x, rock.y, rock.unused})
            digest = digestFloat(digest, field);
    }
    digest = digestString(digest, game.titlePalette);
    return digestNumber(digest, game.pc.randomState);
}

uint64_t screenDigest(Machine& pc) {
    const ScreenView view = screenView(pc);
    // The size goes in ahead of the pixels, so that equal bytes in another shape, say 320x200 and
    // 640x100, give different digests.
    uint64_t digest = digestNumber(digestNumber(digestStart, view.width), view.height);
    digest = digestBytes(digest, view.pixels, size_t(view.width) * size_t(view.height));
    digest = digestBytes(digest, view.dac, 768);
    // A view without attribute registers has a null pointer here, and its digest ends with the
    // colour registers.
    return view.attribute ? digestBytes(digest, view.attribute, 16) : digest;
}

}  // namespace

Checkpoint takeCheckpoint(Game& game, CheckpointKind kind) {
    Checkpoint checkpoint;
    checkpoint.kind = kind;
    checkpoint.round = game.state.roundNumber;
    checkpoint.progress = game.state.progress;
    checkpoint.energy = game.state.energy;
    checkpoint.stateDigest = stateDigest(game);
    checkpoint.screenDigest = screenDigest(game.pc);
    return checkpoint;
}

void noteCheckpoint(Game& game, CheckpointKind kind) {
    game.pc.host.checkpoint(takeCheckpoint(game, kind));
}
