// web_video.cpp -- the screen through the colour registers onto a 2D canvas
#include "hosts/web/web_video.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <numeric>

#include "hosts/common/picture_fit.h"
#include "hosts/common/screen_image.h"
#include "hosts/web/web_bridge.h"

namespace {

// The screen as the canvas's red, green, blue and alpha bytes, in one look-up a pixel: the
// colour of each index is that of a row of the 256 indexes rendered through the screen's
// own registers.
void renderCanvasPixels(const ScreenView& screen, std::vector<uint32_t>& pixels) {
    std::array<uint8_t, 256> indexes;
    std::iota(indexes.begin(), indexes.end(), uint8_t(0));
    ScreenView row = screen;
    row.width = int(indexes.size());
    row.height = 1;
    row.pixels = indexes.data();
    std::array<uint32_t, 256> colours;
    renderScreenPixels(row, colours.data(), int(sizeof colours));
    for (uint32_t& colour : colours)
        colour = (colour & 0xFF00FF00) | (colour >> 16 & 0xFF) | (colour & 0xFF) << 16;
    const size_t count = size_t(screen.width) * size_t(screen.height);
    pixels.resize(count);
    for (size_t at = 0; at < count; ++at)
        pixels[at] = colours[screen.pixels[at]];
}

// The size the screen is enlarged to by nearest neighbour, which the browser then scales
// smoothly to the frame: sharp scaling's step; the frame itself when it is a whole multiple;
// the screen's own size when the frame is no larger.
int enlargedSize(int step, int frame, int screen, bool smooth) {
    if (step > 0)
        return step;
    return smooth ? screen : frame;
}

}  // namespace

// The bodies are JavaScript.
// clang-format off

// At each display refresh the canvas shows the newest finished frame that was due by the
// refresh's own time (its requestAnimationFrame timestamp), as a display tied to the game's
// clock would: which refresh a frame lands on then depends on the two clocks alone, not on
// how late a timer or the refresh's callback ran, and 70 frames on 60 refreshes come two at a
// time at even gaps. A frame is due at the time its sleep was for, or when it was made if no
// sleep ended for it. The canvas reads the program's own pixels in place, from the two
// buffers the frames alternate between, so that a frame made early keeps its pixels until its
// refresh. While frames wait, every refresh first ends a sleep that is due by it (the frame it
// waited for is then made in time, whatever a timer's lateness); a refresh with none waiting
// ends the loop until the next frame. presentCount counts the frames the program finished,
// shownCount those put on the canvas; shownFrame is the count of the one on it and the
// refresh that put it there; newest is the newest finished frame.
EM_JS(void, drawCanvas, (const uint32_t* pixels, int width, int height, bool resized), {
    const clock = Module.skywardClock;
    const screen = Module.skywardScreen = Module.skywardScreen ||
                                          {waiting : [], looping : false, context : null,
                                           images : new Map()};
    const due = clock.frameDue();
    // Each buffer's view, made again when the program's memory grows (which moves it) or
    // the buffer changes size; forgotten at a change of size, which makes the buffers again.
    if (resized)
        screen.images.clear();
    const imageOf = function() {
        let image = screen.images.get(pixels);
        if (!image || image.data.buffer !== HEAPU8.buffer || image.width != width ||
            image.height != height) {
            const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
            image = new ImageData(bytes, width, height);
            screen.images.set(pixels, image);
        }
        return image;
    };
    screen.newest = {pixels : pixels, image : imageOf(), remake : imageOf, due : due,
                     count : (Module.presentCount || 0) + 1};
    // The frame before this one in its buffer is gone, and so, after a change of size, are
    // both buffers' (they are made again).
    screen.waiting = screen.waiting.filter(function(frame) {
        return !resized && frame.pixels != pixels;
    });
    screen.waiting.push(screen.newest);
    Module.presentCount = screen.newest.count;
    if (screen.looping)
        return;
    screen.looping = true;
    const show = function(time) {
        clock.runDue(time);
        const dueBy = clock.at(time);
        const waiting = screen.waiting;
        let newest = waiting.length - 1;
        while (newest >= 0 && waiting[newest].due > dueBy)
            --newest;
        if (waiting.length == 0) {
            screen.looping = false;
            return;
        }
        requestAnimationFrame(show);
        if (newest < 0)
            return;
        const frame = waiting[newest];
        screen.waiting = waiting.slice(newest + 1);
        // The program's memory may have grown since, which moves its buffer.
        if (frame.image.data.buffer !== HEAPU8.buffer)
            frame.image = frame.remake();
        const canvas = Module.canvas;
        if (canvas.width != frame.image.width || canvas.height != frame.image.height) {
            canvas.width = frame.image.width;
            canvas.height = frame.image.height;
        }
        screen.context = screen.context || canvas.getContext('2d', {alpha : false});
        screen.context.putImageData(frame.image, 0, 0);
        Module.shownFrame = {count : frame.count, time : time};
        Module.shownCount = (Module.shownCount || 0) + 1;
        Module.firstPresentAt = Module.firstPresentAt || performance.now();
    };
    requestAnimationFrame(show);
});

