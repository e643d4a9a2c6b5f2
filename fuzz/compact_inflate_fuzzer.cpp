// compact_inflate_fuzzer.cpp -- libFuzzer target: the page's inflater beside zlib's on any
// bytes, and the page's deflate read back by both
//
// The input's first two bytes say where the rest is cut into two pieces. Both inflaters take
// the pieces as the recording reader hands them over, with a limit of 64 KiB a piece, and must
// give each piece the same bytes and take or refuse it alike, for the same reason. One
// difference is allowed: the zlib reader refuses a piece as soon as its output comes to the
// limit, ours only past it, so a piece of exactly the limit may be refused by zlib alone. Then
// the input itself, cut in the same place, goes through the page's deflate and must inflate
// to itself in both.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "recording/recording_deflate.h"
#include "recording/recording_inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t pieceLimit = 1 << 16;
const std::string limitFault =
    "a chunk of more than " + std::to_string(pieceLimit) + " bytes of records";

// zlib's inflate as recording_inflate_zlib.cpp drives it, in steps of 16 KiB of output.
struct ZlibReader {
    ZlibReader() { inflateInit2(&stream, -15); }
    ~ZlibReader() { inflateEnd(&stream); }
    ZlibReader(const ZlibReader&) = delete;
    ZlibReader& operator=(const ZlibReader&) = delete;
    z_stream stream{};
    bool finished = false;
};

std::string zlibPiece(ZlibReader& reader, const uint8_t* bytes, size_t size, size_t limit,
                      Bytes& out) {
    constexpr size_t step = 16384;
    const std::string undecodable = "deflated data that does not decode";
    z_stream& stream = reader.stream;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = uInt(size);
    out.clear();
    for (;;) {
        const size_t done = out.size();
        if (done >= limit)
            return "a chunk of more than " + std::to_string(limit) + " bytes of records";
        out.resize(done + step);
        stream.next_out = out.data() + done;
        stream.avail_out = uInt(step);
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        out.resize(done + step - stream.avail_out);
        if (result == Z_STREAM_END) {
            reader.finished = true;
            return stream.avail_in == 0 ? "" : "bytes after the deflate stream's end";
        }
        if (result != Z_OK && result != Z_BUF_ERROR)
            return undecodable;
        if (stream.avail_in == 0 && stream.avail_out > 0)
            return "";
        if (result == Z_BUF_ERROR && stream.avail_out > 0)
            return undecodable;
    }
}

// Both inflaters on `stream`'s pieces, which end at `ends`, until the first refusal.
void compareInflaters(const uint8_t* stream, const std::vector<size_t>& ends) {
    const InflaterHandle ours = makeInflater();
    ZlibReader theirs;
    size_t from = 0;
    for (const size_t end : ends) {
        Bytes ourBytes, theirBytes;
        const std::string ourFault =
            inflatePiece(*ours, stream + from, end - from, pieceLimit, ourBytes);
        const std::string theirFault =
            zlibPiece(theirs, stream + from, end - from, pieceLimit, theirBytes);
        if (ourFault != theirFault) {
            if (theirFault == limitFault && ourBytes.size() == pieceLimit)
                return;
            __builtin_trap();
        }
        if (!ourFault.empty())
            return;
        if (ourBytes != theirBytes || inflateFinished(*ours) != theirs.finished)
            __builtin_trap();
        from = end;
    }
}

// The input deflated in two pieces, cut at `cut`, and inflated again by both.
void roundTrip(const uint8_t* input, size_t cut, size_t size) {
    const DeflaterHandle deflater = makeDeflater();
    Bytes stream;
    deflatePiece(*deflater, input, cut, stream);
    const size_t firstEnd = stream.size();
    deflatePiece(*deflater, input + cut, size - cut, stream);
    const InflaterHandle ours = makeInflater();
    ZlibReader theirs;
    const size_t pieceEnds[] = {firstEnd, stream.size()};
    const size_t inputEnds[] = {cut, size};
    for (size_t at = 0; at < 2; ++at) {
        const size_t from = at == 0 ? 0 : pieceEnds[0];
        const Bytes expected(input + (at == 0 ? 0 : cut), input + inputEnds[at]);
        Bytes ourBytes, theirBytes;
        if (inflatePiece(*ours, stream.data() + from, pieceEnds[at] - from, size_t(-1), ourBytes) !=
                "" ||
            ourBytes != expected)
            __builtin_trap();
        if (zlibPiece(theirs, stream.data() + from, pieceEnds[at] - from, size_t(-1), theirBytes) !=
                "" ||
            theirBytes != expected)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t length = size - 2;
    const size_t cut = (data[0] | size_t(data[1]) << 8) % (length + 1);
    compareInflaters(data + 2, {cut, length});
    roundTrip(data + 2, cut, length);
    return 0;
}
