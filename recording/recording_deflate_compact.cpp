// recording_deflate_compact.cpp -- the chunks compressed by a deflate of our own, for the page
//
// Matches are looked for over the whole stream so far, through hash chains of its last 32 KiB,
// with one step of lazy matching: a match is put off when the next byte starts a longer one.
// Each block goes out in the fixed code, or as stored bytes when that is shorter. Codes of a
// block's own would carry their description in every piece, which a piece of a quarter second
// of the page's records (about 500 bytes) does not win back: on a page's recording they saved
// 0.01%. A piece ends with an empty stored block, as zlib's sync flush does, so that it ends
// on a byte and inflates to all of its input.
#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <utility>

#include "recording/deflate_format.h"
#include "recording/recording_deflate.h"

namespace {

constexpr int hashBits = 15;
constexpr size_t hashSize = size_t(1) << hashBits;
constexpr uint32_t windowMask = deflateWindowSize - 1;
// How many earlier places a match is looked for at (short of the longest match), and the
// length below which the next byte is tried for a longer match. On the page's recordings
// 64 places give 2% more bytes than 256, and 1024 only 0.8% fewer for 1.6 times the time.
constexpr int chainLength = 256;
constexpr size_t lazyBelow = 32;
// The tokens of one block at most: a long piece is stored where it does not compress and coded
// where it does, with its tokens in bounded memory.
constexpr size_t blockTokens = 16384;
constexpr size_t largestStoredBlock = 0xFFFF;
constexpr uint32_t crcPolynomial = 0xEDB88320;

// A literal byte, or a match of `value` bytes `distance` back.
struct Token {
    uint16_t value = 0;
    uint16_t distance = 0;  // 0 for a literal
};

struct Match {
    size_t length = 0;  // 0: none
    size_t distance = 0;
};

// Bits go out from the low end of each byte, as deflate packs them.
struct BitWriter {
    std::vector<uint8_t>& out;
    uint64_t bits = 0;
    int count = 0;
};

void putBits(BitWriter& writer, uint32_t value, int count) {
    writer.bits |= uint64_t(value) << writer.count;
    writer.count += count;
    while (writer.count >= 8) {
        writer.out.push_back(uint8_t(writer.bits));
        writer.bits >>= 8;
        writer.count -= 8;
    }
}

void alignToByte(BitWriter& writer) {
    if (writer.count > 0)
        putBits(writer, 0, 8 - writer.count);
}

// The fixed literal/length code: each symbol's length, and its code with its bits in the order
// they go out (a Huffman code is written from its top bit).
struct PrefixCode {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
};

uint16_t reversedBits(uint32_t value, int count) {
    uint32_t reversed = 0;
    for (int bit = 0; bit < count; ++bit)
        reversed |= ((value >> bit) & 1) << (count - 1 - bit);
    return uint16_t(reversed);
}

// The canonical code of these lengths, each above 0: shorter codes first, and within a
// length, by symbol.
PrefixCode canonicalCode(std::vector<uint8_t> lengths) {
    std::array<uint32_t, longestHuffmanCode + 1> counts{};
    for (const uint8_t length : lengths)
        ++counts[length];
    std::array<uint32_t, longestHuffmanCode + 1> next{};
    for (int length = 2; length <= longestHuffmanCode; ++length)
        next[length] = (next[length - 1] + counts[length - 1]) << 1;
    PrefixCode code{std::move(lengths), {}};
    for (const uint8_t length : code.lengths)
        code.codes.push_back(reversedBits(next[length]++, length));
    return code;
}

// The symbol of a length (3 to 258) less 257, and of a distance (1 to 32768): past the first
// few, each power of two is split in four for lengths and in two for distances.
size_t lengthCodeOf(size_t length) {
    if (length == longestMatch)
        return lengthCodes - 1;
    const size_t value = length - shortestMatch;
    if (value < 8)
        return value;
    const int top = std::bit_width(value) - 1;
    return size_t(4 * (top - 1)) + ((value >> (top - 2)) & 3);
}

size_t distanceCodeOf(size_t distance) {
    const size_t value = distance - 1;
    if (value < 4)
        return value;
    const int top = std::bit_width(value) - 1;
    return size_t(2 * top) + ((value >> (top - 1)) & 1);
}

const PrefixCode& fixedLengthCode() {
    static const PrefixCode code = [] {
        std::vector<uint8_t> lengths(lengthSymbols);
        for (size_t symbol = 0; symbol < lengthSymbols; ++symbol)
            lengths[symbol] = uint8_t(fixedLengthBits(symbol));
        return canonicalCode(std::move(lengths));
    }();
    return code;
}

// The fixed distance code is the distance symbol in five bits.
void putDistance(BitWriter& writer, size_t distance) {
    const size_t code = distanceCodeOf(distance);
    putBits(writer, reversedBits(uint32_t(code), fixedDistanceBits), fixedDistanceBits);
    putBits(writer, uint32_t(distance - distanceBase[code]), distanceExtraBits[code]);
}

void putTokens(BitWriter& writer, const std::vector<Token>& tokens) {
    const PrefixCode& lengths = fixedLengthCode();
    for (const Token& token : tokens) {
        if (token.distance == 0) {
            putBits(writer, lengths.codes[token.value], lengths.lengths[token.value]);
            continue;
        }
        const size_t lengthCode = lengthCodeOf(token.value);
        const size_t lengthSymbol = firstLengthSymbol + lengthCode;
        putBits(writer, lengths.codes[lengthSymbol], lengths.lengths[lengthSymbol]);
        putBits(writer, uint32_t(token.value - lengthBase[lengthCode]),
                lengthExtraBits[lengthCode]);
        putDistance(writer, token.distance);
    }
    putBits(writer, lengths.codes[endOfBlockSymbol], lengths.lengths[endOfBlockSymbol]);
}

// Stored blocks of `size` bytes (none for no bytes); a stored block ends on a byte.
void putStoredBlocks(BitWriter& writer, const uint8_t* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const size_t block = std::min(size - done, largestStoredBlock);
        putBits(writer, storedBlock << 1, 3);
        alignToByte(writer);
        putBits(writer, uint32_t(block), 16);
        putBits(writer, uint32_t(~block & largestStoredBlock), 16);
        writer.out.insert(writer.out.end(), bytes + done, bytes + done + block);
        done += block;
    }
}

