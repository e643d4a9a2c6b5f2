// frame.h -- one frame of the play screen, composed off screen and shown at the retrace
#pragma once

struct Game;

// Walls, ship, stars, rocks and the two status bars, then the retrace wait and the copy.
void composeFrame(Game& game);
// The drawing of composeFrame alone: the frame buffer holds the new frame afterwards.
void drawFrame(Game& game);
