// recording_inflate.h -- the decompressor of a recording's chunks
//
// Natively zlib's inflate (recording_inflate_zlib.cpp), in the browser one of our own
// (recording_inflate_compact.cpp). The reader takes a chunk's bytes at a time: the bytes of
// all chunks, one after the other, are one raw deflate stream (RFC 1951).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One raw deflate stream being read, piece by piece.
struct Inflater;
struct InflaterEnd {
    void operator()(Inflater* inflater) const;
};
using InflaterHandle = std::unique_ptr<Inflater, InflaterEnd>;

// A fresh stream; throws std::bad_alloc when it gets no memory.
InflaterHandle makeInflater();
// Replaces `out` with what the stream's next `size` bytes inflate to, all of them: the empty
// text, or the fault: "deflated data that does not decode", more than `limit` bytes ("a chunk
// of more than N bytes of records"), "bytes after the deflate stream's end". A piece that ends
// the stream with its final block leaves the stream finished.
std::string inflatePiece(Inflater& inflater, const uint8_t* bytes, size_t size, size_t limit,
                         std::vector<uint8_t>& out);
// Whether the stream's final block has been read: no piece may follow.
bool inflateFinished(const Inflater& inflater);
