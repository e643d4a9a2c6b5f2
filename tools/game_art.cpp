// game_art.cpp -- palette, ship renderer and title composition of the game's data files
#include "tools/game_art.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "platform/fonts.h"

namespace {

// Palette entries of the art beyond the game's fixed roles.
constexpr uint8_t hullRamp = 100;  // 100 to 109, dark to light
// Wings and fins share this ramp with the hull, and darkenRim() knows hull pixels by the range 100
// to 109 alone, so no other part of the ship may use those entries.
constexpr int hullShades = 10;
constexpr uint8_t cockpitRamp = 120;  // 120 to 123
constexpr int cockpitShades = 4;
constexpr uint8_t accentDark = 125, accentLight = 126;
constexpr uint8_t wallLight = 132, wallShadow = 133, wallDeep = 134;
constexpr uint8_t starRamp = 40;  // 40 to 47, faint to bright
constexpr int starShades = 8;
constexpr uint8_t letterRamp = 140;  // 140 to 171, top of the letters to the bottom
// gamePalette() fills this ramp in two halves, so the count must stay even.
constexpr int letterShades = 32;
constexpr uint8_t letterOutline = 172, letterShadow = 173, letterShine = 174;
constexpr uint8_t promptColour = 190;
constexpr uint8_t glowRamp = 200;  // 200 to 207, the faint haze above the shaft
constexpr int glowShades = 8;

struct Rgb {
    int red, green, blue;  // 0 to 63
};

// At t = 0 the result is `from`, at t = 1 it is `to`; each channel is rounded separately.
Rgb mix(Rgb from, Rgb to, double t) {
    auto lerp = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return {lerp(from.red, to.red), lerp(from.green, to.green), lerp(from.blue, to.blue)};
}

void setColour(std::array<uint8_t, 768>& map, int index, Rgb colour) {
    map[size_t(index) * 3] = colourByte(colour.red);
    map[size_t(index) * 3 + 1] = colourByte(colour.green);
    map[size_t(index) * 3 + 2] = colourByte(colour.blue);
}

// Both ends are hit exactly, which is why the divisor is count - 1 and count must be at least 2.
// The hull's red runs from 7 to 58 in ten steps, so its second entry is 7 + 51 / 9, rounded to 13.
void setRamp(std::array<uint8_t, 768>& map, int first, int count, Rgb from, Rgb to) {
    for (int i = 0; i < count; ++i)
        setColour(map, first + i, mix(from, to, double(i) / (count - 1)));
}

// ---- the ship ----

struct Point {
    double x, y;
};
using Polygon = std::vector<Point>;

// The ship in its own units: x along the nose, y across; the nose at x = 14.
const Polygon hullShape = {{14, 0}, {10, -1.6}, {4, -3.2}, {-4, -3.6}, {-9, -3},
                           {-9, 3}, {-4, 3.6},  {4, 3.2},  {10, 1.6}};
const Polygon wingShape = {{3, 2.8}, {-5, 9.5}, {-8.5, 9.5}, {-7, 3.2}};  // the +y wing
const Polygon finShape = {{-5, 0.8}, {-10.5, 2.6}, {-10.5, 4}, {-8.5, 3}};
const Polygon flameOuterShape = {{-9, -2.2}, {-14.5, 0}, {-9, 2.2}};
const Polygon flameInnerShape = {{-9, -1.1}, {-12, 0}, {-9, 1.1}};
constexpr Point cockpitCentre = {5.5, 0};
constexpr double cockpitLength = 3.2, cockpitWidth = 1.7;
// The largest |y| in hullShape. hullColour() divides by it, so the two must change together.
constexpr double hullHalfWidth = 3.6;

// Counts the edges crossed by a ray from p towards +x; an odd count means inside. For (0, 0) in
// the hull, the edge at x = -9 lies behind and the one ending at the nose lies ahead: one
// crossing, so inside.
bool inside(const Polygon& polygon, Point p) {
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point a = polygon[i], b = polygon[j];
        // The first test passes only edges with ends on different sides of the ray's row. That
        // keeps level edges out of the division and counts a corner shared by two edges correctly.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            in = !in;
        }
    }
    return in;
}

Point mirrored(Point p) {
    return {p.x, -p.y};
}

