// game_state.h -- the game's own record: its variables, the star and rock tables, the ship
// sprites, the frame buffer and the title's colours
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "loaders/ship_sprites.h"
#include "palette/fades.h"
#include "palette/palette.h"
#include "platform/framebuffer.h"

struct Machine;

struct Star {
    float x = 0;      // screen column, a whole number
    float y = 0;      // screen row, a whole number
    float speed = 0;  // rows per frame: 1, 2 or 3
};

// Rocks share the star's three-float record; the third field is never used.
struct Rock {
    float x = 0;  // world x
    float y = 0;  // world y of the bottom pixel
    float unused = 0;
};

constexpr int starCount = 100;
constexpr int rockCount = 10;
constexpr int16_t startFrameRate = 100;

struct GameState {
    int16_t roundNumber = 0;
    float gravity = 0.0f;
    float timeScale = 1.0f;  // grows for the whole game, never reset
    // The shipY that wins the round. Held in 32 bits so that rounds from 11 on, whose
    // distances pass the 16-bit range, go on with their true distance.
    int32_t distance = -2000;
    int16_t baseSpeed = 80;
    int16_t wallLeft = 0;
    int16_t wallRight = 300;
    int16_t energy = 100;
    int16_t frameRate = startFrameRate;
    // The last measured rate that was not 0: the time step falls back on it.
    int16_t lastUsableFrameRate = startFrameRate;
    int16_t heading = 0;
    float shipX = 0.0f;
    float shipY = 0.0f;
    float speed = 0.0f;
    double roundStartTime = 0;
    double steerMark = 0;
    int16_t secondsCounted = 0;
    int32_t frameCount = 0;
    double elapsedTime = 0;
    float timeStep = 0;
    float velocityX = 0;
    float velocityY = 0;
    std::string key;
    std::string pendingKey;  // a single blank once Space was read and not yet steered
    int16_t progress = 0;
};

struct Game {
    explicit Game(Machine& machine) : pc(machine) {}

    Machine& pc;
    GameState state;
    std::array<Star, starCount> stars{};
    std::array<Rock, rockCount> rocks{};
    ShipSpriteSet sprites{};
    std::unique_ptr<FrameBuffer> frameBuffer;
    PaletteString titlePalette;
    // The palette module's own state, made once with the game and kept to the program's end.
    PaletteModule paletteModule;
    // Where the per-frame trace goes, when a developer asked for one.
    std::FILE* trace = nullptr;
    // The clock reading the last frame measured its rate with (for the trace).
    double lastClockReading = 0;
};
