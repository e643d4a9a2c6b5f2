// zlib_pieces.cpp -- zlib's raw deflate and inflate on pieces, and a recording's chunks
#include "tests/zlib_pieces.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <zlib.h>

namespace {

// Runs zlib on raw deflate data piece by piece. One z_stream lives through each whole call, so a
// later piece may refer back to bytes of earlier ones and the pieces must go through in order. The
// recording reader moves a byte cursor over magic, version, header and chunks; the deflating and
// inflating functions mark piece boundaries as running totals. Negative window bits tell zlib
// there is no header or trailer.
constexpr int rawWindowBits = -15;
constexpr int memoryLevel = 8;
constexpr size_t magicSize = 18;
constexpr size_t checksumSize = 4;

// Takes seven bits from each byte, lowest group first, until a byte below 0x80, and leaves `at`
// just behind it. The bytes AC 02 give 0x2C + (2 << 7) = 300.
uint64_t takeVarint(const Bytes& bytes, size_t& at) {
    uint64_t value = 0;
    for (int shift = 0; at < bytes.size(); shift += 7) {
        const uint8_t byte = bytes[at++];
        value |= uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            return value;
    }
    throw std::runtime_error("a varint cut short");
}

}  // namespace

std::vector<Bytes> recordingRecords(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() < magicSize)
        throw std::runtime_error(path + ": not a recording");
    size_t at = magicSize;
    if (takeVarint(bytes, at) != 2)
        throw std::runtime_error(path + ": not format version 2");
    // The right side runs first, so `at` already stands behind the varint when the header's length
    // and checksum are added.
    at += takeVarint(bytes, at) + checksumSize;
    z_stream stream{};
    if (inflateInit2(&stream, rawWindowBits) != Z_OK)
        throw std::runtime_error("no inflater");
    std::vector<Bytes> records;
    while (at < bytes.size()) {
        const size_t length = takeVarint(bytes, at);
        if (at + length + checksumSize > bytes.size())
            throw std::runtime_error(path + ": a chunk cut short");
        // A single inflate call must use up the whole chunk, so its output has to fit in this 1
        // MiB; input left over counts as a failure.
        Bytes chunk(1 << 20);
        stream.next_in = const_cast<Bytef*>(bytes.data() + at);
        stream.avail_in = uInt(length);
        stream.next_out = chunk.data();
        stream.avail_out = uInt(chunk.size());
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        if ((result != Z_OK && result != Z_STREAM_END) || stream.avail_in != 0)
            throw std::runtime_error(path + ": a chunk that does not inflate");
        chunk.resize(chunk.size() - stream.avail_out);
        records.push_back(std::move(chunk));
        at += length + checksumSize;
    }
    inflateEnd(&stream);
    return records;
}

Bytes zlibPieces(const std::vector<Bytes>& pieces, const ZlibSetting& setting,
                 std::vector<size_t>* ends) {
    z_stream stream{};
    if (deflateInit2(&stream, setting.level, Z_DEFLATED, rawWindowBits, memoryLevel,
                     setting.strategy) != Z_OK) {
        throw std::runtime_error("no deflater");
    }
    Bytes out;
    for (size_t at = 0; at < pieces.size(); ++at) {
        const bool last = setting.finish && at + 1 == pieces.size();
        stream.next_in = const_cast<Bytef*>(pieces[at].data());
        stream.avail_in = uInt(pieces[at].size());
        int result = Z_OK;
        // A full buffer may mean that more output is waiting, so the call repeats until room is
        // left; the last piece must also reach Z_STREAM_END to be complete.
        do {
            const size_t done = out.size();
            out.resize(done + 4096);
            stream.next_out = out.data() + done;
            stream.avail_out = 4096;
            result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
            out.resize(done + 4096 - stream.avail_out);
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
        if (ends)
            ends->push_back(out.size());
    }
    deflateEnd(&stream);
    return out;
}

std::vector<Bytes> zlibInflatedPieces(const Bytes& stream, const std::vector<size_t>& ends,
                                      std::string& fault) {
    z_stream inflater{};
    if (inflateInit2(&inflater, rawWindowBits) != Z_OK)
        throw std::runtime_error("no inflater");
    std::vector<Bytes> pieces;
    fault.clear();
    for (size_t at = 0; at < ends.size() && fault.empty(); ++at) {
        // With `ends` of 10 and 25, the second piece is the 15 bytes from offset 10.
        const size_t from = at == 0 ? 0 : ends[at - 1];
        inflater.next_in = const_cast<Bytef*>(stream.data() + from);
        inflater.avail_in = uInt(ends[at] - from);
        // Added before inflating, so a refused piece still leaves what it yielded as the last
        // entry.
        Bytes& out = pieces.emplace_back();
        int result = Z_OK;
        do {
            const size_t done = out.size();
            out.resize(done + 65536);
            inflater.next_out = out.data() + done;
            inflater.avail_out = 65536;
            result = inflate(&inflater, Z_SYNC_FLUSH);
            out.resize(done + 65536 - inflater.avail_out);
        } while (result == Z_OK && (inflater.avail_in > 0 || inflater.avail_out == 0));
        // Z_BUF_ERROR is no refusal: it comes when the output filled just as the input ran out and
        // one more call had nothing to do.
        if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END)
            fault = inflater.msg ? inflater.msg : "zlib refused it";
        else if (inflater.avail_in > 0)
            fault = "bytes after the end";
    }
    inflateEnd(&inflater);
    return pieces;
}

Bytes randomBytes(size_t size, uint32_t seed) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform.
    std::mt19937 random{seed};
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}
