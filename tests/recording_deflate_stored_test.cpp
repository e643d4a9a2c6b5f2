// recording_deflate_stored_test.cpp -- the browser's stored-block deflate, read back by zlib
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "hosts/replay/recording_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deflates pseudo-random input piece by piece with deflatePiece and, after each piece, has zlib
// inflate the whole stream so far, which must give back all the input up to there. A second test
// holds chunkChecksum against zlib's CRC-32. The random bytes are seeded with their count, so a
// size gives the same input in every run.
Bytes randomBytes(size_t size) {
    std::mt19937 random{uint32_t(size)};
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// What zlib's raw inflate makes of `stream`, read as the recording reader reads a chunk; a
// stream that does not decode fails the test.
Bytes inflated(const Bytes& stream) {
    z_stream inflater{};
    // Negative window bits mean raw deflate with a 32 KiB window and no zlib header or trailer.
    EXPECT_EQ(inflateInit2(&inflater, -15), Z_OK);
    // Stored blocks never come out longer than the stream that holds them, so this is room enough;
    // the extra byte keeps the buffer from being empty for an empty stream.
    Bytes out(stream.size() + 1);
    inflater.next_in = const_cast<Bytef*>(stream.data());
    inflater.avail_in = uInt(stream.size());
    inflater.next_out = out.data();
    inflater.avail_out = uInt(out.size());
    // Z_OK and not Z_STREAM_END, as a flushed stream has no final block yet. With no input zlib
    // can make no progress and answers Z_BUF_ERROR.
    EXPECT_EQ(inflate(&inflater, Z_SYNC_FLUSH), stream.empty() ? Z_BUF_ERROR : Z_OK);
    EXPECT_EQ(inflater.avail_in, 0u) << "bytes left over";
    out.resize(out.size() - inflater.avail_out);
    inflateEnd(&inflater);
    return out;
}

struct PieceCase {
    size_t size;
    // Must ascend and stay within size, since piece lengths are unsigned differences. A repeated
    // cut makes an empty piece: 200000 with cuts 1, 65536, 65536 gives pieces of 1, 65535, 0 and
    // 134464 bytes.
    std::vector<size_t> cuts;  // where the input is cut into pieces, each one flushed
};

TEST(StoredDeflate, piecesInflateToTheInputSoFar) {
    // A stored block holds at most 65535 bytes, so the sizes and cuts lie on and around multiples
    // of that.
    const PieceCase cases[] = {
        {0, {}},           {1, {}},     {65535, {}},      {65536, {}},
        {200000, {}},      {1, {0, 1}}, {65536, {65535}}, {200000, {1, 65536, 65536}},
        {200000, {131070}}};
    for (const PieceCase& pieceCase : cases) {
        SCOPED_TRACE(std::to_string(pieceCase.size) + " bytes, " +
                     std::to_string(pieceCase.cuts.size()) + " cuts");
        const Bytes input = randomBytes(pieceCase.size);
        std::vector<size_t> ends = pieceCase.cuts;
        ends.push_back(input.size());
        const DeflaterHandle deflater = makeDeflater();
        Bytes stream;
        size_t done = 0;
        for (const size_t end : ends) {
            const size_t before = stream.size();
            deflatePiece(*deflater, input.data() + done, end - done, stream);
            EXPECT_GT(stream.size(), before) << "an empty piece at byte " << done;
            done = end;
            EXPECT_EQ(inflated(stream), Bytes(input.begin(), input.begin() + done));
        }
    }
}

TEST(StoredDeflate, checksumIsZlibsCrc32) {
    const std::string check = "123456789";
    EXPECT_EQ(chunkChecksum(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
              0xCBF43926u);
    for (const size_t size : {0, 1, 255, 4096, 70000}) {
        const Bytes bytes = randomBytes(size);
        EXPECT_EQ(chunkChecksum(bytes.data(), bytes.size()),
                  crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())))
            << size << " bytes";
    }
}

}  // namespace
