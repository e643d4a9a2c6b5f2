// zlib_pieces.h -- raw deflate streams in pieces by zlib, what the page's compressor and
// inflater are held against, and the records of a recording file as zlib inflates them
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Each chunk's records of the recording file at `path`, inflated by zlib; a file that does not
// read throws std::runtime_error.
std::vector<Bytes> recordingRecords(const std::string& path);

// How zlib's deflate is set for a stream, and whether the stream ends in a final block.
struct ZlibSetting {
    int level = 6;
    int strategy = 0;  // Z_DEFAULT_STRATEGY
    bool finish = false;
};

// `pieces` deflated by zlib as one raw stream, each piece ended with a sync flush (the last
// with the final block when `setting.finish`); `ends` gets the stream's length after each.
Bytes zlibPieces(const std::vector<Bytes>& pieces, const ZlibSetting& setting,
                 std::vector<size_t>* ends = nullptr);

// What zlib's raw inflate makes of each piece of `stream`, which ends at `ends`: the pieces up
// to the first that it refuses, with its message in `fault` ("" when none is refused).
std::vector<Bytes> zlibInflatedPieces(const Bytes& stream, const std::vector<size_t>& ends,
                                      std::string& fault);

// `size` bytes of a generator seeded with `seed`.
Bytes randomBytes(size_t size, uint32_t seed);
