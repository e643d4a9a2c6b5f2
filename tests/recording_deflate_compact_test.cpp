// recording_deflate_compact_test.cpp -- the page's deflate, read back by zlib and by the page's
// inflater, piece by piece
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "recording/recording_deflate.h"
#include "recording/recording_inflate.h"
#include "tests/zlib_pieces.h"

namespace {

using Pieces = std::vector<Bytes>;

const std::string escapeFixture = SKYWARD_FIXTURES "/escape-round1-v2.rec";
// A page's game of 55.235 s of play (as --recording-info gives it), in two rounds.
const std::string pageFixture = SKYWARD_FIXTURES "/page-play-v2.rec";
constexpr double pageFixtureSeconds = 55.235;

// An empty stored block: the sync flush that ends every piece.
const Bytes syncFlushEnd = {0x00, 0x00, 0xFF, 0xFF};

Bytes joined(const Pieces& pieces) {
    Bytes all;
    for (const Bytes& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

Bytes slice(const Bytes& bytes, size_t from, size_t size) {
    return Bytes(bytes.begin() + ptrdiff_t(from), bytes.begin() + ptrdiff_t(from + size));
}

// The pieces deflated one after the other; `ends` gets the stream's length after each.
Bytes compactPieces(const Pieces& pieces, std::vector<size_t>& ends) {
    const DeflaterHandle deflater = makeDeflater();
    Bytes stream;
    for (const Bytes& piece : pieces) {
        deflatePiece(*deflater, piece.data(), piece.size(), stream);
        ends.push_back(stream.size());
    }
    return stream;
}

size_t compactSize(const Pieces& pieces) {
    std::vector<size_t> ends;
    return compactPieces(pieces, ends).size();
}

struct PieceCase {
    const char* name;
    Pieces pieces;
};

std::vector<PieceCase> pieceCases() {
    const Pieces escape = recordingRecords(escapeFixture);
    const Pieces page = recordingRecords(pageFixture);
    const Bytes pageRecords = joined(page);
    const Bytes noise = randomBytes(70000, 1);
    return {
        {"one empty piece", {{}}},
        {"empty pieces between others", {{}, {'a'}, {}, {}, {'a', 'b'}, {}}},
        {"one byte", {{'x'}}},
        {"two bytes, then one", {{'a', 'b'}, {'a'}}},
        {"a run of 100 kB", {Bytes(100000, 'x')}},
        {"a run across pieces", {Bytes(5000, 0), Bytes(1, 0), Bytes(70000, 0)}},
        {"the escape game's records", escape},
        {"the page game's records", page},
        {"the page game's records in pieces of 100 kB",
         {slice(pageRecords, 0, 100000), slice(pageRecords, 100000, 6428)}},
        {"random bytes, more than a stored block", {noise}},
        {"random bytes in pieces",
         {slice(noise, 0, 1), slice(noise, 1, 65535), slice(noise, 65536, 4464)}},
        {"a piece again", {slice(noise, 0, 3000), slice(noise, 0, 3000)}},
        {"a match that begins in the piece before",
         {{'a', 'b', 'c', 'a', 'b'}, {'c', 'a', 'b', 'c'}}},
        {"a match 32768 back, then bytes 32769 back",
         {slice(noise, 0, 32768), slice(noise, 0, 300), slice(noise, 299, 400)}},
    };
}

TEST(CompactDeflate, EachPieceInflatesToItselfWithZlibAndOurInflater) {
    for (const PieceCase& pieceCase : pieceCases()) {
        SCOPED_TRACE(pieceCase.name);
        std::vector<size_t> ends;
        const Bytes stream = compactPieces(pieceCase.pieces, ends);
        std::string fault;
        const Pieces byZlib = zlibInflatedPieces(stream, ends, fault);
        EXPECT_EQ(fault, "");
        EXPECT_EQ(byZlib, pieceCase.pieces);
        const InflaterHandle inflater = makeInflater();
        size_t from = 0;
        for (size_t at = 0; at < ends.size(); ++at) {
            ASSERT_GT(ends[at] - from, syncFlushEnd.size()) << "piece " << at;
            EXPECT_EQ(slice(stream, ends[at] - 4, 4), syncFlushEnd) << "piece " << at;
            Bytes out;
            EXPECT_EQ(inflatePiece(*inflater, stream.data() + from, ends[at] - from, 1 << 20, out),
                      "")
                << "piece " << at;
            EXPECT_EQ(out, pieceCase.pieces[at]) << "piece " << at;
            from = ends[at];
        }
        EXPECT_FALSE(inflateFinished(*inflater));
    }
}

// A block's type, from the first byte of a piece (after the bit that marks the last block).
unsigned firstBlockType(const Bytes& piece) {
    const DeflaterHandle deflater = makeDeflater();
    Bytes stream;
    deflatePiece(*deflater, piece.data(), piece.size(), stream);
    return (stream[0] >> 1) & 3;
}

TEST(CompactDeflate, EachBlockTakesItsShortestForm) {
    const Bytes records = joined(recordingRecords(pageFixture));
    const struct {
        const char* name;
        Bytes piece;
        unsigned type;
    } cases[] = {
        {"random bytes, stored", randomBytes(1000, 2), 0},
        {"a short text, in the fixed code", {'a', 'b', 'a', 'b', 'a', 'b', 'c'}, 1},
        {"a run, in the fixed code", Bytes(1000, 7), 1},
        {"records, in the fixed code", slice(records, 0, 4000), 1},
    };
    for (const auto& blockCase : cases)
        EXPECT_EQ(firstBlockType(blockCase.piece), blockCase.type) << blockCase.name;
}

// Stored, with a few bytes for each block's header; a run after them in a block of its own.
TEST(CompactDeflate, RandomBytesHardlyGrow) {
    for (const size_t size : {1, 1000, 65535, 65536, 200000})
        EXPECT_LE(compactSize({randomBytes(size, 3)}), size + size / 1000 + 10) << size << " bytes";
    Bytes thenARun = randomBytes(70000, 3);
    thenARun.resize(140000, 'r');
    // In the fixed code the random bytes alone would take 73.8 kB.
    EXPECT_LE(compactSize({thenARun}), 72000u);
}

// The size of `repeated` bytes of a piece that follows `gap` random bytes whose first bytes
// they repeat.
size_t repeatedPieceSize(size_t gap, size_t repeated) {
    const Bytes noise = randomBytes(gap, 4);
    const DeflaterHandle deflater = makeDeflater();
    Bytes stream;
    deflatePiece(*deflater, noise.data(), noise.size(), stream);
    const size_t before = stream.size();
    deflatePiece(*deflater, noise.data(), repeated, stream);
    return stream.size() - before;
}

TEST(CompactDeflate, MatchesReachBackAWindowAcrossPieces) {
    // 2000 bytes as eight matches.
    EXPECT_LT(repeatedPieceSize(100, 100), 20u);
    EXPECT_LT(repeatedPieceSize(32768, 2000), 40u);
    // Out of reach: stored.
    EXPECT_GT(repeatedPieceSize(32769, 2000), 2000u);
}

// The page's records come to at most 50 kB a minute of play, and no more than zlib makes of
// them at its default level.
TEST(CompactDeflate, RecordsComeCloseToZlibsSize) {
    for (const std::string& fixture : {escapeFixture, pageFixture}) {
        SCOPED_TRACE(fixture);
        const Pieces records = recordingRecords(fixture);
        const size_t ours = compactSize(records);
        const size_t zlibs = zlibPieces(records, {}).size();
        const std::string name = fixture == pageFixture ? "page" : "escape";
        RecordProperty(name + "_records", int(joined(records).size()));
        RecordProperty(name + "_compact", int(ours));
        RecordProperty(name + "_zlib", int(zlibs));
        EXPECT_LE(ours, zlibs);
    }
    const size_t ours = compactSize(recordingRecords(pageFixture));
    EXPECT_LE(double(ours) * 60 / pageFixtureSeconds, 50000.0);
}

TEST(CompactDeflate, ChecksumIsZlibsCrc32) {
    const std::string check = "123456789";
    EXPECT_EQ(chunkChecksum(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
              0xCBF43926u);
    for (const size_t size : {0, 1, 255, 4096, 70000}) {
        const Bytes bytes = randomBytes(size, uint32_t(size));
        EXPECT_EQ(chunkChecksum(bytes.data(), bytes.size()),
                  crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())))
            << size << " bytes";
    }
}

}  // namespace
