// recording_deflate.h -- the compressor of a recording's chunks and their checksum
//
// The program is built with one of two compressors: zlib's deflate in the native build
// (recording_deflate_zlib.cpp) and one of our own in the browser's, which has no zlib
// (recording_deflate_compact.cpp). Both write one raw deflate stream (RFC 1951) that either
// inflater reads, so a recording made by either reads in both programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One raw deflate stream being written, piece by piece.
struct Deflater;
struct DeflaterEnd {
    void operator()(Deflater* deflater) const;
};
using DeflaterHandle = std::unique_ptr<Deflater, DeflaterEnd>;

// A fresh stream; throws std::bad_alloc when it gets no memory.
DeflaterHandle makeDeflater();
// Appends to `out` the stream's next bytes: `size` bytes from `bytes` and a sync flush. The
// bytes of all pieces so far, one after the other, inflate to all the input so far; a piece is
// never empty, even for no input.
void deflatePiece(Deflater& deflater, const uint8_t* bytes, size_t size, std::vector<uint8_t>& out);
// The CRC-32 of `size` bytes, as zlib computes it.
uint32_t chunkChecksum(const uint8_t* bytes, size_t size);
