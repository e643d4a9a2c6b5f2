// world.h -- the shaft's walls, the rocks and the star field of the play screen
#pragma once

struct Game;

// The visible part of each wall into the frame buffer.
void drawWalls(Game& game);
// Both walls against the ship; a hit costs energy and puts the ship back at shipX 100.
void checkWallHits(Game& game);
// Every star drawn, moved down, and brought back to the top once it leaves the screen.
void updateStars(Game& game);
// Every rock probed against the picture on the screen, drawn, and put back above the ship
// once passed.
void updateRocks(Game& game);