enum class ShipPart { None, FlameOuter, FlameInner, Wing, Fin, Accent, Hull, Cockpit };

// The order of the tests is the order of layers, topmost first: the cockpit lies within the hull,
// the hull covers the wing roots, and the inner flame lies within the outer one.
ShipPart partAt(Point p) {
    const double cx = (p.x - cockpitCentre.x) / cockpitLength;
    const double cy = (p.y - cockpitCentre.y) / cockpitWidth;
    if (cx * cx + cy * cy <= 1)
        return ShipPart::Cockpit;
    if (inside(hullShape, p))
        return ShipPart::Hull;
    // Folding y to its positive side lets one wing and one fin outline serve both sides of the
    // ship.
    const Point side = {p.x, std::abs(p.y)};
    if (inside(wingShape, side))
        return side.y > 8 ? ShipPart::Accent : ShipPart::Wing;
    if (inside(finShape, side))
        return ShipPart::Fin;
    if (inside(flameInnerShape, p))
        return ShipPart::FlameInner;
    if (inside(flameOuterShape, p))
        return ShipPart::FlameOuter;
    return ShipPart::None;
}

struct Heading {
    Point nose;    // on the screen, unit length
    Point across;  // the ship's +y axis on the screen
};

// Heading 90 points straight up; below 90 the nose leans left, above it right.
Heading headingAxes(int16_t heading) {
    // The sines are negated because screen rows grow downwards. Heading 90 gives nose (0, -1) and
    // across (1, 0); heading 30 gives a nose of about (-0.87, -0.5), to the left and up.
    const double radians = heading * std::numbers::pi / 180;
    const Point nose = {-std::cos(radians), -std::sin(radians)};
    return {nose, {-nose.y, nose.x}};
}

struct BoxSize {
    int width, height;
};

// The 29 by 36 box of heading 30 is also written out in inShipBox(), which must follow a change
// here.
BoxSize boxFor(int16_t heading) {
    if (heading == 30)
        return {29, 36};
    if (heading == 45 || heading == 90)
        return {32, 32};
    return {30, 36};
}

// The screen-aligned box around the ship's outline at a heading, in ship units.
struct Extent {
    double left = 0, right = 0, top = 0, bottom = 0;
};

// Fins and cockpit can be left out because they lie within the span of the hull, wings and outer
// flame at any angle. Starting from zero is harmless too, since the ship's origin is inside the
// hull.
Extent shipExtent(int16_t heading) {
    std::vector<Point> outline = hullShape;
    for (const Point p : wingShape) {
        outline.push_back(p);
        outline.push_back(mirrored(p));
    }
    outline.insert(outline.end(), flameOuterShape.begin(), flameOuterShape.end());
    const Heading axes = headingAxes(heading);
    Extent extent;
    for (const Point p : outline) {
        const double x = p.x * axes.nose.x + p.y * axes.across.x;
        const double y = p.x * axes.nose.y + p.y * axes.across.y;
        extent = {std::min(extent.left, x), std::max(extent.right, x), std::min(extent.top, y),
                  std::max(extent.bottom, y)};
    }
    return extent;
}

// The largest scale at which the ship fits every heading's box.
double shipScale() {
    double scale = 10;
    for (int16_t heading = 30; heading <= 150; heading = int16_t(heading + 15)) {
        const Extent extent = shipExtent(heading);
        const BoxSize box = boxFor(heading);
        // One pixel is held back in each direction, half a pixel on either side. Heading 90 sets
        // the limit: the ship is 28.5 units long there, so the scale is 31 / 28.5, about 1.09. One
        // scale for all headings keeps the ship from changing size as it turns.
        scale = std::min({scale, (box.width - 1) / (extent.right - extent.left),
                          (box.height - 1) / (extent.bottom - extent.top)});
    }
    return scale;
}

// Light from the upper left of the screen, a little in front of it.
constexpr double lightX = -0.55, lightY = -0.65, lightZ = 0.52;

// Maps 0 to 1 onto the first to the last shade and clamps what lies beyond, so callers may add up
// lights freely without leaving their ramp.
int shadeIndex(double intensity, int shades) {
    return std::clamp(int(std::lround(intensity * (shades - 1))), 0, shades - 1);
}

