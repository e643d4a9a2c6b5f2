// play.cpp -- a machine on the host, the game on the machine, and the program's end
#include "app/play.h"

#include "game/checkpoint.h"
#include "game/game_flow.h"
#include "game/game_state.h"
#include "game/trace.h"
#include "platform/fatal.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace {

// Shows `shown` through `show` while it lives, when there is a `show`.
template <typename T>
class ShownWhileAlive {
  public:
    ShownWhileAlive(T& shown, void (*show)(T*)) : show_(show) {
        // A null callback means nobody is watching, and both constructor and destructor then do
        // nothing.
        if (show_)
            show_(&shown);
    }
    ~ShownWhileAlive() {
        if (show_)
            show_(nullptr);
    }
    // A copy would announce null a second time, while the original was still alive.
    ShownWhileAlive(const ShownWhileAlive&) = delete;
    ShownWhileAlive& operator=(const ShownWhileAlive&) = delete;

  private:
    void (*show_)(T*);
};

void runGameToItsEnd(Machine& pc, const PlayHooks& hooks) {
    Game game(pc);
    game.trace = hooks.trace;
    // Declared after the game, so it is destroyed first and the null is announced before the game
    // goes.
    const ShownWhileAlive<Game> shown(game, hooks.showGame);
    try {
        writeTraceHeader(game);
        runGame(game);
        endProgram(pc, normalEndStatus);
    } catch (const ProgramEnd&) {
        // The game is declared outside the try, so it is still alive here for its last checkpoint.
        noteCheckpoint(game, CheckpointKind::End);
        if (hooks.atEnd)
            hooks.atEnd(pc);
        // Rethrown so that the exit status it carries goes on to the callers.
        throw;
    }
}

}  // namespace

int playGame(Host& host, const PlayHooks& hooks) {
    try {
        Machine pc(host);
        pc.dataFolder = hooks.dataFolder;
        const ShownWhileAlive<Machine> shown(pc, hooks.showMachine);
        return runProgram(pc, [&] { runGameToItsEnd(pc, hooks); }).value_or(normalEndStatus);
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}
