// picture_fit.h -- where the screen goes in the window, and how it is scaled to get there
//
// The monitor shows every mode as a 4:3 picture (320x200 pixels are 1.2 times taller than
// wide, 640x480 pixels square), so the picture's frame in the window keeps that shape.
// With whole-number scaling the frame is a whole multiple of the mode's 4:3 frame at one
// screen pixel per column: 320x240, 640x480, 960x720, ... for the 320x200 mode; 640x480,
// 1280x960, ... for the 640x480 mode. Across, every screen pixel is then exactly that many
// window pixels wide; down, a 320x200 row is 1.2 times that, a whole number only when the
// multiple is one of 5 (1600x1200: 5x6 blocks).
#pragma once

#include <cstdint>

enum class Scaling : uint8_t {
    Sharp,    // nearest neighbour to a whole multiple, then a smooth step to the frame
    Nearest,  // nearest neighbour straight to the frame
    Linear,   // linear filtering straight to the frame
};

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureRect&) const = default;
};

struct PictureFit {
    // Where the picture goes in the output; the rest of the output is black.
    PictureRect frame;
    // The first step of sharp scaling: the screen enlarged by whole numbers in each axis
    // with nearest neighbour; 0 x 0 when the screen goes straight to the frame.
    int stepWidth = 0, stepHeight = 0;
    // Whether the last step (to the frame) filters linearly rather than by nearest neighbour.
    bool smooth = false;
};

struct PictureRequest {
    int outputWidth = 0, outputHeight = 0;  // the window's drawable size in real pixels
    int screenWidth = 0, screenHeight = 0;  // the mode's resolution
    double aspect = 4.0 / 3.0;              // the picture's width / height on the monitor
    Scaling scaling = Scaling::Sharp;
    bool integerOnly = false;
    // The largest texture the renderer makes; 0 for no limit.
    int maxTextureWidth = 0, maxTextureHeight = 0;
};

// The frame is the largest rectangle of the picture's shape that fits the output, centred;
// with integerOnly the largest whole multiple of the mode's 4:3 frame that fits (the plain
// fit when not even one does). Sharp scaling first enlarges to the smallest whole multiple
// of the screen at or above the frame in each axis (kept within the texture limits), then
// shrinks that to the frame linearly: every screen pixel becomes an even block, and the only
// blending left is a seam under one output pixel wide where a screen pixel's edge falls
// between output pixels. A frame that is itself a whole multiple of the screen is reached by
// nearest neighbour alone; a frame no larger than the screen by linear filtering alone.
PictureFit fitPicture(const PictureRequest& request);