uint8_t hullColour(Point local, const Heading& axes) {
    // A rounded body: the surface turns away from the viewer towards its sides.
    const double t = std::clamp(local.y / hullHalfWidth, -1.0, 1.0);
    // With t as the sideways part of a unit normal, this is the part facing the viewer. On the
    // centre line t is 0 and depth 1, so light is 0.52 and the shade 0.25 + 0.85 * 0.52 = 0.69,
    // entry 106.
    const double depth = std::sqrt(1 - t * t);
    const double normalX = t * axes.across.x, normalY = t * axes.across.y;
    const double light = normalX * lightX + normalY * lightY + depth * lightZ;
    const double noseGlint = local.x > 8 ? 0.12 : 0;
    return uint8_t(hullRamp + shadeIndex(0.25 + 0.85 * light + noseGlint, hullShades));
}

uint8_t flatColour(Point local, const Heading& axes, double base) {
    // Wings tilt up a little from the body, so each catches the light differently.
    const double tilt = local.y > 0 ? 0.35 : -0.35;
    // At heading 90 the +y wing on the right gets 0.33 and the other 0.71, so with base 0.15 they
    // take entries 103 and 105.
    const double light = tilt * (axes.across.x * lightX + axes.across.y * lightY) + lightZ;
    return uint8_t(hullRamp + shadeIndex(base + 0.6 * light, hullShades));
}

uint8_t cockpitColour(Point local) {
    // Runs from -1 at the cockpit's rear to 1 at its front, so the glass brightens towards the
    // nose.
    const double glint = (local.x - cockpitCentre.x) / cockpitLength;
    return uint8_t(cockpitRamp + shadeIndex(0.35 + 0.55 * glint, cockpitShades));
}

uint8_t colourOf(ShipPart part, Point local, const Heading& axes) {
    switch (part) {
        case ShipPart::Cockpit:
            return cockpitColour(local);
        case ShipPart::Hull:
            return hullColour(local, axes);
        case ShipPart::Wing:
            return flatColour(local, axes, 0.15);
        case ShipPart::Fin:
            return flatColour(local, axes, -0.05);
        case ShipPart::Accent:
            return local.x < -4 ? accentDark : accentLight;
        case ShipPart::FlameOuter:
            return flameOuterColour;
        case ShipPart::FlameInner:
            return flameInnerColour;
        case ShipPart::None:
            break;
    }
    return backgroundColour;
}

// Hull pixels on the ship's rim are drawn darker, so the ship stands out on any background.
void darkenRim(ShipSprite& sprite) {
    const std::vector<uint8_t> source = sprite.pixels;
    auto at = [&](int x, int y) -> uint8_t {
        // Outside the box counts as background, so a hull pixel on the sprite's very edge is rim
        // as well.
        if (x < 0 || y < 0 || x >= sprite.width || y >= sprite.height)
            return backgroundColour;
        return source[size_t(y * sprite.width + x)];
    };
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; ++x) {
            const uint8_t colour = at(x, y);
            if (colour < hullRamp || colour >= hullRamp + hullShades)
                continue;
            const bool rim = at(x - 1, y) == backgroundColour || at(x + 1, y) == backgroundColour ||
                             at(x, y - 1) == backgroundColour || at(x, y + 1) == backgroundColour;
            // Three shades darker, but not below the ramp's start: 101 would become 98 and so lose
            // its hull colour, and stays at 100 instead.
            if (rim)
                sprite.pixels[size_t(y * sprite.width + x)] =
                    uint8_t(std::max(hullRamp, uint8_t(colour - 3)));
        }
    }
}

// ---- the title ----

struct Canvas {
    int width = 320, height = 200;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200, backgroundColour);
    // Points off the canvas are dropped, so star rays and sparks can be drawn near the edges
    // without checks of their own.
    void set(int x, int y, uint8_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y * width + x)] = colour;
    }
    uint8_t get(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return backgroundColour;
        return pixels[size_t(y * width + x)];
    }
};

// A small fixed generator, so the art is the same on every build and every platform.
struct ArtRandom {
    uint32_t state;
    // The state wraps at 32 bits and its upper 24 become a fraction below 1, so int(next() * 320)
    // is at most 319. Each drawing function seeds its own generator; an extra draw in one shifts
    // that function's later numbers but leaves the others' art alone.
    double next() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    }
};

