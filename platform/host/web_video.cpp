// web_video.cpp -- the screen through the colour registers onto a 2D canvas
#include "platform/host/web_video.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/host/picture_fit.h"
#include "platform/host/screen_image.h"

namespace {

// 0xFFRRGGBB words as the canvas's red, green, blue, alpha bytes.
void renderCanvasPixels(const ScreenView& screen, std::vector<uint32_t>& pixels) {
    pixels.resize(size_t(screen.width) * size_t(screen.height));
    renderScreenPixels(screen, pixels.data(), screen.width * int(sizeof(uint32_t)));
    // On a little-endian machine a word's blue byte comes first in memory, so red and blue trade
    // places: 0xFFAA5500 becomes 0xFF0055AA, stored as the bytes AA 55 00 FF.
    for (uint32_t& pixel : pixels)
        pixel = (pixel & 0xFF00FF00) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16;
}

}  // namespace

// The bodies are JavaScript.
// clang-format off

EM_JS(void, drawCanvas, (const uint32_t* pixels, int width, int height), {
    const canvas = Module.canvas;
    if (canvas.width != width || canvas.height != height) {
        // Assigning a canvas's width or height clears it and resets its context even when the
        // value is unchanged, so this is done only for a new size.
        canvas.width = width;
        canvas.height = height;
    }
    const context = canvas.getContext('2d', {alpha : false});
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), 0, 0);
    Module.presentCount = (Module.presentCount || 0) + 1;
    Module.firstPresentAt = Module.firstPresentAt || performance.now();
});

// Draws on a canvas outside the page, so the CSS size of the shown one has no effect. The PNG is
// encoded after this returns, from that canvas and not from the caller's pixels, which may be gone
// by then.
EM_JS(void, downloadPng, (const uint32_t* pixels, int width, int height), {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const bytes = new Uint8ClampedArray(HEAPU8.slice(pixels, pixels + width * height * 4));
    canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
    let number = 1;
    try {
        // Nothing stored counts as 0 and gives 1, 41 gives 42, and 9999 wraps to 1, which keeps
        // the name at four digits. Storage that the browser refuses throws, and the download goes
        // on regardless.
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
        // The browser may still read the blob after the click returns, so its URL is released a
        // second later.
        setTimeout(function() { URL.revokeObjectURL(link.href); }, 1000);
    }, 'image/png');
});

// Browsers grant fullscreen only in answer to a user's action; a refusal arrives as a rejected
// promise, which is swallowed and leaves the page as it was.
EM_JS(void, jsToggleFullscreen, (), {
    const page = document.documentElement;
    if (document.fullscreenElement)
        document.exitFullscreen();
    else if (page.requestFullscreen)
        page.requestFullscreen().catch(function() {});
});

// clang-format on

void paintWebScreen(WebVideo& video, const ScreenView& screen) {
    // Compared before the new size is stored. The first paint counts as resized too, since the
    // stored size starts at 0.
    const bool resized = screen.width != video.width || screen.height != video.height;
    video.width = screen.width;
    video.height = screen.height;
    video.aspect = screen.aspect;
    renderCanvasPixels(screen, video.pixels);
    drawCanvas(video.pixels.data(), video.width, video.height);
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
    request.scaling = Scaling::Nearest;
    request.integerOnly = true;
    const PictureFit fit = fitPicture(request);
    // The fit is in device pixels but CSS has its own unit: at a ratio of 2, a frame 1280 device
    // pixels wide is set to 640.
    emscripten_set_element_css_size("#screen", fit.frame.width / ratio, fit.frame.height / ratio);
}

void downloadWebScreenshot(const ScreenView& screen) {
    std::vector<uint32_t> pixels;
    renderCanvasPixels(screen, pixels);
    downloadPng(pixels.data(), screen.width, screen.height);
}

void toggleWebFullscreen() {
    jsToggleFullscreen();
}
