// game_flow.h -- the game from start to end: title, the rounds, the game-over screen
#pragma once

#include <string>
#include <vector>

struct Game;

// The whole game; returns once the game-over screen has been confirmed with Enter.
void runGame(Game& game);
// The data files the game reads: the title picture and the ship sprites.
std::vector<std::string> gameDataFileNames();
// Frame buffer, start values, the random seed from the clock and the star field.
void startGame(Game& game);
// The title picture and the ship sprites; waits for any key and keeps the title's colours.
void showTitle(Game& game);
// One round: set-up, briefing, play. Returns when the frame loop ends.
void playRound(Game& game);
// The round reached and the progress made in it, until Enter.
void showGameOver(Game& game);
