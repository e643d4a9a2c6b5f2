// framebuffer_bench.cpp -- the frame buffer primitives beside plain memset and memcpy
//
// Prints the usual table, then the ratio of each primitive to its plain counterpart measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/framebuffer.h"

namespace {

// Times each drawing primitive and a plain memory operation that touches as many bytes, and sets
// the two against each other. The benchmarks register themselves under their function names before
// main runs. The reporter turns every result into nanoseconds under that name, and main's table of
// ratios finds its pairs there. A renamed benchmark therefore needs its new name in that table, or
// its ratio silently goes missing.
constexpr int spriteColumns = 30;
constexpr int spriteRows = 36;

void plainMemset(benchmark::State& state) {
    FrameBuffer buffer;
    int colour = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), ++colour, frameBytes);
        // Lets the buffer's address escape, so that the clobber on the next line makes the
        // compiler treat the stores as seen. Without the pair it could drop the memset.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

void plainMemcpy(benchmark::State& state) {
    FrameBuffer source, destination;
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), frameBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

void clearBufferBench(benchmark::State& state) {
    FrameBuffer buffer;
    int16_t colour = 0;
    for (auto _ : state) {
        clearBuffer(buffer.data(), ++colour);
        benchmark::ClobberMemory();
    }
}

void copyBufferBench(benchmark::State& state) {
    FrameBuffer source, destination;
    for (auto _ : state) {
        copyBuffer(destination.data(), source.data());
        benchmark::ClobberMemory();
    }
}

void fillBoxFullScreen(benchmark::State& state) {
    FrameBuffer buffer;
    int16_t colour = 0;
    for (auto _ : state) {
        // The corners name the last column and row themselves, 319 and 199, to cover the same
        // screen as the memset it is measured against.
        fillBox(buffer.data(), 0, 0, 319, 199, ++colour);
        benchmark::ClobberMemory();
    }
}

// Builds a record of a header and 30 * 36 = 1080 pixel bytes. The header bytes not set here stay
// zero from the vector's construction.
std::vector<uint8_t> shipSizedSprite() {
    std::vector<uint8_t> record(spriteHeaderBytes + spriteColumns * spriteRows);
    // The width is stored times 8: 30 columns give 240. It must fit the one byte written, so 31
    // columns is the most this can hold.
    record[0] = uint8_t(spriteColumns * 8);
    record[2] = uint8_t(spriteRows);
    for (size_t at = spriteHeaderBytes; at < record.size(); ++at)
        record[at] = uint8_t(at);
    return record;
}

void putSpriteBench(benchmark::State& state) {
    FrameBuffer buffer;
    const std::vector<uint8_t> record = shipSizedSprite();
    for (auto _ : state) {
        // Rows 150 to 185 and columns 107 to 136 lie wholly on the screen, so the row copies below
        // can match it without clipping.
        putSprite(buffer.data(), 107, 150, SpriteRecord{record.data()});
        benchmark::ClobberMemory();
    }
}

// The same 36 rows of 30 bytes as the sprite, copied with one memcpy a row.
void plainRowCopies(benchmark::State& state) {
    FrameBuffer buffer;
    const std::vector<uint8_t> record = shipSizedSprite();
    for (auto _ : state) {
        // The same place as the sprite's: row 150, column 107, which is offset 48107 with rows of
        // 320 bytes.
        uint8_t* out = buffer.data() + 150 * screenWidth + 107;
        const uint8_t* in = record.data() + spriteHeaderBytes;
        for (int row = 0; row < spriteRows; ++row, out += screenWidth, in += spriteColumns) {
            std::memcpy(out, in, spriteColumns);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(plainMemset);
BENCHMARK(clearBufferBench);
BENCHMARK(fillBoxFullScreen);
BENCHMARK(plainMemcpy);
BENCHMARK(copyBufferBench);
BENCHMARK(plainRowCopies);
BENCHMARK(putSpriteBench);

// Keeps the time per iteration of every benchmark while printing the usual table: the median
// when the runs are repeated, else the one run.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // The bare function name, without arguments or run options, so it equals the strings
            // in main's table.
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred || (!median && run.run_type != Run::RT_Iteration))
                continue;
            // Once a median is stored, a single run must not overwrite it, in whatever order the
            // reports come.
            if (!median && medianSeen.count(name))
                continue;
            if (median)
                medianSeen.insert(name);
            // The time comes in the run's own unit: 2 microseconds become 2 * 1e9 / 1e6 = 2000
            // nanoseconds.
            nanoseconds[name] = run.GetAdjustedRealTime() *
                                benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::set<std::string> medianSeen;
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Stops before any measuring when an argument is left that the library did not take.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct Ratio {
        const char* label;
        const char* measured;
        const char* baseline;
        double target;  // 0: no target
    };
    const Ratio ratios[] = {
        {"clearBuffer / memset", "clearBufferBench", "plainMemset", 1.2},
        {"copyBuffer / memcpy", "copyBufferBench", "plainMemcpy", 1.2},
        {"fillBox full screen / memset", "fillBoxFullScreen", "plainMemset", 1.5},
        {"putSprite 30x36 / row memcpy", "putSpriteBench", "plainRowCopies", 0},
    };
    std::printf("\n");
    for (const Ratio& ratio : ratios) {
        const auto measured = reporter.nanoseconds.find(ratio.measured);
        const auto baseline = reporter.nanoseconds.find(ratio.baseline);
        // A filter may have left out either side; such a ratio is skipped.
        if (measured == reporter.nanoseconds.end() || baseline == reporter.nanoseconds.end())
            continue;
        const double value = measured->second / baseline->second;
        std::printf("%s = %.2f", ratio.label, value);
        // The verdict uses the unrounded value: 1.204 against 1.2 prints as 1.20 and "missed". It
        // does not alter the exit status.
        if (ratio.target > 0)
            std::printf(" (target %.1f: %s)", ratio.target,
                        value <= ratio.target ? "met" : "missed");
        std::printf("\n");
    }
    return 0;
}
