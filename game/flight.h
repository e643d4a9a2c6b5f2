// flight.h -- the frame loop: keys, steering ticks, motion, frame rate and time scale
#pragma once

struct Game;

// Runs frames until Escape, the round's distance or the energy running out.
void runFrames(Game& game);
// The clock as the round sees it: a reading below the round's start is taken a day later,
// so a round goes on smoothly through midnight.
double roundClock(Game& game);
