// frame_stats.cpp -- counting presents and the time between them
#include "hosts/sdl/frame_stats.h"

#include <cstdio>

void countPresent(FrameStats& stats, double now, int width, int height) {
    const double gap = now - stats.lastPresent;
    const bool sameMode = width == stats.lastWidth && height == stats.lastHeight;
    // Presents at 1.00, 1.02 and 1.50 s in one mode count one frame over 0.02 s, as the last gap
    // is 0.48 s.
    if (stats.anyPresent && sameMode && gap <= framePauseSeconds) {
        ++stats.frames;
        stats.seconds += gap;
    }
    // Updated even when the present is not counted, so that it starts the next stretch.
    stats.anyPresent = true;
    stats.lastPresent = now;
    stats.lastWidth = width;
    stats.lastHeight = height;
}

std::string frameStatsLine(const FrameStats& stats) {
    // Avoids dividing by zero.
    const double rate = stats.seconds > 0 ? stats.frames / stats.seconds : 0;
    char line[96];
    std::snprintf(line, sizeof line, "presented %d frames in %.3f s: %.2f per second", stats.frames,
                  stats.seconds, rate);
    return line;
}
