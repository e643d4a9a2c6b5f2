// page_icons_test.cpp -- the installed page's icons as skyward-assets writes them: their sizes,
// the window icon's ship enlarged, and the maskable ship kept inside the safe circle
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tools/ship_icon.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

// The size stays 0 by 0 until a file has been read completely, which is how a failed read shows.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    Rgba at(int x, int y) const {
        // Pixels lie row by row at four bytes each, so (2, 1) in a picture 10 wide starts at byte
        // (10 + 2) * 4 = 48. Nothing checks the range; callers keep x and y inside the picture.
        const size_t offset = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba[offset], rgba[offset + 1], rgba[offset + 2], rgba[offset + 3]};
    }
};

// Reads in libpng's two steps, header first and pixels second. A failure in either returns a
// picture of zero width, which the callers' size checks then report.
Picture readPng(const std::string& path) {
    png_image image{};
    // libpng refuses the structure unless its version is set before the first call.
    image.version = PNG_IMAGE_VERSION;
    Picture result;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return result;
    // The format has to be chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on
    // it. It also makes libpng convert whatever the file holds to RGBA.
    image.format = PNG_FORMAT_RGBA;
    result.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use tightly packed rows, which is the layout that at()
    // expects.
    if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr))
        return result;
    result.width = int(image.width);
    result.height = int(image.height);
    return result;
}

// The page's icons, freshly written by the asset tool into the test's own folder.
std::string writtenPageIcons() {
    const std::string folder = testFolder("icons");
    // The quotes keep a path with spaces together as one word for the shell.
    const std::string command = "'" SKYWARD_ASSET_TOOL "' --page-icons '" + folder + "'";
    // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded
    // here and the test goes on.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder;
}

// The reference picture comes from the data folder, not from the tool's output.
Picture windowIcon() {
    return readPng(std::string(SKYWARD_DATA_DIR) + "/skyward.png");
}

// Full alpha is added so that the ground can be compared with whole RGBA pixels.
constexpr Rgba ground = {solidIconGround[0], solidIconGround[1], solidIconGround[2], 255};

struct SolidIcon {
    const char* name;
    int size;
};

const std::vector<SolidIcon>& solidIcons() {
    static const std::vector<SolidIcon> icons = {{"icon-maskable-192.png", 192},
                                                 {"icon-maskable-512.png", 512},
                                                 {"apple-touch-icon.png", 180}};
    return icons;
}

// Coordinates are pixel edges, not pixel middles: the centre of a 180 icon is 90, the line between
// pixels 89 and 90.
double distanceFromCentre(double x, double y, int size) {
    return std::hypot(x - size / 2.0, y - size / 2.0);
}

// How far from the centre the farthest corner of a pixel other than the ground lies.
double shipReach(const Picture& icon) {
    // Stays 0 for a picture that is all ground, which then fails the lower bound in the safe
    // circle test.
    double reach = 0;
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            if (icon.at(x, y) == ground)
                continue;
            // Pixel (x, y) covers x to x + 1 and y to y + 1. For pixel (120, 90) of a 180 icon the
            // farthest corner is (121, 91), about 31.02 from the centre.
            for (const auto [cornerX, cornerY] : {std::array{x, y}, std::array{x + 1, y},
                                                  std::array{x, y + 1}, std::array{x + 1, y + 1}})
                reach = std::max(reach, distanceFromCentre(cornerX, cornerY, icon.width));
        }
    }
    return reach;
}

std::set<Rgba> coloursOf(const Picture& picture) {
    std::set<Rgba> colours;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            colours.insert(picture.at(x, y));
    }
    return colours;
}

TEST(PageIcons, AreTheSizesTheirNamesAndTheManifestGive) {
    const std::string folder = writtenPageIcons();
    for (const int size : pageIconSizes) {
        for (const std::string kind : {"icon-", "icon-maskable-"}) {
            const Picture icon = readPng(folder + "/" + kind + std::to_string(size) + ".png");
            EXPECT_EQ(icon.width, size) << kind << size;
            EXPECT_EQ(icon.height, size) << kind << size;
        }
    }
    const Picture touch = readPng(folder + "/apple-touch-icon.png");
    EXPECT_EQ(touch.width, 180);
    EXPECT_EQ(touch.height, 180);
}

