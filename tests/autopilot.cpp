// autopilot.cpp -- the autopilot's look ahead over the next steering ticks, and its host
#include "tests/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "hosts/common/screen_image.h"
#include "platform/machine.h"
#include "tests/test_support.h"

namespace {

constexpr uint8_t spaceScan = 0x39;

// The steering: a tick every three clock steps of 0.055 s, each turning the heading 15
// degrees, to the right after a Space.
constexpr double tickSeconds = 0.165;
constexpr double steeringInterval = 0.06;
constexpr int16_t turnStep = 15, lowestHeading = 30, highestHeading = 150;
// Ticks looked ahead, and the moments within each tick at which the course is tested.
constexpr int ticksAhead = 5;
constexpr int stepsPerTick = 3;

// A rock meets the ship while shipY minus its y is 4 to 39 (it is on the sprite's rows 161 to
// 196) and its x plus shipX is 214 to 242 (on the sprite's columns 107 to 135), give or take
// a margin.
constexpr double shipRowsFrom = 4, shipRowsTo = 39;
constexpr double shipColumnsFrom = 214, shipColumnsTo = 242, passingMargin = 3;
// The walls meet the ship at these shipX; a course is kept this far inside them.
constexpr double leftWallHit = -53, rightWallHit = 214, wallMargin = 25;
constexpr double shaftMiddle = 80;

constexpr double rockCost = 10, wallCost = 30;
constexpr double offMiddleCost = 0.002;  // per unit away from the middle at the end

// Cosine and sine of the nine headings, 30 to 150 degrees.
struct Direction {
    double cosine, sine;
};
const std::array<Direction, 9> directions = [] {
    std::array<Direction, 9> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const double angle = double(lowestHeading + turnStep * int(i)) * std::numbers::pi / 180;
        table[i] = {std::cos(angle), std::sin(angle)};
    }
    return table;
}();

// How bad the course is that turns right before tick k exactly when bit k of `turns` is set:
// the energy its rock and wall hits would cost, the sooner the worse, and how far off the
// middle it ends.
double courseCost(const Game& game, unsigned turns) {
    const GameState& state = game.state;
    const double unitsPerSecond = double(state.speed) * double(state.timeScale);
    const double firstTick =
        std::clamp(state.steerMark + steeringInterval - game.lastClockReading, 0.0, tickSeconds);
    double shipX = state.shipX, shipY = state.shipY;
    int16_t heading = state.heading;
    bool hit[rockCount] = {};
    double cost = 0;
    for (int tick = 0; tick <= ticksAhead; ++tick) {
        const double span = tick == 0 ? firstTick : tickSeconds;
        const double step = span / stepsPerTick;
        const Direction& direction = directions[size_t((heading - lowestHeading) / turnStep)];
        const double dx = direction.cosine * unitsPerSecond * step;
        const double dy = direction.sine * unitsPerSecond * step;
        const double soon = 1.0 / (1 + tick);
        for (int s = 0; s < stepsPerTick; ++s) {
            const double nextX = shipX + dx, nextY = shipY - dy;
            for (size_t r = 0; r < rockCount; ++r) {
                const Rock& rock = game.rocks[r];
                const double above = shipY - double(rock.y), nextAbove = nextY - double(rock.y);
                const bool rowsMeet = nextAbove <= shipRowsTo && above >= shipRowsFrom;
                const double column = double(rock.x) + (shipX + nextX) / 2;
                const bool columnsMeet = column >= shipColumnsFrom - passingMargin &&
                                         column <= shipColumnsTo + passingMargin;
                if (!hit[r] && rowsMeet && columnsMeet) {
                    hit[r] = true;
                    cost += rockCost * soon;
                }
            }
            shipX = nextX;
            shipY = nextY;
            if (shipX >= rightWallHit - wallMargin || shipX <= leftWallHit + wallMargin) {
                return cost + wallCost * soon;
            }
        }
        const bool right = (turns >> tick) & 1;
        heading = int16_t(heading - turnStep + (right ? 2 * turnStep : 0));
        heading = std::clamp(heading, lowestHeading, highestHeading);
    }
    return cost + std::abs(shipX - shaftMiddle) * offMiddleCost;
}

}  // namespace

bool autopilotWantsSpace(const Game& game) {
    if (!game.state.pendingKey.empty())
        return false;
    double best = 1e300;
    unsigned bestTurns = 0;
    for (unsigned turns = 0; turns < 1u << (ticksAhead + 1); ++turns) {
        const double cost = courseCost(game, turns);
        if (cost < best) {
            best = cost;
            bestTurns = turns;
        }
    }
    return bestTurns & 1;
}

AutopilotHost::AutopilotHost(const std::string& scriptText, int lastRound)
    : HeadlessHost(testScript(scriptText), 12 * 3600.0), lastRound_(lastRound) {}

void AutopilotHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    HeadlessHost::pumpEvents(screen, events);
    if (!game)
        return;
    const GameState& state = game->state;
    if (state.roundNumber == lastRound_ && game->pc.vga.mode == Mode640x480x16) {
        briefing = screenText(screen);
        events.push_back({HostEventType::Quit});
        return;
    }
    const bool playing = game->pc.vga.mode == Mode320x200x256 && state.frameCount > 0;
    if (playing && autopilotWantsSpace(*game)) {
        events.push_back({HostEventType::KeyDown, spaceScan});
        events.push_back({HostEventType::KeyUp, spaceScan});
    }
}