EM_JS(void, downloadPng, (const uint32_t* pixels, int width, int height), {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const bytes = new Uint8ClampedArray(HEAPU8.slice(pixels, pixels + width * height * 4));
    canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
    let number = 1;
    try {
        number = Number(localStorage.getItem('skyward.screenshot') || 0) % 9999 + 1;
        localStorage.setItem('skyward.screenshot', String(number));
    } catch (error) {
    }
    const name = 'skyward-' + String(number).padStart(4, '0') + '.png';
    canvas.toBlob(function(blob) {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(blob);
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function() { URL.revokeObjectURL(link.href); }, 1000);
    }, 'image/png');
});

EM_JS(void, jsToggleFullscreen, (), {
    const page = document.documentElement;
    if (document.fullscreenElement)
        document.exitFullscreen();
    else if (page.requestFullscreen)
        page.requestFullscreen().catch(function() {});
});

// clang-format on

void paintWebScreen(WebVideo& video, const ScreenView& screen) {
    const bool resized = screen.width != video.width || screen.height != video.height;
    video.width = screen.width;
    video.height = screen.height;
    video.aspect = screen.aspect;
    std::vector<uint32_t>& pixels = video.buffers[video.next];
    video.next ^= 1;
    renderCanvasPixels(screen, pixels);
    drawCanvas(pixels.data(), video.width, video.height, resized);
    if (resized)
        fitWebCanvas(video);
}

void fitWebCanvas(const WebVideo& video) {
    if (video.width == 0)
        return;
    double stageWidth = 0, stageHeight = 0;
    if (emscripten_get_element_css_size("#stage", &stageWidth, &stageHeight) !=
        EMSCRIPTEN_RESULT_SUCCESS)
        return;
    // Whole multiples are counted in device pixels, where sharpness is decided.
    const double ratio = emscripten_get_device_pixel_ratio();
    PictureRequest request;
    request.outputWidth = int(stageWidth * ratio);
    request.outputHeight = int(stageHeight * ratio);
    request.screenWidth = video.width;
    request.screenHeight = video.height;
    request.aspect = video.aspect;
    request.scaling = Scaling::Sharp;
    const PictureFit fit = fitPicture(request);
    const PictureRect& frame = fit.frame;
    jsPlacePicture(&video, frame.x, frame.y, frame.width, frame.height,
                   enlargedSize(fit.stepWidth, frame.width, video.width, fit.smooth),
                   enlargedSize(fit.stepHeight, frame.height, video.height, fit.smooth), ratio);
}

// The page fits the picture again through this when #stage changes size while the window
// keeps its own (a line under the picture, the controls changing).
extern "C" EMSCRIPTEN_KEEPALIVE void skywardFitPicture(const WebVideo* video) {
    fitWebCanvas(*video);
}

void downloadWebScreenshot(const ScreenView& screen) {
    std::vector<uint32_t> pixels;
    renderCanvasPixels(screen, pixels);
    downloadPng(pixels.data(), screen.width, screen.height);
}

void toggleWebFullscreen() {
    jsToggleFullscreen();
}
