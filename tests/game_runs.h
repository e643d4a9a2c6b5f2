// game_runs.h -- the game's data files in a scratch folder, and the per-frame trace read back
#pragma once

#include <array>
#include <string>
#include <vector>

// The nine files the game reads, as the build makes them next to the program.
extern const std::array<const char*, 9> dataFileNames;

// Copies the nine data files from the build folder into `folder`.
void copyDataFiles(const std::string& folder);

// One frame of a --trace file.
struct TraceRow {
    int round = 0;
    int frame = 0;
    double clock = 0;  // the round's clock: past midnight it counts on beyond 86400
    std::string key;   // character codes: "32" for Space, "27" for Escape, "" for none
    int heading = 0;
    float shipX = 0, shipY = 0, speed = 0, timeStep = 0;
    int energy = 0, progress = 0;
    float timeScale = 0;
    int frameRate = 0;
    int secondsCounted = 0;
};

// The rows of a trace file, its header skipped; a row that does not parse ends the list.
std::vector<TraceRow> readTrace(const std::string& path);
// What is wrong with a trace as a record of sound flight, one line each: a frame rate or a
// time step that is not above 0, a heading off the nine, and a ship that moves back (shipY
// rising from one frame to the next of a round).
std::vector<std::string> traceFaults(const std::vector<TraceRow>& trace);
// Whether the last frame ends the game: Escape read or the energy used up.
bool endsTheGame(const TraceRow& row);
