// services_bench.cpp -- the per-frame platform services: clock, random numbers, key polls
#include <benchmark/benchmark.h>

#include "hosts/headless/headless_host.h"
#include "platform/clock.h"
#include "platform/key_reads.h"
#include "platform/machine.h"
#include "platform/random.h"

namespace {

// A headless machine whose script outlasts any run: an empty poll after the first ten takes
// a refresh of virtual time, and a script that ended would end the program.
struct BenchMachine {
    BenchMachine() : host(idleScript(1e12), 12 * 3600.0), pc(host) {}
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