constexpr int shipLeft = 254, shipTop = 123;

// The box covers columns 254 to 282 and rows 123 to 158 when margin is 0. Its 29 by 36 pixels are
// those of the ship at heading 30.
bool inShipBox(int x, int y, int margin) {
    return x >= shipLeft - margin && x < shipLeft + 29 + margin && y >= shipTop - margin &&
           y < shipTop + 36 + margin;
}

// Where the shaft's walls stand at each row: a rough face that widens towards the bottom.
struct WallFaces {
    std::vector<double> left, right;
};

WallFaces wallFaces() {
    ArtRandom random{0x5EED};
    WallFaces faces;
    double leftWobble = 0, rightWobble = 0;
    for (int y = 0; y < 200; ++y) {
        // Each row moves the face by at most 1.1 from the row before, so it looks rough but
        // unbroken, and the clamp stops it from drifting more than 5 away.
        leftWobble = std::clamp(leftWobble + (random.next() - 0.5) * 2.2, -5.0, 5.0);
        rightWobble = std::clamp(rightWobble + (random.next() - 0.5) * 2.2, -5.0, 5.0);
        const double spread = 10 + 14 * double(y) / 199;
        faces.left.push_back(spread + leftWobble + 3 * std::sin(y * 0.11));
        faces.right.push_back(319 - spread - rightWobble - 3 * std::sin(y * 0.13 + 1));
    }
    return faces;
}

void drawWalls(Canvas& canvas) {
    const WallFaces faces = wallFaces();
    ArtRandom random{0xCA7E};
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const double leftDepth = faces.left[size_t(y)] - x;
            const double rightDepth = x - faces.right[size_t(y)];
            // Depth is the distance into whichever wall holds the pixel; in the open shaft both
            // distances are negative and the pixel is left as it was.
            const double depth = std::max(leftDepth, rightDepth);
            if (depth < 0)
                continue;
            uint8_t colour = wallColour;
            if (depth < 1.5) {
                colour = leftDepth >= 0 ? wallLight : wallShadow;
            } else if (random.next() < 0.12) {
                // About one in eight pixels behind the face becomes a speck, and those more than 6
                // deep take the darkest shade.
                colour = depth > 6 ? wallDeep : wallShadow;
            }
            canvas.set(x, y, colour);
        }
    }
}

// A faint haze rising from far up the shaft, behind the letters; ordered dithering hides
// the steps between its shades.
void drawGlow(Canvas& canvas) {
    static constexpr int bayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const double dx = (x - 160) / 150.0, dy = (y - 44) / 54.0;
            // Falls from 1 at (160, 44) to 0 on an ellipse 150 wide and 54 high to each side. Its
            // lowest row is 98, so stopping at row 100 cuts nothing off.
            const double strength = 1 - std::sqrt(dx * dx + dy * dy);
            // Spreads the pattern's 0 to 15 over about -0.47 to 0.47. At strength 0.6 the level is
            // 4.2 plus that, so neighbouring pixels take shade 3 or 4 in proportion.
            const double dither = (bayer[y % 4][x % 4] + 0.5) / 16 - 0.5;
            const double level = strength * (glowShades - 1) + dither;
            if (level < 0.5)
                continue;
            canvas.set(x, y, uint8_t(glowRamp + std::min(int(level), glowShades - 1)));
        }
    }
}

// Stars and sparks ask this before they draw, which keeps them off walls, letters and one another.
bool isSky(uint8_t colour) {
    return colour == backgroundColour || (colour >= glowRamp && colour < glowRamp + glowShades);
}

void drawStars(Canvas& canvas) {
    ArtRandom random{0x57A2};
    for (int star = 0; star < 170; ++star) {
        const int x = int(random.next() * 320), y = int(random.next() * 200);
        // All three numbers are drawn before the star can be skipped, so a skipped star does not
        // shift the ones after it.
        const double brightness = random.next();
        if (inShipBox(x, y, 2) || !isSky(canvas.get(x, y)))
            continue;
        if (brightness > 0.93) {
            // A bright star with short rays.
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                if (isSky(canvas.get(x + dx, y + dy)))
                    canvas.set(x + dx, y + dy, starRamp + 3);
            }
            canvas.set(x, y, whiteColour);
        } else {
            // Squaring favours faint stars: a brightness of 0.5 becomes 0.25 and takes entry 42
            // rather than the middle of the ramp.
            canvas.set(x, y, uint8_t(starRamp + shadeIndex(brightness * brightness, starShades)));
        }
    }
}

