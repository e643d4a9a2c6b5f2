// picture_fit.cpp -- the picture's frame in the window and the steps of its scaling
#include "hosts/common/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace {

PictureRect centred(int outputWidth, int outputHeight, int width, int height) {
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

// The largest rectangle of the picture's shape that fits the output, centred.
PictureRect fittedFrame(const PictureRequest& request) {
    int width = request.outputWidth, height = request.outputHeight;
    if (width > height * request.aspect) {
        width = int(std::lround(height * request.aspect));
    } else {
        height = int(std::lround(width / request.aspect));
    }
    return centred(request.outputWidth, request.outputHeight, width, height);
}

// The largest whole multiple of the mode's frame at one screen pixel per column.
PictureRect integerFrame(const PictureRequest& request) {
    const int unitWidth = request.screenWidth;
    const int unitHeight = int(std::lround(unitWidth / request.aspect));
    const int multiple =
        std::min(request.outputWidth / unitWidth, request.outputHeight / unitHeight);
    if (multiple < 1)
        return fittedFrame(request);
    return centred(request.outputWidth, request.outputHeight, multiple * unitWidth,
                   multiple * unitHeight);
}

// The whole-number enlargement at or above `wanted / size`, at least 1, within `limit`
// (0: no limit).
int stepFactor(int wanted, int size, int limit) {
    int factor = std::max(1, (wanted + size - 1) / size);
    if (limit > 0)
        factor = std::max(1, std::min(factor, limit / size));
    return factor;
}

}  // namespace

PictureFit fitPicture(const PictureRequest& request) {
    PictureFit fit;
    fit.frame = request.integerOnly ? integerFrame(request) : fittedFrame(request);
    if (request.scaling == Scaling::Linear) {
        fit.smooth = true;
        return fit;
    }
    if (request.scaling == Scaling::Nearest)
        return fit;
    const int width = request.screenWidth *
                      stepFactor(fit.frame.width, request.screenWidth, request.maxTextureWidth);
    const int height = request.screenHeight *
                       stepFactor(fit.frame.height, request.screenHeight, request.maxTextureHeight);
    if (width == fit.frame.width && height == fit.frame.height)
        return fit;
    fit.smooth = true;
    if (width > request.screenWidth || height > request.screenHeight) {
        fit.stepWidth = width;
        fit.stepHeight = height;
    }
    return fit;
}
