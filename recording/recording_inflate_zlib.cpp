// recording_inflate_zlib.cpp -- the chunks decompressed by zlib's inflate
#include "recording/recording_inflate.h"

#include <algorithm>
#include <new>

#include <zlib.h>

namespace {

// Raw deflate: the chunks carry their own checksums.
constexpr int rawDeflateWindowBits = -15;
// Output is collected in portions of this size, so a piece that gives a few hundred bytes does not
// claim a buffer of the whole limit.
constexpr size_t step = 16384;

}  // namespace

struct Inflater {
    z_stream stream{};
    bool finished = false;
};

void InflaterEnd::operator()(Inflater* inflater) const {
    // The memory inflateInit2 took hangs from the stream, so it is released before the struct that
    // leads to it.
    inflateEnd(&inflater->stream);
    delete inflater;
}

InflaterHandle makeInflater() {
    auto inflater = std::make_unique<Inflater>();
    if (inflateInit2(&inflater->stream, rawDeflateWindowBits) != Z_OK)
        throw std::bad_alloc();
    // The handle whose deleter calls inflateEnd takes over only after a successful init; on
    // failure the plain unique_ptr frees the struct alone.
    return InflaterHandle(inflater.release());
}

std::string inflatePiece(Inflater& inflater, const uint8_t* bytes, size_t size, size_t limit,
                         std::vector<uint8_t>& out) {
    const std::string undecodable = "deflated data that does not decode";
    z_stream& stream = inflater.stream;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = uInt(size);
    out.clear();
    for (;;) {
        // Room for one byte past the limit, to tell a piece that passes it.
        const size_t done = out.size();
        // Never 0, since an `out` past the limit has returned: with a limit of 1048576, 64 full
        // steps leave room for 1 byte.
        const size_t room = std::min(step, limit + 1 - done);
        out.resize(done + room);
        stream.next_out = out.data() + done;
        stream.avail_out = uInt(room);
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        out.resize(done + room - stream.avail_out);
        if (out.size() > limit)
            return "a chunk of more than " + std::to_string(limit) + " bytes of records";
        if (result == Z_STREAM_END) {
            inflater.finished = true;
            return stream.avail_in == 0 ? "" : "bytes after the deflate stream's end";
        }
        // Z_BUF_ERROR is let through because output of exactly 16384 bytes fills the first step,
        // and the next call then finds nothing to do.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return undecodable;
        if (stream.avail_in == 0 && stream.avail_out > 0)
            return "";
        if (result == Z_BUF_ERROR && stream.avail_out > 0)
            return undecodable;
    }
}

bool inflateFinished(const Inflater& inflater) {
    return inflater.finished;
}
