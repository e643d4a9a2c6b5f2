// web_video.h -- the picture in the page: a canvas of the screen's own size, fitted at 4:3
//
// The canvas is #screen inside #stage; the canvas keeps the screen's resolution and CSS
// shows it with sharp pixels at the largest whole multiple of the mode's 4:3 frame that
// fits #stage, or the largest 4:3 fit where not even one does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host.h"

struct WebVideo {
    std::vector<uint32_t> pixels;  // the last picture as canvas bytes (red first)
    int width = 0;
    int height = 0;
    double aspect = 4.0 / 3.0;
};

// Draws `screen` on the canvas, resizing it and its fit for a new mode.
void paintWebScreen(WebVideo& video, const ScreenView& screen);
// Fits the canvas to #stage again (after the page or the phone's rotation changed it).
void fitWebCanvas(const WebVideo& video);
// Downloads `screen` at its own resolution as skyward-NNNN.png, NNNN counting up per browser.
void downloadWebScreenshot(const ScreenView& screen);
// Enters or leaves fullscreen; call it from the handler of a key or a click.
void toggleWebFullscreen();
