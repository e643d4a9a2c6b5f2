// flight.h -- the frame loop: keys, steering ticks, motion, frame rate and time scale
#pragma once

#include <cstdint>

struct Game;

struct HeadingDirection {
    double cosine = 0;
    double sine = 0;
};

// Of a heading the steering allows: 30 to 150 degrees in steps of 15.
HeadingDirection headingDirection(int16_t heading);

// Runs frames until Escape, the round's distance or the energy running out.
void runFrames(Game& game);
// The clock as the round sees it: a reading below the round's start is taken a day later,
// so a round goes on smoothly through midnight.
double roundClock(Game& game);
