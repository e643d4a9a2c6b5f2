// picture_fit_test.cpp -- the picture's frame in the window and the steps of its scaling
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "hosts/common/picture_fit.h"

namespace {

// Puts window and screen sizes through fitPicture and checks the frame it places in the window,
// the size of the in-between enlargement and whether the last scaling is smooth. A table of
// FitCase rows, built with request and limited, becomes one named test a row, with exact numbers.
// A separate sweep over many window sizes then checks the rules behind those numbers instead of
// fixed results. In both, a step size of 0 means that the picture goes to its frame without an
// enlargement in between.
struct FitCase {
    const char* name;
    PictureRequest request;
    PictureRect frame;
    int stepWidth, stepHeight;
    bool smooth;
};

// Sets no texture limit, so the request keeps whatever PictureRequest starts with; only limited
// changes it.
PictureRequest request(int outputWidth, int outputHeight, int screenWidth, int screenHeight,
                       Scaling scaling, bool integerOnly = false) {
    PictureRequest made;
    made.outputWidth = outputWidth;
    made.outputHeight = outputHeight;
    made.screenWidth = screenWidth;
    made.screenHeight = screenHeight;
    made.scaling = scaling;
    made.integerOnly = integerOnly;
    return made;
}

// Takes the request by value and returns the changed copy, so it can wrap a call of request inside
// a table row.
PictureRequest limited(PictureRequest made, int maxWidth, int maxHeight) {
    made.maxTextureWidth = maxWidth;
    made.maxTextureHeight = maxHeight;
    return made;
}

constexpr Scaling sharp = Scaling::Sharp, nearest = Scaling::Nearest, linear = Scaling::Linear;
// Names the last argument of request, so that a row reads as integer scaling and not as a bare
// true.
constexpr bool integer = true;

// How the numbers come about, for 320x200 in 1000x600: the height limits a 4:3 frame to 800x600,
// centred at x = (1000 - 800) / 2 = 100. Sharp steps round 800 / 320 = 2.5 up to 3 and keep 600 /
// 200 = 3, giving 960x600. With integer scaling, three times 320x240 is 720 high and too tall, so
// twice, 640x480, is the frame. Under a texture limit of 640 the steps are the largest multiples
// within it, 2 x 320 = 640 and 3 x 200 = 600.
const FitCase fitCases[] = {
    // The default window: 3x across and 3.6x down, by way of 960x800.
    {"low_res_default_window",
     request(960, 720, 320, 200, sharp),
     {0, 0, 960, 720},
     960,
     800,
     true},
    {"high_res_default_window",
     request(960, 720, 640, 480, sharp),
     {0, 0, 960, 720},
     1280,
     960,
     true},
    // A whole multiple needs no smooth step.
    {"high_res_twice", request(1280, 960, 640, 480, sharp), {0, 0, 1280, 960}, 0, 0, false},
    {"wide_window_sharp", request(1000, 600, 320, 200, sharp), {100, 0, 800, 600}, 960, 600, true},
    {"wide_window_nearest", request(1000, 600, 320, 200, nearest), {100, 0, 800, 600}, 0, 0, false},
    {"wide_window_linear", request(1000, 600, 320, 200, linear), {100, 0, 800, 600}, 0, 0, true},
    {"tall_window", request(800, 1000, 320, 200, sharp), {0, 200, 800, 600}, 960, 600, true},
    // Whole multiples of 320x240 and 640x480, centred in black.
    {"low_res_integer",
     request(1000, 600, 320, 200, sharp, integer),
     {180, 60, 640, 480},
     640,
     600,
     true},
    {"low_res_integer_nearest",
     request(1000, 600, 320, 200, nearest, integer),
     {180, 60, 640, 480},
     0,
     0,
     false},
    {"low_res_integer_linear",
     request(1000, 600, 320, 200, linear, integer),
     {180, 60, 640, 480},
     0,
     0,
     true},
    {"high_res_integer",
     request(1000, 600, 640, 480, sharp, integer),
     {180, 60, 640, 480},
     0,
     0,
     false},
    {"integer_in_default_window",
     request(960, 720, 320, 200, sharp, integer),
     {0, 0, 960, 720},
     960,
     800,
     true},
    {"integer_high_res_in_default_window",
     request(960, 720, 640, 480, nearest, integer),
     {160, 120, 640, 480},
     0,
     0,
     false},
    // Five times across is six times down: every 320x200 pixel a 5x6 block.
    {"integer_five_times",
     request(1600, 1200, 320, 200, sharp, integer),
     {0, 0, 1600, 1200},
     0,
     0,
     false},
    {"integer_full_hd",
     request(1920, 1080, 320, 200, sharp, integer),
     {320, 60, 1280, 960},
     1280,
     1000,
     true},
    // Smaller than one multiple: as large as fits.
    {"integer_too_small",
     request(300, 200, 320, 200, sharp, integer),
     {16, 0, 267, 200},
     0,
     0,
     true},
    // No larger than the screen: no enlargement, only the smooth step.
    {"smaller_than_screen", request(280, 210, 320, 200, sharp), {0, 0, 280, 210}, 320, 400, true},
    {"much_smaller_than_screen", request(200, 150, 320, 200, sharp), {0, 0, 200, 150}, 0, 0, true},
    {"minimised", request(0, 0, 320, 200, sharp), {0, 0, 0, 0}, 0, 0, true},
    // The renderer's texture limit caps the enlargement.
    {"texture_limit",
     limited(request(960, 720, 320, 200, sharp), 640, 640),
     {0, 0, 960, 720},
     640,
     600,
     true},
    {"texture_limit_below_screen",
     limited(request(960, 720, 640, 480, sharp), 512, 512),
     {0, 0, 960, 720},
     0,
     0,
     true},
};

// Has no set-up of its own; it only carries the row that GetParam returns.
class PictureFitCase : public testing::TestWithParam<FitCase> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of FitCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const FitCase& fitCase, std::ostream* out) {
    *out << fitCase.name;
}

