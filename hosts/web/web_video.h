// web_video.h -- the picture in the page: a canvas of the screen's own size, fitted at 4:3
//
// The program draws on #screen at the screen's resolution; the page shows it on #picture,
// the largest 4:3 frame that fits #stage, scaled sharply as in the window (fitPicture): the
// page enlarges the screen onto #picture by nearest neighbour, the browser scales that
// smoothly to the frame. #screen itself is never shown, which spares the page compositing
// it; taps land on #picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host.h"

struct WebVideo {
    // The last two pictures as canvas bytes (red first): the page shows a frame at the refresh
    // it is due by, so the one before the newest may still be waiting for its refresh.
    std::array<std::vector<uint32_t>, 2> buffers;
    int next = 0;  // the buffer the next picture goes to
    int width = 0;
    int height = 0;
    double aspect = 4.0 / 3.0;
};

// Draws `screen` on the canvas, resizing it and its fit for a new mode.
void paintWebScreen(WebVideo& video, const ScreenView& screen);
// Fits the picture to #stage again; the page calls it (skywardFitPicture) whenever #stage
// changes size: a resized window, a phone turned, the controls changing.
void fitWebCanvas(const WebVideo& video);
// Downloads `screen` at its own resolution as skyward-NNNN.png, NNNN counting up per browser.
void downloadWebScreenshot(const ScreenView& screen);
// Enters or leaves fullscreen; call it from the handler of a key or a click.
void toggleWebFullscreen();
