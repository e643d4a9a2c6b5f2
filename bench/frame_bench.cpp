// frame_bench.cpp -- composing a play frame, beside clearing and copying a screen
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/frame.h"
#include "game/game_state.h"
#include "hosts/headless/headless_host.h"
#include "loaders/ship_sprites.h"
#include "platform/machine.h"

namespace {

// A frame in the middle of a round: walls on both sides, the ship, stars and rocks on screen.
struct PlayScene {
    PlayScene() : host(idleScript(0), 12 * 3600.0), pc(host), game(pc) {
        setDisplayMode(pc, Mode320x200x256);
        game.frameBuffer = std::make_unique<FrameBuffer>();
        loadShipSprites(pc, game.sprites);
        game.state.distance = -2600;
        game.state.shipX = 120;
        game.state.shipY = -1000;
        game.state.heading = 90;
        game.state.energy = 70;
        for (int at = 0; at < starCount; ++at) {
            game.stars[size_t(at)] = {float(at * 3 % 320), float(at * 7 % 199), float(at % 3 + 1)};
        }
        for (int at = 0; at < rockCount; ++at) {
            game.rocks[size_t(at)] = {float(30 * at), float(-1100 - 8 * at), 0};
        }
    }
    HeadlessHost host;
    Machine pc;
    Game game;
};

void composeWithoutRetrace(benchmark::State& state) {
    PlayScene scene;
    uint8_t* screen = screenMemory(scene.pc);
    for (auto _ : state) {
        drawFrame(scene.game);
        copyBuffer(screen, scene.game.frameBuffer->data());
        benchmark::ClobberMemory();
    }
}

// What a frame cannot do without: clear a buffer and copy it to the screen.
void memsetAndMemcpy(benchmark::State& state) {
    std::vector<uint8_t> buffer(64000), screen(64000);
    // Seen from outside, so that the stores cannot be dropped.
    benchmark::DoNotOptimize(buffer.data());
    benchmark::DoNotOptimize(screen.data());
    uint8_t colour = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), ++colour, buffer.size());
        benchmark::ClobberMemory();
        std::memcpy(screen.data(), buffer.data(), screen.size());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(composeWithoutRetrace);
BENCHMARK(memsetAndMemcpy);

// Keeps each benchmark's time per iteration for the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.nanoseconds["composeWithoutRetrace"];
    const double baseline = reporter.nanoseconds["memsetAndMemcpy"];
    if (baseline > 0)
        std::printf("composeFrame / (memset + memcpy) = %.2f\n", frame / baseline);
    benchmark::Shutdown();
    return 0;
}