// Uses EXPECT throughout, so one run shows which of the frame, the steps and the smoothing are off
// together.
TEST_P(PictureFitCase, FrameAndSteps) {
    const FitCase& expected = GetParam();
    const PictureFit fit = fitPicture(expected.request);
    EXPECT_EQ(fit.frame, expected.frame)
        << fit.frame.x << "," << fit.frame.y << " " << fit.frame.width << "x" << fit.frame.height;
    EXPECT_EQ(fit.stepWidth, expected.stepWidth);
    EXPECT_EQ(fit.stepHeight, expected.stepHeight);
    EXPECT_EQ(fit.smooth, expected.smooth);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureFitCase, testing::ValuesIn(fitCases),
                         [](const testing::TestParamInfo<FitCase>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique in the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Over a spread of window sizes: the frame is 4:3, centred, inside the window and as large as
// the rule allows; sharp steps are whole multiples of the screen at or above the frame.
TEST(PictureFit, EveryWindowKeepsTheShape) {
    struct Screen {
        int width, height;
    };
    for (const Screen screen : {Screen{320, 200}, Screen{640, 480}}) {
        // The strides give 68 widths and 66 heights for each screen, with and without integer
        // scaling. ASSERT ends the test at the first bad size, and the trace below names that
        // size.
        for (int width = 100; width <= 2600; width += 37) {
            for (int height = 100; height <= 2000; height += 29) {
                for (const bool integerOnly : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << screen.width << "x" << screen.height << " in " << width << "x"
                                 << height << (integerOnly ? " integer" : ""));
                    const PictureRequest asked =
                        request(width, height, screen.width, screen.height, sharp, integerOnly);
                    const PictureFit fit = fitPicture(asked);
                    const PictureRect& frame = fit.frame;
                    ASSERT_GE(frame.x, 0);
                    ASSERT_GE(frame.y, 0);
                    ASSERT_LE(frame.x + frame.width, width);
                    ASSERT_LE(frame.y + frame.height, height);
                    ASSERT_EQ(frame.x, (width - frame.width) / 2);
                    ASSERT_EQ(frame.y, (height - frame.height) / 2);
                    // Both sides are whole pixels, so 4:3 can be off by a fraction: a height of
                    // 200 calls for a width of 266.67 and gets 267.
                    ASSERT_NEAR(frame.width, frame.height * 4.0 / 3.0, 1.0);
                    // Whole division gives 0 when the frame is narrower than the screen. Integer
                    // scaling has then fallen back to the largest frame that fits, and the other
                    // branch checks it.
                    const int multiple = frame.width / screen.width;
                    if (integerOnly && multiple >= 1) {
                        ASSERT_EQ(frame.width, multiple * screen.width);
                        // Compared in whole numbers, so the shape must be exact here: for 320x240,
                        // 240 * 4 and 320 * 3 are both 960.
                        ASSERT_EQ(frame.height * 4, frame.width * 3);
                        const int next = multiple + 1;
                        // The next multiple must be too wide or too tall. In 1000x600 with a
                        // 640x480 frame, three times 320 is 960 and still fits across, but its
                        // height of 720 does not.
                        ASSERT_TRUE(next * screen.width > width ||
                                    next * screen.width * 3 / 4 > height);
                    } else {
                        // The largest 4:3 frame touches the window's edges in at least one
                        // direction.
                        ASSERT_TRUE(frame.width == width || frame.height == height);
                    }
                    if (fit.stepWidth > 0) {
                        ASSERT_EQ(fit.stepWidth % screen.width, 0);
                        ASSERT_EQ(fit.stepHeight % screen.height, 0);
                        ASSERT_GE(fit.stepWidth, frame.width);
                        ASSERT_GE(fit.stepHeight, frame.height);
                        // One multiple less would fall below the frame, so the step is the
                        // smallest that covers it: for a width of 800, 960 is right because 960 -
                        // 320 = 640 is too little.
                        ASSERT_LT(fit.stepWidth - screen.width, frame.width);
                        ASSERT_LT(fit.stepHeight - screen.height, frame.height);
                    }
                }
            }
        }
    }
}

}  // namespace