// An 8x8 font cell doubled with edge smoothing, so that scaled-up letters keep round curves.
std::vector<uint8_t> smoothDouble(const std::vector<uint8_t>& cell, int size) {
    auto at = [&](int x, int y) -> uint8_t {
        x = std::clamp(x, 0, size - 1);
        y = std::clamp(y, 0, size - 1);
        return cell[size_t(y * size + x)];
    };
    std::vector<uint8_t> out(size_t(size * size * 4));
    const int outSize = size * 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y),
                          d = at(x, y + 1);
            // Each quarter of the doubled pixel takes the value of its two adjoining neighbours
            // when they agree and the opposite sides differ. An empty pixel with ink above and to
            // the left, but not right or below, gets ink in its top left quarter, which fills in
            // the stair step.
            out[size_t(2 * y * outSize + 2 * x)] = (c == a && c != d && a != b) ? a : p;
            out[size_t(2 * y * outSize + 2 * x + 1)] = (a == b && a != c && b != d) ? b : p;
            out[size_t((2 * y + 1) * outSize + 2 * x)] = (d == c && d != b && c != a) ? c : p;
            out[size_t((2 * y + 1) * outSize + 2 * x + 1)] = (b == d && b != a && d != c) ? d : p;
        }
    }
    return out;
}

struct LetterMask {
    int size = 0;
    std::vector<uint8_t> bits;
};

// Unpacks the glyph with bit 7 as the leftmost column, then doubles it three times, from 8 to 64
// pixels a side. The cast in the lookup keeps a negative char from becoming a negative index.
LetterMask letterMask(char character) {
    LetterMask mask{8, std::vector<uint8_t>(64)};
    const uint8_t* glyph = font8x8[uint8_t(character)];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            mask.bits[size_t(y * 8 + x)] = (glyph[y] >> (7 - x)) & 1;
    }
    for (int round = 0; round < 3; ++round) {
        mask.bits = smoothDouble(mask.bits, mask.size);
        mask.size *= 2;
    }
    return mask;
}

constexpr std::string_view titleWord = "SKYWARD";
constexpr int letterWidth = 38, letterHeight = 46, titleTop = 22;
// Seven letters of 38 columns take 266, so the word starts at 160 - 133 = 27 and is centred.
constexpr int titleLeft = 160 - int(titleWord.size()) * letterWidth / 2;

// Whether the title word covers pixel (x, y).
bool titleCovers(const std::vector<LetterMask>& masks, int x, int y) {
    const int letter = (x - titleLeft) / letterWidth;
    // The left edge needs its own test because integer division rounds towards zero: column 24
    // gives -3 / 38 = 0, which would pass for the first letter.
    if (x < titleLeft || letter >= int(masks.size()) || y < titleTop ||
        y >= titleTop + letterHeight) {
        return false;
    }
    const LetterMask& mask = masks[size_t(letter)];
    // The font's cells leave their last column empty; the letters use the other seven.
    const double u = double(x - titleLeft - letter * letterWidth) + 0.5;
    const double v = double(y - titleTop) + 0.5;
    // The largest u is 37.5, which gives 37.5 / 38 * 56, or mask column 55, so the index stays
    // within the seven columns in use.
    const int mx = int(u / letterWidth * mask.size * 7 / 8);
    const int my = int(v / letterHeight * mask.size);
    return mask.bits[size_t(my * mask.size + mx)] != 0;
}

