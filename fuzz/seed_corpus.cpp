// seed_corpus.cpp -- fuzz-seeds OUTDIR: small pictures, sprite files, scripts, recordings and
// deflate streams to start the fuzzers
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "recording/recording_file.h"
#include "tools/game_art.h"
#include "tools/gif_encoder.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeText(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

IndexedPicture pattern(int width, int height, int colours) {
    IndexedPicture picture{width, height, std::vector<uint8_t>(size_t(width * height)), {}};
    for (int i = 0; i < width * height; ++i) {
        picture.pixels[size_t(i)] = uint8_t((i / 3 + i / width) % colours);
    }
    picture.colours = gamePalette();
    return picture;
}

// An extension block between the header's colour map and the image.
std::vector<uint8_t> withComment(std::vector<uint8_t> file) {
    const std::vector<uint8_t> comment = {0x21, 0xFE, 4, 's', 'e', 'e', 'd', 0};
    file.insert(file.begin() + 13 + 768, comment.begin(), comment.end());
    return file;
}

// A short recording of every kind of record: readings on and off the microsecond grid, pumps
// with and without events, checkpoints, the end when `complete`.
std::vector<uint8_t> recordingSeed(bool complete) {
    RecordingOrigin origin;
    origin.programVersion = "1.0.0";
    origin.fingerprint = std::string(64, 'f');
    origin.dataFiles = {{"title.gif", true, 0x1234}, {"Ship.put", false, 0}};
    origin.startedAt = 1797000000;
    std::vector<uint8_t> bytes = recordingHeader(origin);
    RecordingEncoder encoder = makeRecordingEncoder();
    const HostEvent keys[] = {keyEvent(HostEventType::KeyDown, 0x39, false),
                              keyEvent(HostEventType::KeyUp, 0x48, true),
                              keyEvent(HostEventType::Quit, 0, false)};
    for (int step = 0; step < 20; ++step) {
        encodeMonotonic(encoder, step * 0.0142685);
        encodeMonotonic(encoder, step * 0.0142685 + 0.000002);
        encodeTimeOfDay(encoder, 43200 + step * 0.055);
        encodePump(encoder, keys, size_t(step % 4 == 0 ? step % 3 + 1 : 0));
        if (step % 7 == 6)
            encodeCheckpoint(encoder, {CheckpointKind(step % 2), step, -step, 100, 0xabcd, 0});
        if (step % 5 == 4) {
            const std::vector<uint8_t> chunk = takeChunk(encoder);
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
    }
    if (complete) {
        encodeEnd(encoder);
        const std::vector<uint8_t> chunk = takeChunk(encoder);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    return bytes;
}

// `bytes` cut in two in its middle and deflated by zlib at `level` with `strategy`, each piece
// sync flushed (the last in a final block when `finish`), after the first piece's length as
// two bytes, low first: an input of the inflaters' fuzzer, cut where zlib flushed.
std::vector<uint8_t> deflateSeed(const std::vector<uint8_t>& bytes, int level, int strategy,
                                 bool finish) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
    std::vector<uint8_t> seed = {0, 0};
    const size_t cut = bytes.size() / 2;
    size_t from = 0;
    for (const size_t end : {cut, bytes.size()}) {
        std::vector<uint8_t> out(deflateBound(&stream, uLong(end - from)) + 16);
        stream.next_in = const_cast<Bytef*>(bytes.data() + from);
        stream.avail_in = uInt(end - from);
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, finish && end == bytes.size() ? Z_FINISH : Z_SYNC_FLUSH);
        seed.insert(seed.end(), out.begin(), out.end() - ptrdiff_t(stream.avail_out));
        if (end == cut) {
            const size_t firstPiece = seed.size() - 2;
            seed[0] = uint8_t(firstPiece);
            seed[1] = uint8_t(firstPiece >> 8);
        }
        from = end;
    }
    deflateEnd(&stream);
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds OUTDIR\n");
        return 2;
    }
    const fs::path gifs = fs::path(argv[1]) / "gif", puts = fs::path(argv[1]) / "put";
    const fs::path scripts = fs::path(argv[1]) / "script";
    fs::create_directories(gifs);
    fs::create_directories(puts);
    const fs::path recordings = fs::path(argv[1]) / "recording";
    fs::create_directories(scripts);
    fs::create_directories(recordings);
    writeFile(gifs / "small.gif", encodeGif(pattern(16, 8, 5)));
    writeFile(gifs / "interlaced.gif", encodeGif(pattern(9, 13, 200), true));
    writeFile(gifs / "comment.gif", withComment(encodeGif(pattern(40, 3, 256))));
    writeFile(gifs / "title.gif", encodeGif(titlePicture()));
    // A leading byte of 8: the sprite target writes the rest to all eight files.
    for (const int16_t heading : {45, 90, 120}) {
        std::vector<uint8_t> seed = {8};
        const std::vector<uint8_t> file = putFileBytes(renderShip(heading));
        seed.insert(seed.end(), file.begin(), file.end());
        writeFile(puts / ("ship" + std::to_string(heading) + ".seed"), seed);
    }
    writeFile(puts / "empty-payload.seed", {8, 0xFD, 0, 0, 0, 0, 0, 0});
    writeFile(puts / "short.seed", {3, 0xFD, 0, 0, 0, 0, 10, 0, 8, 0, 1, 0});
    // Every command, comments, the hash key, CR LF line ends; and a script refused at line 3.
    writeText(scripts / "title.script",
              "# to the first round\nwait 1\nscreenshot title.png\nkey Space\nwait 0.5\n"
              "key Enter\nwait .25\ntext briefing.txt\nquit\n");
    writeText(scripts / "keys.script",
              "down LShift\nkey a # shifted\nup LShift\nkey #\nkey !\nkey F12\r\n"
              "  wait\t2.5\r\nkey PgDn\nkey Escape\nwait 1e3\n");
    writeText(scripts / "refused.script", "wait 1\nkey Enter\nwait -1\n");
    writeFile(recordings / "complete.rec", recordingSeed(true));
    writeFile(recordings / "killed.rec", recordingSeed(false));
    // The recording's bytes in each of zlib's kinds of block.
    const fs::path deflates = fs::path(argv[1]) / "deflate";
    fs::create_directories(deflates);
    const std::vector<uint8_t> records = recordingSeed(true);
    writeFile(deflates / "dynamic.seed", deflateSeed(records, 6, Z_DEFAULT_STRATEGY, false));
    writeFile(deflates / "dynamic-final.seed", deflateSeed(records, 9, Z_DEFAULT_STRATEGY, true));
    writeFile(deflates / "stored.seed", deflateSeed(records, 0, Z_DEFAULT_STRATEGY, false));
    writeFile(deflates / "fixed-final.seed", deflateSeed(records, 6, Z_FIXED, true));
    writeFile(deflates / "huffman.seed", deflateSeed(records, 6, Z_HUFFMAN_ONLY, false));
    return 0;
}
