// play.h -- one run of the game on a given host, the same for every entry point
#pragma once

#include <cstdio>
#include <string>

class Host;
struct Game;
struct Machine;

// What an entry point adds to a run: the trace, where the data files are, and the page's own
// steps, each left null where it has none.
struct PlayHooks {
    std::FILE* trace = nullptr;  // a row per frame of play
    std::string dataFolder;      // where data files missing from the current directory are
    // Told of the machine and of the game while each lives, and of null when it is gone.
    void (*showMachine)(Machine* pc) = nullptr;
    void (*showGame)(Game* game) = nullptr;
    // At the program's end, before the start-up display comes back.
    void (*atEnd)(Machine& pc) = nullptr;
};

// Runs the game on a machine on `host` from its start to its end and returns the exit status.
// A replay whose recording ends before the machine is made ends the run too.
int playGame(Host& host, const PlayHooks& hooks);