// The bits of `tokens` in the fixed code, with the end of their block.
size_t fixedCodeBits(const std::vector<Token>& tokens) {
    const PrefixCode& lengths = fixedLengthCode();
    size_t bits = lengths.lengths[endOfBlockSymbol];
    for (const Token& token : tokens) {
        if (token.distance == 0) {
            bits += lengths.lengths[token.value];
            continue;
        }
        const size_t lengthCode = lengthCodeOf(token.value);
        bits += size_t(lengths.lengths[firstLengthSymbol + lengthCode]) +
                lengthExtraBits[lengthCode] + fixedDistanceBits +
                distanceExtraBits[distanceCodeOf(token.distance)];
    }
    return bits;
}

// One block of `tokens`, which stand for `size` bytes at `bytes`: in the fixed code, or stored
// when that is no longer.
void putBlock(BitWriter& writer, const std::vector<Token>& tokens, const uint8_t* bytes,
              size_t size) {
    const size_t storedBlocks = (size + largestStoredBlock - 1) / largestStoredBlock;
    // Each stored block: its type, up to 7 bits to the byte, its length and the complement.
    const size_t storedBits = 8 * size + storedBlocks * (3 + 7 + 32);
    if (storedBits <= 3 + fixedCodeBits(tokens)) {
        putStoredBlocks(writer, bytes, size);
        return;
    }
    putBits(writer, fixedBlock << 1, 3);
    putTokens(writer, tokens);
}

// An empty stored block: it brings the stream to a byte, where all of the input so far
// inflates.
void putSyncFlush(BitWriter& writer) {
    putBits(writer, storedBlock << 1, 3);
    alignToByte(writer);
    putBits(writer, 0, 16);
    putBits(writer, 0xFFFF, 16);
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

uint32_t hashOf(const uint8_t* bytes) {
    const uint32_t three = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
    return (three * 2654435761u) >> (32 - hashBits);
}

}  // namespace

// The stream's last bytes: at least a window of them before the piece being compressed (all,
// when there are fewer), then the piece. The chains count stream positions modulo 2^32: only
// differences within the window are taken from them, and a match is checked byte by byte.
struct Deflater {
    std::vector<uint8_t> history;
    uint32_t historyStart = 0;  // the stream position of history[0]
    uint32_t hashedUpTo = 0;    // the positions before it are in the chains
    // The latest position of each hash, and for each position the one before it of its hash.
    std::unique_ptr<uint32_t[]> latest = std::make_unique<uint32_t[]>(hashSize);
    std::unique_ptr<uint32_t[]> earlier = std::make_unique<uint32_t[]>(deflateWindowSize);
};

