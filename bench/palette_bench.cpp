// palette_bench.cpp -- the cost of whole-table register transfers and of a fade's steps
#include <benchmark/benchmark.h>

#include <string>

#include "hosts/headless/headless_host.h"
#include "palette/fades.h"
#include "palette/palette.h"
#include "platform/machine.h"

namespace {

// A headless machine whose script outlasts any run: the fade's retrace waits cost virtual
// time only, so what is measured is the arithmetic and the port traffic.
struct BenchMachine {
    BenchMachine() : host(idleScript(1e12), 12 * 3600.0), pc(host) {
        setDisplayMode(pc, Mode320x200x256);
    }
    HeadlessHost host;
    Machine pc;
};

void BM_GetAndSetPalette(benchmark::State& state) {
    BenchMachine machine;
    PaletteString palette;
    for (auto _ : state) {
        getPalette(machine.pc, palette);
        setPalette(machine.pc, palette);
        benchmark::DoNotOptimize(palette.data());
    }
}
BENCHMARK(BM_GetAndSetPalette);

// One step of a whole-table fade: 768 sums, a retrace wait, 768 port writes.
void BM_FadeToPaletteStep(benchmark::State& state) {
    BenchMachine machine;
    PaletteString black(768, '\0'), bright(768, '\x3F');
    bool towardsBlack = true;
    for (auto _ : state) {
        int16_t steps = 63;
        fadeToPalette(machine.pc, towardsBlack ? black : bright, steps);
        towardsBlack = !towardsBlack;
    }
    state.SetItemsProcessed(state.iterations() * 63);
}
BENCHMARK(BM_FadeToPaletteStep);

}  // namespace

BENCHMARK_MAIN();
