// deflate_bench.cpp -- the page's deflate and inflate beside zlib's on real games' records
//
// Each benchmark goes through a whole recording's records as the recording host and reader
// do, a chunk at a time: the page's (compact) and zlib's at its default level, as the native
// writer sets it. Bytes a second count records; the ratios of times and of deflated sizes
// close the output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "recording/recording_deflate.h"
#include "recording/recording_inflate.h"
#include "tests/zlib_pieces.h"

namespace {

// Index by index, `records` holds the pieces and `zlibEnds` the place in `zlibStream` where each
// deflated piece stops. The ends are offsets from the start of the stream: with ends 100 and 250,
// the second piece is the 150 bytes from offset 100.
struct BenchRecording {
    const char* name = "";
    std::vector<Bytes> records;
    size_t recordBytes = 0;
    Bytes zlibStream;
    std::vector<size_t> zlibEnds;
};

BenchRecording benchRecording(const char* name, const std::string& path) {
    BenchRecording recording;
    recording.name = name;
    recording.records = recordingRecords(path);
    for (const Bytes& piece : recording.records)
        recording.recordBytes += piece.size();
    // Deflated once here, outside any timing, so that both inflate benchmarks read identical
    // input.
    recording.zlibStream = zlibPieces(recording.records, {}, &recording.zlibEnds);
    return recording;
}

const std::vector<BenchRecording>& recordings() {
    // Built at the first call, which main makes while registering, so loading falls outside the
    // measured loops. Later calls return the same vector.
    static const std::vector<BenchRecording> all = {
        benchRecording("page", SKYWARD_FIXTURES "/page-play-v2.rec"),
        benchRecording("escape", SKYWARD_FIXTURES "/escape-round1-v2.rec"),
    };
    return all;
}

void compactDeflate(benchmark::State& state, const BenchRecording& recording) {
    size_t deflated = 0;
    for (auto _ : state) {
        // A new deflater for each pass: no history carries over from the pass before, and its
        // making is part of the time.
        const DeflaterHandle deflater = makeDeflater();
        Bytes out;
        for (const Bytes& piece : recording.records) {
            // Emptied before each piece, so that the size added below is that piece's alone.
            out.clear();
            deflatePiece(*deflater, piece.data(), piece.size(), out);
            deflated += out.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the bytes before deflating, as the other three benchmarks do, so the rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations() * recording.recordBytes));
    // The sum covers all passes, so it is divided back to one: three passes of 5,000 bytes give
    // 15,000 / 3 = 5,000.
    state.counters["deflated"] = double(deflated) / double(state.iterations());
}

void zlibDeflate(benchmark::State& state, const BenchRecording& recording) {
    size_t deflated = 0;
    for (auto _ : state) {
        const Bytes stream = zlibPieces(recording.records, {});
        deflated += stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * recording.recordBytes));
    state.counters["deflated"] = double(deflated) / double(state.iterations());
}

void compactInflate(benchmark::State& state, const BenchRecording& recording) {
    for (auto _ : state) {
        const InflaterHandle inflater = makeInflater();
        Bytes out;
        size_t from = 0;
        for (const size_t end : recording.zlibEnds) {
            // The limit of 1 << 20, 1,048,576 bytes, equals the size of zlibInflate's buffer.
            inflatePiece(*inflater, recording.zlibStream.data() + from, end - from, 1 << 20, out);
            from = end;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * recording.recordBytes));
}

// zlib's raw inflate, a chunk at a time into one buffer of a chunk's most records.
void zlibInflate(benchmark::State& state, const BenchRecording& recording) {
    // Allocated before the loop and reused, so its allocation is not timed.
    Bytes out(1 << 20);
    for (auto _ : state) {
        z_stream stream{};
        // Negative window bits tell zlib to expect raw deflate data, without header or checksum,
        // with a window of 2^15 bytes.
        inflateInit2(&stream, -15);
        size_t from = 0;
        for (const size_t end : recording.zlibEnds) {
            stream.next_in = const_cast<Bytef*>(recording.zlibStream.data() + from);
            stream.avail_in = uInt(end - from);
            // Each chunk overwrites the one before. Matches reaching back into earlier chunks
            // still resolve, as zlib keeps its own window between calls.
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            inflate(&stream, Z_SYNC_FLUSH);
            from = end;
        }
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * recording.recordBytes));
}

// Keeps each benchmark's time per iteration and deflated size, for the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // The library may call this several times in a run, so the maps gather results across calls,
    // and a later result under the same name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // `run_name` leaves out the aggregate's suffix, so a median is stored under the plain
            // name, such as "compactDeflate/page", that printRatio looks up.
            times[run.run_name.str()] = run.GetAdjustedRealTime();
            // The inflate benchmarks set no such counter and get no entry in `sizes`.
            const auto deflated = run.counters.find("deflated");
            if (deflated != run.counters.end())
                sizes[run.run_name.str()] = deflated->second.value;
        }
    }
    std::map<std::string, double> times;
    std::map<std::string, double> sizes;
};

// Below 1 means that `ours` took less time or space: 30 against 20 prints 1.50. When either result
// is absent, as when a filter left that benchmark out, nothing is printed.
void printRatio(const char* recording, const char* what, const std::map<std::string, double>& of,
                const std::string& ours, const std::string& theirs) {
    const auto our = of.find(ours + "/" + recording);
    const auto their = of.find(theirs + "/" + recording);
    if (our != of.end() && their != of.end())
        std::printf("%-7s %-5s %s / %s = %.2f\n", recording, what, ours.c_str(), theirs.c_str(),
                    our->second / their->second);
}

}  // namespace

int main(int argc, char** argv) {
    for (const BenchRecording& recording : recordings()) {
        const std::string name = recording.name;
        benchmark::RegisterBenchmark(("compactDeflate/" + name).c_str(), compactDeflate, recording);
        benchmark::RegisterBenchmark(("zlibDeflate/" + name).c_str(), zlibDeflate, recording);
        benchmark::RegisterBenchmark(("compactInflate/" + name).c_str(), compactInflate, recording);
        benchmark::RegisterBenchmark(("zlibInflate/" + name).c_str(), zlibInflate, recording);
    }
    // Takes the library's own flags, such as a filter or repetitions, out of the arguments; they
    // must be read before the run below.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const BenchRecording& recording : recordings()) {
        printRatio(recording.name, "time", reporter.times, "compactDeflate", "zlibDeflate");
        printRatio(recording.name, "time", reporter.times, "compactInflate", "zlibInflate");
        printRatio(recording.name, "size", reporter.sizes, "compactDeflate", "zlibDeflate");
    }
    benchmark::Shutdown();
    return 0;
}