namespace {

// Takes into the chains each position before `end` (an index into the history) that has the
// three bytes of a match before `available`.
void hashUpTo(Deflater& deflater, size_t end, size_t available) {
    size_t at = deflater.hashedUpTo - deflater.historyStart;
    for (; at < end && at + shortestMatch <= available; ++at) {
        const uint32_t position = deflater.historyStart + uint32_t(at);
        uint32_t& latest = deflater.latest[hashOf(&deflater.history[at])];
        deflater.earlier[position & windowMask] = latest;
        latest = position;
    }
    deflater.hashedUpTo = deflater.historyStart + uint32_t(at);
}

// The longest match for the bytes at `at` that ends by `available`, among the latest places
// of their hash.
Match longestMatchAt(const Deflater& deflater, size_t at, size_t available) {
    Match best;
    if (at + shortestMatch > available)
        return best;
    const size_t limit = std::min(longestMatch, available - at);
    const size_t reach = std::min(deflateWindowSize, at);
    const uint8_t* here = &deflater.history[at];
    const uint32_t position = deflater.historyStart + uint32_t(at);
    uint32_t candidate = deflater.latest[hashOf(here)];
    size_t lastDistance = 0;
    for (int tries = chainLength; tries > 0 && best.length < limit; --tries) {
        const size_t distance = position - candidate;
        // The chain has run out of the window, or into a place taken since.
        if (distance <= lastDistance || distance > reach)
            break;
        lastDistance = distance;
        candidate = deflater.earlier[candidate & windowMask];
        const uint8_t* there = here - distance;
        if (there[best.length] != here[best.length])
            continue;
        size_t length = 0;
        while (length < limit && there[length] == here[length])
            ++length;
        if (length > best.length)
            best = {length, distance};
    }
    return best.length >= shortestMatch ? best : Match{};
}

// The tokens of history[from, end), in blocks.
void compressPiece(Deflater& deflater, size_t from, BitWriter& writer) {
    const size_t end = deflater.history.size();
    hashUpTo(deflater, from, end);
    std::vector<Token> tokens;
    size_t blockStart = from;
    size_t at = from;
    Match current = longestMatchAt(deflater, at, end);
    while (at < end) {
        hashUpTo(deflater, at + 1, end);
        const Match next = current.length > 0 && current.length < lazyBelow
                               ? longestMatchAt(deflater, at + 1, end)
                               : Match{};
        if (current.length == 0 || next.length > current.length) {
            tokens.push_back({deflater.history[at], 0});
            ++at;
            current = current.length == 0 ? longestMatchAt(deflater, at, end) : next;
        } else {
            tokens.push_back({uint16_t(current.length), uint16_t(current.distance)});
            at += current.length;
            hashUpTo(deflater, at, end);
            current = longestMatchAt(deflater, at, end);
        }
        if (tokens.size() >= blockTokens || at == end) {
            putBlock(writer, tokens, &deflater.history[blockStart], at - blockStart);
            tokens.clear();
            blockStart = at;
        }
    }
}

}  // namespace

void DeflaterEnd::operator()(Deflater* deflater) const {
    delete deflater;
}

DeflaterHandle makeDeflater() {
    return DeflaterHandle(new Deflater);
}

void deflatePiece(Deflater& deflater, const uint8_t* bytes, size_t size,
                  std::vector<uint8_t>& out) {
    const size_t from = deflater.history.size();
    deflater.history.insert(deflater.history.end(), bytes, bytes + size);
    BitWriter writer{out};
    compressPiece(deflater, from, writer);
    putSyncFlush(writer);
    // Cut back to a window once it holds two, so that small pieces do not move it each time.
    if (deflater.history.size() > 2 * deflateWindowSize) {
        const size_t gone = deflater.history.size() - deflateWindowSize;
        deflater.history.erase(deflater.history.begin(),
                               deflater.history.begin() + ptrdiff_t(gone));
        deflater.historyStart += uint32_t(gone);
    }
}

uint32_t chunkChecksum(const uint8_t* bytes, size_t size) {
    static const std::array<uint32_t, 256> table = crcTable();
    uint32_t crc = 0xFFFFFFFF;
    for (size_t at = 0; at < size; ++at)
        crc = (crc >> 8) ^ table[(crc ^ bytes[at]) & 0xFF];
    return ~crc;
}
