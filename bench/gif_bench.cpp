// gif_bench.cpp -- the picture loader beside giflib on the same files
//
// Each picture is decoded by loadGifPicture onto the screen and by giflib into a 64000-byte
// buffer, in the same run; the ratios of the two times close the output.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "loaders/gif_loader.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "tools/game_art.h"
#include "tools/gif_encoder.h"

namespace {

// Writes three pictures as GIF files to the temporary folder, then times both decoders on each.
// The files are made once, at the first call for the pictures, which main makes while registering.
// Both decoders start from a path, so opening and reading the file count on either side. Results
// are kept under "decoder/picture" names, by which main pairs them for the ratios.
struct BenchPicture {
    const char* name;
    std::string path;
};

std::string writePicture(const char* name, const IndexedPicture& picture) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("skyward-bench-" + std::string(name) + ".gif");
    const std::vector<uint8_t> bytes = encodeGif(picture);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned. A later run overwrites it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

// Noise, which gives LZW few repeats to shorten. The fixed seed makes the same picture in each
// run, so timings can be compared.
IndexedPicture randomPicture() {
    IndexedPicture picture{320, 200, std::vector<uint8_t>(64000), gamePalette()};
    uint32_t state = 12345;
    for (uint8_t& pixel : picture.pixels) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods. The
        // first state, 3554416254, gives pixel 220.
        pixel = uint8_t(state >> 16);
    }
    return picture;
}

// The opposite case: one colour throughout, which LZW packs into ever longer strings.
IndexedPicture flatPicture() {
    return {320, 200, std::vector<uint8_t>(64000, 131), gamePalette()};
}

const std::vector<BenchPicture>& pictures() {
    static const std::vector<BenchPicture> all = {
        {"title", writePicture("title", titlePicture())},
        {"random", writePicture("random", randomPicture())},
        {"flat", writePicture("flat", flatPicture())},
    };
    return all;
}

void ours(benchmark::State& state, const std::string& path) {
    // Host, machine and display mode are set up outside the loop, so only the loading is timed.
    HeadlessHost host(idleScript(0), 12 * 3600.0);
    Machine pc(host);
    setDisplayMode(pc, Mode320x200x256);
    for (auto _ : state) {
        loadGifPicture(pc, path);
        benchmark::DoNotOptimize(pc.vga.memory.data());
    }
}

void giflib(benchmark::State& state, const std::string& path) {
    std::vector<GifPixelType> screen(64000);
    for (auto _ : state) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        // Passes over the extensions that may stand before the image and stops at the first record
        // of another kind.
        while (DGifGetRecordType(gif, &record) == GIF_OK && record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            DGifGetExtension(gif, &code, &extension);
            // Each extension's blocks must be read to the end, marked by a null pointer, before
            // the next record type can be asked for.
            while (extension)
                DGifGetExtensionNext(gif, &extension);
        }
        // Fills in gif->Image, whose height and width the loop below relies on.
        DGifGetImageDesc(gif);
        for (int row = 0; row < gif->Image.Height; ++row) {
            // Rows lie 320 bytes apart, so the buffer holds pictures of up to 320 by 200: row 199
            // starts at 63680 and ends at 63999.
            DGifGetLine(gif, screen.data() + row * 320, gif->Image.Width);
        }
        DGifCloseFile(gif, &error);
        benchmark::DoNotOptimize(screen.data());
    }
}

// Keeps each benchmark's time per iteration, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // A median shares its key with the single runs and replaces their time.
            times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    for (const BenchPicture& picture : pictures()) {
        benchmark::RegisterBenchmark(("loadGifPicture/" + std::string(picture.name)).c_str(), ours,
                                     picture.path);
        benchmark::RegisterBenchmark(("giflib/" + std::string(picture.name)).c_str(), giflib,
                                     picture.path);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const BenchPicture& picture : pictures()) {
        const auto ourTime = reporter.times.find("loadGifPicture/" + std::string(picture.name));
        const auto theirTime = reporter.times.find("giflib/" + std::string(picture.name));
        // Without both times, as after a filtered run, there is no ratio to print.
        if (ourTime == reporter.times.end() || theirTime == reporter.times.end())
            continue;
        std::printf("%-8s loadGifPicture / giflib = %.2f\n", picture.name,
                    ourTime->second / theirTime->second);
    }
    benchmark::Shutdown();
    return 0;
}
