// services_bench.cpp -- the per-frame platform services: clock, random numbers, key polls
#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "platform/host/headless_host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/random.h"

namespace {

// A headless machine whose script runs for a virtual day, so polls never end the program.
struct BenchMachine {
    BenchMachine() : host(longScript(), 12 * 3600.0), pc(host) {}
    static Script longScript() {
        Script script;
        std::string error;
        parseScript("wait 86400\n", script, error);
        return script;
    }
    HeadlessHost host;
    Machine pc;
};

void clockReading(benchmark::State& state) {
    BenchMachine machine;
    for (auto _ : state)
        benchmark::DoNotOptimize(clockSeconds(machine.pc));
}
BENCHMARK(clockReading);

void randomNumber(benchmark::State& state) {
    BenchMachine machine;
    for (auto _ : state)
        benchmark::DoNotOptimize(nextRandom(machine.pc));
}
BENCHMARK(randomNumber);

// An empty poll in virtual time: the 1 ms sleep costs no real time here, so this is the
// poll's own cost (host pump included).
void emptyKeyPoll(benchmark::State& state) {
    BenchMachine machine;
    for (auto _ : state)
        benchmark::DoNotOptimize(readKey(machine.pc));
}
BENCHMARK(emptyKeyPoll);

}  // namespace

BENCHMARK_MAIN();