void drawTitleWord(Canvas& canvas) {
    std::vector<LetterMask> masks;
    for (const char character : titleWord)
        masks.push_back(letterMask(character));
    auto covers = [&](int x, int y) { return titleCovers(masks, x, y); };
    // The margins leave room for the shadow, which falls up to 3 pixels to the right of and below
    // the letters.
    for (int y = titleTop - 3; y < titleTop + letterHeight + 5; ++y) {
        for (int x = titleLeft - 3; x < titleLeft + int(titleWord.size()) * letterWidth + 5; ++x) {
            if (covers(x, y)) {
                const double t = double(y - titleTop) / (letterHeight - 1);
                uint8_t colour = uint8_t(letterRamp + shadeIndex(t, letterShades));
                if (!covers(x, y - 1) || !covers(x - 1, y))
                    colour = letterShine;
                // Tested after the shine, so a pixel on both kinds of edge, as in a thin stroke,
                // ends up as outline.
                if (!covers(x, y + 1) || !covers(x + 1, y))
                    colour = letterOutline;
                canvas.set(x, y, colour);
            } else if (covers(x - 3, y - 3) || covers(x - 2, y - 2)) {
                canvas.set(x, y, letterShadow);
            }
        }
    }
}

void drawText(Canvas& canvas, std::string_view text, int left, int top, uint8_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = font8x8[uint8_t(text[i])];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Clear bits are skipped, so the picture shows through between the strokes.
                if ((glyph[y] >> (7 - x)) & 1)
                    canvas.set(left + int(i) * 8 + x, top + y, colour);
            }
        }
    }
}

void drawShip(Canvas& canvas, const ShipSprite& ship) {
    for (int y = 0; y < ship.height; ++y) {
        for (int x = 0; x < ship.width; ++x) {
            // Background pixels are copied too, so the whole box replaces what was there;
            // drawStars() therefore keeps out of it, with 2 pixels to spare.
            canvas.set(shipLeft + x, shipTop + y, ship.pixels[size_t(y * ship.width + x)]);
        }
    }
}

// Sparks of exhaust trailing behind the title's ship, out of its flame and away from it.
void drawExhaustTrail(Canvas& canvas, const ShipSprite& ship) {
    double flameX = 0, flameY = 0;
    int flamePixels = 0;
    for (int y = 0; y < ship.height; ++y) {
        for (int x = 0; x < ship.width; ++x) {
            const uint8_t colour = ship.pixels[size_t(y * ship.width + x)];
            if (colour != flameOuterColour && colour != flameInnerColour)
                continue;
            flameX += x;
            flameY += y;
            ++flamePixels;
        }
    }
    // Without flame pixels there is no middle to start from, and the averages below would divide
    // by zero.
    if (flamePixels == 0)
        return;
    const double tailX = shipLeft + flameX / flamePixels, tailY = shipTop + flameY / flamePixels;
    const Heading axes = headingAxes(ship.heading);
    ArtRandom random{0xF1A3};
    for (int spark = 0; spark < 26; ++spark) {
        const double along = 3 + random.next() * 28;
        // The sideways range grows with distance, to a fifth of `along` either way, so the trail
        // opens into a cone: at 30 pixels a spark strays by up to 6.
        const double spread = (random.next() - 0.5) * along * 0.4;
        const int x = int(std::lround(tailX - axes.nose.x * along + axes.across.x * spread));
        const int y = int(std::lround(tailY - axes.nose.y * along + axes.across.y * spread));
        // A spark inside the box would be covered by the ship, which is drawn afterwards.
        if (inShipBox(x, y, 0) || !isSky(canvas.get(x, y)))
            continue;
        canvas.set(x, y, along < 12 ? flameInnerColour : flameOuterColour);
    }
}

}  // namespace

std::array<uint8_t, 768> gamePalette() {
    // Entries that nothing below sets stay zero.
    std::array<uint8_t, 768> map{};
    setColour(map, energyFillColour, {60, 6, 4});
    setColour(map, flameOuterColour, {63, 30, 0});
    setColour(map, flameInnerColour, {63, 58, 26});
    setColour(map, whiteColour, {63, 63, 63});
    setRamp(map, lowestRockColour, 6, {15, 10, 7}, {52, 44, 34});
    setColour(map, wallColour, {21, 19, 30});
    setColour(map, wallLight, {32, 30, 43});
    setColour(map, wallShadow, {14, 12, 21});
    setColour(map, wallDeep, {9, 8, 14});
    setRamp(map, hullRamp, hullShades, {7, 9, 15}, {58, 61, 63});
    setRamp(map, cockpitRamp, cockpitShades, {0, 14, 26}, {42, 63, 63});
    setColour(map, accentDark, {38, 8, 6});
    setColour(map, accentLight, {58, 16, 8});
    setRamp(map, starRamp, starShades, {10, 10, 16}, {54, 56, 63});
    // The first half fades from pale yellow to orange and the second from nearly the same orange
    // to dark red, so no seam shows between entries 155 and 156.
    setRamp(map, letterRamp, letterShades / 2, {63, 63, 42}, {63, 40, 4});
    setRamp(map, letterRamp + letterShades / 2, letterShades / 2, {62, 36, 3}, {44, 6, 10});
    setColour(map, letterOutline, {18, 2, 6});
    setColour(map, letterShadow, {8, 5, 16});
    setColour(map, letterShine, {63, 63, 56});
    setColour(map, promptColour, {40, 56, 63});
    setRamp(map, glowRamp, glowShades, {1, 1, 4}, {10, 7, 19});
    return map;
}

