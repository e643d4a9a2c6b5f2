// recording_deflate_zlib.cpp -- the chunks compressed by zlib's deflate
#include "recording/recording_deflate.h"

#include <new>

#include <zlib.h>

namespace {

// Raw deflate: the chunks carry their own checksums.
constexpr int rawDeflateWindowBits = -15;
// zlib's memory setting runs from 1 to 9; a higher one takes more memory per stream for a faster
// and slightly better result.
constexpr int deflateMemoryLevel = 8;

}  // namespace

struct Deflater {
    z_stream stream{};
};

// deflateEnd frees the buffers zlib holds behind `stream`, so it has to run before the struct
// goes.
void DeflaterEnd::operator()(Deflater* deflater) const {
    deflateEnd(&deflater->stream);
    delete deflater;
}

DeflaterHandle makeDeflater() {
    auto deflater = std::make_unique<Deflater>();
    // On failure the plain unique_ptr deletes the struct without deflateEnd; the handle that calls
    // it takes over only once the stream is set up.
    if (deflateInit2(&deflater->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, rawDeflateWindowBits,
                     deflateMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    return DeflaterHandle(deflater.release());
}

void deflatePiece(Deflater& deflater, const uint8_t* bytes, size_t size,
                  std::vector<uint8_t>& out) {
    constexpr size_t step = 4096;
    z_stream& stream = deflater.stream;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = uInt(size);
    // A full output buffer may mean that flushed bytes are still waiting, so the loop goes on
    // until a call leaves room. The second resize cuts off the unused part of the 4096 bytes.
    do {
        const size_t done = out.size();
        out.resize(done + step);
        stream.next_out = out.data() + done;
        stream.avail_out = uInt(step);
        deflate(&stream, Z_SYNC_FLUSH);
        out.resize(done + step - stream.avail_out);
    } while (stream.avail_out == 0);
}

uint32_t chunkChecksum(const uint8_t* bytes, size_t size) {
    return uint32_t(crc32(crc32(0, nullptr, 0), bytes, uInt(size)));
}
