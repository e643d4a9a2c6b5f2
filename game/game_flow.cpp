// game_flow.cpp -- start, title, the loop of rounds and the game-over screen
#include "game/game_flow.h"

#include <new>

#include "game/flight.h"
#include "game/game_state.h"
#include "game/round_setup.h"
#include "loaders/gif_loader.h"
#include "loaders/ship_sprites.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/key_reads.h"
#include "platform/machine.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "platform/text.h"

namespace {

// Takes the game from its start through the title and the rounds to the game-over screen. The
// record is reset once, in startGame, and carries over from round to round, so gravity, distance
// and time scale keep building up. Sprites and colours taken at the title serve every later round.
constexpr float starColumns = 320, starRows = 199, starSpeeds = 3;
// The game-over text: the round on this row, the progress on the next.
constexpr int16_t gameOverRow = 15, gameOverColumn = 32;
constexpr char titlePictureFile[] = "title.gif";

bool roundWon(const GameState& state) {
    // Only the distance counts. If the energy runs out or Escape is read in the frame that reaches
    // it, the round is still won.
    return double(state.distance) >= double(state.shipY);
}

}  // namespace

void runGame(Game& game) {
    startGame(game);
    showTitle(game);
    do {
        playRound(game);
    } while (roundWon(game.state));
    showGameOver(game);
}

std::vector<std::string> gameDataFileNames() {
    std::vector<std::string> names{titlePictureFile};
    for (const std::string_view sprite : shipSpriteFileNames())
        names.emplace_back(sprite);
    return names;
}

void startGame(Game& game) {
    Machine& pc = game.pc;
    // The nothrow form gives null instead of throwing, so that a lack of memory ends in
    // fatalError's message.
    game.frameBuffer.reset(new (std::nothrow) FrameBuffer);
    if (!game.frameBuffer)
        fatalError(pc, "Out of memory");
    game.state = GameState{};
    // Seeding comes before the stars, since they and the rocks of each round draw from this one
    // generator.
    seedRandom(pc, double(clockSeconds(pc)));
    for (Star& star : game.stars) {
        // Separate declarations fix the order of the three draws. With 0.5 for each, the star gets
        // column 160, row 99 and speed 2.
        const double r1 = nextRandom(pc), r2 = nextRandom(pc), r3 = nextRandom(pc);
        star.x = float(floorOf(r1 * starColumns));
        star.y = float(floorOf(r2 * starRows));
        star.speed = float(floorOf(r3 * starSpeeds) + 1);
    }
}

void showTitle(Game& game) {
    Machine& pc = game.pc;
    clearScreen(pc);
    setDisplayMode(pc, Mode320x200x256);
    std::string titleFile = titlePictureFile;
    loadGifPicture(pc, titleFile);
    captureTitleSprite(pc, game.sprites);
    loadShipSprites(pc, game.sprites);
    waitKeyPress(pc);
    // Kept now because the next round's set-up changes the display mode; enterPlay puts these
    // colours back.
    getPalette(pc, game.titlePalette);
}

void playRound(Game& game) {
    setUpRound(game);
    showBriefing(game);
    // Comes after the briefing, so that the wait for Enter does not count as round time.
    enterPlay(game);
    runFrames(game);
}

void showGameOver(Game& game) {
    Machine& pc = game.pc;
    setDisplayMode(pc, Mode640x480x16);
    clearScreen(pc);
    setTextCursor(pc, gameOverRow, gameOverColumn);
    printText(pc, "GAME OVER - LVL");
    printInteger(pc, game.state.roundNumber);
    newLine(pc);
    setTextCursor(pc, gameOverRow + 1, gameOverColumn);
    printText(pc, "       ");
    // Trimmed so that the percent sign follows the number without a gap.
    printText(pc, trimTrailingBlanks(integerToText(game.state.progress)));
    printText(pc, "%");
    newLine(pc);
    waitForKey(pc, enterKey);
}