TEST(PageIcons, AnyPurposeIconsAreTheWindowIconEnlarged) {
    const std::string folder = writtenPageIcons();
    const Picture small = windowIcon();
    // Stops here if the window icon could not be read, before any of its pixels are looked up.
    ASSERT_EQ(small.width, shipIconSize);
    for (const int size : pageIconSizes) {
        const Picture icon = readPng(folder + "/icon-" + std::to_string(size) + ".png");
        ASSERT_EQ(icon.width, size);
        // With a remainder, x / scale could reach shipIconSize and read past the small picture.
        ASSERT_EQ(size % shipIconSize, 0) << "the window icon's blocks scale whole";
        // Each window icon pixel must become a square block of equal pixels: at a scale of 6,
        // columns 12 to 17 all compare with column 2.
        const int scale = size / shipIconSize;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(icon.at(x, y), small.at(x / scale, y / scale))
                    << size << " at " << x << "," << y;
        }
    }
}

TEST(PageIcons, SolidIconsAreOpaqueWithTheShipInsideTheSafeCircle) {
    const std::string folder = writtenPageIcons();
    for (const SolidIcon& solid : solidIcons()) {
        const Picture icon = readPng(folder + "/" + solid.name);
        ASSERT_EQ(icon.width, solid.size) << solid.name;
        // maskableSafeDiameter is a fraction of the icon's width, so half of that product is the
        // radius in pixels.
        const double safeRadius = solid.size * maskableSafeDiameter / 2;
        for (int y = 0; y < icon.height; ++y) {
            for (int x = 0; x < icon.width; ++x)
                ASSERT_EQ(icon.at(x, y)[3], 255) << solid.name << " at " << x << "," << y;
        }
        const double reach = shipReach(icon);
        EXPECT_LE(reach, safeRadius) << solid.name;
        // Whole blocks leave some of the circle unused, but not most of it.
        EXPECT_GE(reach, safeRadius * 0.75) << solid.name;
    }
}

TEST(PageIcons, SolidIconsShowTheWindowIconsShipOnTheGround) {
    const std::string folder = writtenPageIcons();
    std::set<Rgba> shipColours = coloursOf(windowIcon());
    // Transparent pixels of the window icon appear as ground in the solid icons, so that one
    // colour is swapped for the other. The sets must then match exactly: a lost ship colour fails,
    // and so does a blended one from smooth scaling.
    shipColours.erase({0, 0, 0, 0});
    shipColours.insert(ground);
    for (const SolidIcon& solid : solidIcons())
        EXPECT_EQ(coloursOf(readPng(folder + "/" + solid.name)), shipColours) << solid.name;
}

TEST(PageIcons, SolidIconsCentreTheShip) {
    const std::string folder = writtenPageIcons();
    for (const SolidIcon& solid : solidIcons()) {
        const Picture icon = readPng(folder + "/" + solid.name);
        // The box starts inside out, so a picture with no ship leaves left at the width and right
        // at 0, and the check after the loops catches it.
        int left = icon.width, right = 0, top = icon.height, bottom = 0;
        for (int y = 0; y < icon.height; ++y) {
            for (int x = 0; x < icon.width; ++x) {
                if (icon.at(x, y) == ground)
                    continue;
                left = std::min(left, x);
                // Right and bottom lie one past the last ship pixel, so width - right is the
                // number of free columns. A ship from 41 to 140 in a 180 icon has margins of 41
                // and 40, which passes.
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
        ASSERT_LT(left, right) << solid.name << " shows no ship";
        // Whole blocks may leave one pixel more on one side than on the other.
        EXPECT_LE(std::abs(left - (icon.width - right)), 1) << solid.name;
        EXPECT_LE(std::abs(top - (icon.height - bottom)), 1) << solid.name;
    }
}

}  // namespace
