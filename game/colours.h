// colours.h -- the palette indexes with a fixed role on the play screen
//
// The game draws with these; the asset tool gives them their colours in the title picture's
// palette and keeps them out of its other drawing. Every other index comes from the picture.
#pragma once

#include <cstdint>

constexpr int16_t backgroundColour = 0;
constexpr int16_t energyFillColour = 4;
// The ship's flame, two shades that the rock probes do not count as ship.
constexpr int16_t flameOuterColour = 27, flameInnerColour = 214;
// The rocks, dark to light from their top pixel; the darkest is also the progress mark.
constexpr int16_t lowestRockColour = 30, highestRockColour = 35;
constexpr int16_t progressMarkColour = lowestRockColour;
constexpr int16_t wallColour = 131;
// Set to white at the start of every round: the stars, the bars' frames.
constexpr int16_t whiteColour = 216;
constexpr int16_t starColour = whiteColour, barFrameColour = whiteColour;