ShipSprite renderShip(int16_t heading) {
    const BoxSize box = boxFor(heading);
    const Heading axes = headingAxes(heading);
    const double scale = shipScale();
    ShipSprite sprite{heading, box.width, box.height,
                      std::vector<uint8_t>(size_t(box.width * box.height), backgroundColour)};
    // The ship's outline sits in the middle of the box.
    const Extent extent = shipExtent(heading);
    // Shifts the ship's origin so that its outline, not the origin, is centred. At heading 90 the
    // outline runs from -14 to 14.5, so centreY is 16 - 1.09 * 0.25, about 15.7, and half a pixel
    // stays free above and below.
    const double centreX = box.width / 2.0 - scale * (extent.left + extent.right) / 2;
    const double centreY = box.height / 2.0 - scale * (extent.top + extent.bottom) / 2;
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            // Works backwards from each pixel's centre to a point on the ship, so the turned
            // picture has no holes. The axes are perpendicular and of unit length, so two dot
            // products undo the rotation.
            const double dx = (x + 0.5 - centreX) / scale, dy = (y + 0.5 - centreY) / scale;
            const Point local = {dx * axes.nose.x + dy * axes.nose.y,
                                 dx * axes.across.x + dy * axes.across.y};
            sprite.pixels[size_t(y * box.width + x)] = colourOf(partAt(local), local, axes);
        }
    }
    // Has to wait until the whole sprite is coloured, since it looks at all four neighbours of a
    // pixel.
    darkenRim(sprite);
    return sprite;
}

// The order matters: walls cover the haze, stars need both in place to find open sky, and the word
// goes over the stars. The trail is measured from the rendered ship but drawn before it.
IndexedPicture titlePicture() {
    Canvas canvas;
    drawGlow(canvas);
    drawWalls(canvas);
    drawStars(canvas);
    drawTitleWord(canvas);
    constexpr std::string_view prompt = "Press any key";
    // Thirteen characters of 8 pixels take 104, so the text starts at column 108.
    drawText(canvas, prompt, 160 - int(prompt.size()) * 4, 178, promptColour);
    const ShipSprite ship = renderShip(30);
    drawExhaustTrail(canvas, ship);
    drawShip(canvas, ship);
    return {canvas.width, canvas.height, std::move(canvas.pixels), gamePalette()};
}

std::vector<uint8_t> putFileBytes(const ShipSprite& sprite) {
    constexpr uint8_t identifier = 0xFD;
    // Counts the four size bytes and the pixels but not the seven bytes before them. For 32 by 32
    // it is 1028, stored low byte first as 4, 4; the width follows as 256, eight times the pixels.
    // The heading is not stored.
    const int length = 4 + sprite.width * sprite.height;
    std::vector<uint8_t> bytes = {identifier,
                                  0,
                                  0,
                                  0,
                                  0,
                                  uint8_t(length),
                                  uint8_t(length >> 8),
                                  uint8_t(sprite.width * 8),
                                  uint8_t((sprite.width * 8) >> 8),
                                  uint8_t(sprite.height),
                                  uint8_t(sprite.height >> 8)};
    const size_t header = bytes.size();
    bytes.resize(header + sprite.pixels.size());
    std::copy(sprite.pixels.begin(), sprite.pixels.end(), bytes.begin() + std::ptrdiff_t(header));
    return bytes;
}
