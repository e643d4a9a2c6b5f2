// recording_deflate_stored.cpp -- the chunks as deflate's stored blocks, for a build without zlib
//
// A stored block is a header byte (not the last block, type 00, padding to the byte), its
// length and the length's complement (16 bits each, low byte first) and that many bytes as
// they are. Every block ends on a byte, so the end of a piece is a sync flush already.
#include "hosts/replay/recording_deflate.h"

#include <algorithm>
#include <array>

namespace {

constexpr size_t largestBlock = 0xFFFF;
constexpr uint8_t storedBlockHeader = 0;
constexpr uint32_t crcPolynomial = 0xEDB88320;

void putLittle16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putStoredBlock(std::vector<uint8_t>& out, const uint8_t* bytes, size_t size) {
    out.push_back(storedBlockHeader);
    putLittle16(out, size);
    putLittle16(out, ~size & largestBlock);
    out.insert(out.end(), bytes, bytes + size);
}

std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value >> 1) ^ (value & 1 ? crcPolynomial : 0);
        table[byte] = value;
    }
    return table;
}

}  // namespace

// The stored blocks keep no state between pieces.
struct Deflater {};

void DeflaterEnd::operator()(Deflater* deflater) const {
    delete deflater;
}

DeflaterHandle makeDeflater() {
    return DeflaterHandle(new Deflater);
}

void deflatePiece(Deflater&, const uint8_t* bytes, size_t size, std::vector<uint8_t>& out) {
    size_t done = 0;
    do {
        const size_t block = std::min(size - done, largestBlock);
        putStoredBlock(out, bytes + done, block);
        done += block;
    } while (done < size);
}

uint32_t chunkChecksum(const uint8_t* bytes, size_t size) {
    static const std::array<uint32_t, 256> table = crcTable();
    uint32_t crc = 0xFFFFFFFF;
    for (size_t at = 0; at < size; ++at)
        crc = (crc >> 8) ^ table[(crc ^ bytes[at]) & 0xFF];
    return ~crc;
}
