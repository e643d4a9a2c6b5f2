// recording_inflate_compact.cpp -- the chunks decompressed by an inflater of our own, for the page
//
// It reads stored, fixed and dynamic blocks, from any writer. A piece may end anywhere: what it
// leaves undecoded (a block's header or a symbol cut short) waits for the next piece, and its
// output is what its whole symbols and stored bytes give, as zlib's is. A code is taken only
// when it is complete, or when it is a lone code of one bit or none at all (a distance code of
// a block without matches), which zlib takes too; such a code's unused bit is refused as soon
// as it is read. After a fault the stream stays refused.
#include <algorithm>
#include <array>
#include <span>

#include "recording/deflate_format.h"
#include "recording/recording_inflate.h"

namespace {

const std::string undecodable = "deflated data that does not decode";
const std::string bytesAfterTheEnd = "bytes after the deflate stream's end";

// A prefix code in canonical form: how many codes each length has, and the symbols in the
// order of their codes.
struct DecodeCode {
    std::array<uint16_t, longestHuffmanCode + 1> counts{};
    std::array<uint16_t, lengthSymbols> symbols{};
    int longest = 0;
};

// The code of `lengths`, or false for one that is over-subscribed, or incomplete other than
// as the lone codes above (`loneAllowed`; a code length code must be complete or empty).
bool buildCode(std::span<const uint8_t> lengths, bool loneAllowed, DecodeCode& code) {
    code = DecodeCode{};
    for (const uint8_t length : lengths) {
        if (length > 0) {
            ++code.counts[length];
            code.longest = std::max(code.longest, int(length));
        }
    }
    int left = 1;
    for (int length = 1; length <= longestHuffmanCode; ++length) {
        left = 2 * left - code.counts[length];
        if (left < 0)
            return false;
    }
    if (left > 0 && code.longest > (loneAllowed ? 1 : 0))
        return false;
    std::array<uint16_t, longestHuffmanCode + 1> next{};
    for (int length = 1; length < longestHuffmanCode; ++length)
        next[length + 1] = uint16_t(next[length] + code.counts[length]);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] > 0)
            code.symbols[next[lengths[symbol]]++] = uint16_t(symbol);
    }
    return true;
}

const DecodeCode& fixedLengthCode() {
    static const DecodeCode code = [] {
        std::array<uint8_t, lengthSymbols> lengths{};
        for (size_t symbol = 0; symbol < lengthSymbols; ++symbol)
            lengths[symbol] = uint8_t(fixedLengthBits(symbol));
        DecodeCode fixed;
        buildCode(lengths, false, fixed);
        return fixed;
    }();
    return code;
}

const DecodeCode& fixedDistanceCode() {
    static const DecodeCode code = [] {
        std::array<uint8_t, distanceSymbols> lengths{};
        lengths.fill(fixedDistanceBits);
        DecodeCode fixed;
        buildCode(lengths, false, fixed);
        return fixed;
    }();
    return code;
}

// Bits from the low end of each byte; `starved` once a read runs past the bytes, which then
// gives 0.
struct BitReader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;  // in bits
    bool starved = false;
};

uint32_t takeBits(BitReader& reader, size_t count) {
    if (reader.starved || reader.at + count > 8 * reader.bytes.size()) {
        reader.starved = true;
        return 0;
    }
    uint32_t value = 0;
    for (size_t got = 0; got < count;) {
        const size_t offset = reader.at & 7;
        const size_t take = std::min(8 - offset, count - got);
        const uint32_t bits = (reader.bytes[reader.at >> 3] >> offset) & ((1u << take) - 1);
        value |= bits << got;
        got += take;
        reader.at += take;
    }
    return value;
}

int takeBit(BitReader& reader) {
    if (reader.starved || reader.at >= 8 * reader.bytes.size()) {
        reader.starved = true;
        return 0;
    }
    const int bit = (reader.bytes[reader.at >> 3] >> (reader.at & 7)) & 1;
    ++reader.at;
    return bit;
}

constexpr int invalidSymbol = -1;

// The next symbol, read a bit at a time from the top of its code: invalidSymbol for bits
// that begin no code (or when starved).
int takeSymbol(BitReader& reader, const DecodeCode& code) {
    int value = 0;
    int first = 0;  // the first code of this length
    int index = 0;  // of that code's symbol
    for (int length = 1; length <= code.longest; ++length) {
        value |= takeBit(reader);
        if (reader.starved)
            return invalidSymbol;
        const int count = code.counts[length];
        if (value - first < count)
            return code.symbols[index + value - first];
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    // A code without codes still takes its bit, as zlib's does.
    if (code.longest == 0)
        takeBits(reader, 1);
    return invalidSymbol;
}

}  // namespace

enum class Stage : uint8_t { BlockStart, StoredBytes, CodedBytes, Finished, Refused };

struct Inflater {
    std::vector<uint8_t> input;  // from the byte of the next bit on
    size_t bitAt = 0;            // the next bit, counted from input[0]
    Stage stage = Stage::BlockStart;
    bool lastBlock = false;
    size_t storedLeft = 0;
    DecodeCode lengthCode;
    DecodeCode distanceCode;
    // At least a window of the output before the piece (all of it, when there is less), then
    // the piece's output.
    std::vector<uint8_t> history;
    size_t pieceStart = 0;  // where the piece's output begins in the history
    size_t limit = 0;
};

namespace {

enum class Step : uint8_t { Done, Starved, Undecodable, TooMuch };

// The rest of a header whose code length code has no codes: zlib reads each of the lengths
// as one bit and refuses only once it has read them all, so a piece that ends within them
// waits for the next, as it does there.
Step skipLengths(BitReader& reader, size_t lengths) {
    for (; lengths > 0 && !reader.starved; lengths -= std::min<size_t>(lengths, 16))
        takeBits(reader, std::min<size_t>(lengths, 16));
    return reader.starved ? Step::Starved : Step::Undecodable;
}

// The code lengths of a dynamic block into `lengths`, `count` of them, in the code length code.
Step takeCodeLengths(BitReader& reader, const DecodeCode& code, size_t count,
                     std::span<uint8_t> lengths) {
    for (size_t have = 0; have < count;) {
        const int symbol = takeSymbol(reader, code);
        if (reader.starved)
            return Step::Starved;
        if (symbol == invalidSymbol)
            return Step::Undecodable;
        if (unsigned(symbol) < repeatPrevious) {
            lengths[have++] = uint8_t(symbol);
            continue;
        }
        size_t repeat = 0;
        if (unsigned(symbol) == repeatPrevious)
            repeat = 3 + takeBits(reader, 2);
        else if (unsigned(symbol) == repeatZeros)
            repeat = 3 + takeBits(reader, 3);
        else  // 18
            repeat = 11 + takeBits(reader, 7);
        if (reader.starved)
            return Step::Starved;
        if ((unsigned(symbol) == repeatPrevious && have == 0) || have + repeat > count)
            return Step::Undecodable;
        const uint8_t value = unsigned(symbol) == repeatPrevious ? lengths[have - 1] : 0;
        std::fill_n(lengths.begin() + ptrdiff_t(have), repeat, value);
        have += repeat;
    }
    return Step::Done;
}

// A dynamic block's header, after its type: its codes, into the inflater only when whole.
Step takeDynamicCodes(Inflater& inflater, BitReader& reader) {
    const size_t lengthCount = takeBits(reader, 5) + firstLengthSymbol;
    const size_t distanceCount = takeBits(reader, 5) + 1;
    const size_t orderCount = takeBits(reader, 4) + 4;
    if (reader.starved)
        return Step::Starved;
    if (lengthCount > usedLengthSymbols || distanceCount > usedDistanceSymbols)
        return Step::Undecodable;
    std::array<uint8_t, codeLengthSymbols> codeLengthLengths{};
    for (size_t at = 0; at < orderCount; ++at)
        codeLengthLengths[codeLengthOrder[at]] = uint8_t(takeBits(reader, 3));
    if (reader.starved)
        return Step::Starved;
    DecodeCode codeLengthCode;
    if (!buildCode(codeLengthLengths, false, codeLengthCode))
        return Step::Undecodable;
    if (codeLengthCode.longest == 0)
        return skipLengths(reader, lengthCount + distanceCount);
    std::array<uint8_t, usedLengthSymbols + usedDistanceSymbols> lengths{};
    const Step step = takeCodeLengths(reader, codeLengthCode, lengthCount + distanceCount, lengths);
    if (step != Step::Done)
        return step;
    const std::span<const uint8_t> all(lengths.data(), lengthCount + distanceCount);
    DecodeCode lengthCode;
    DecodeCode distanceCode;
    if (lengths[endOfBlockSymbol] == 0 || !buildCode(all.first(lengthCount), true, lengthCode) ||
        !buildCode(all.subspan(lengthCount), true, distanceCode)) {
        return Step::Undecodable;
    }
    inflater.lengthCode = lengthCode;
    inflater.distanceCode = distanceCode;
    return Step::Done;
}

Step takeBlockHeader(Inflater& inflater) {
    BitReader reader{inflater.input, inflater.bitAt};
    const bool last = takeBits(reader, 1) != 0;
    const uint32_t type = takeBits(reader, 2);
    if (reader.starved)
        return Step::Starved;
    if (type == storedBlock) {
        reader.at = (reader.at + 7) & ~size_t(7);
        const uint32_t length = takeBits(reader, 16);
        const uint32_t complement = takeBits(reader, 16);
        if (reader.starved)
            return Step::Starved;
        if (length != (~complement & 0xFFFF))
            return Step::Undecodable;
        inflater.storedLeft = length;
        inflater.stage = Stage::StoredBytes;
    } else if (type == fixedBlock) {
        inflater.lengthCode = fixedLengthCode();
        inflater.distanceCode = fixedDistanceCode();
        inflater.stage = Stage::CodedBytes;
    } else if (type == dynamicBlock) {
        const Step step = takeDynamicCodes(inflater, reader);
        if (step != Step::Done)
            return step;
        inflater.stage = Stage::CodedBytes;
    } else {
        return Step::Undecodable;
    }
    inflater.lastBlock = last;
    inflater.bitAt = reader.at;
    return Step::Done;
}

bool roomFor(const Inflater& inflater, size_t bytes) {
    return inflater.history.size() - inflater.pieceStart + bytes <= inflater.limit;
}

void endBlock(Inflater& inflater) {
    inflater.stage = inflater.lastBlock ? Stage::Finished : Stage::BlockStart;
}

// A stored block's bytes, as many as the piece has.
Step copyStoredBytes(Inflater& inflater) {
    const size_t byteAt = inflater.bitAt / 8;
    const size_t count = std::min(inflater.storedLeft, inflater.input.size() - byteAt);
    if (!roomFor(inflater, count))
        return Step::TooMuch;
    const auto from = inflater.input.begin() + ptrdiff_t(byteAt);
    inflater.history.insert(inflater.history.end(), from, from + ptrdiff_t(count));
    inflater.bitAt += 8 * count;
    inflater.storedLeft -= count;
    if (inflater.storedLeft > 0)
        return Step::Starved;
    endBlock(inflater);
    return Step::Done;
}

// One literal, match or end of block of a coded block.
Step takeCodedSymbol(Inflater& inflater) {
    BitReader reader{inflater.input, inflater.bitAt};
    const int symbol = takeSymbol(reader, inflater.lengthCode);
    if (reader.starved)
        return Step::Starved;
    if (symbol == invalidSymbol || size_t(symbol) >= firstLengthSymbol + lengthCodes)
        return Step::Undecodable;
    std::vector<uint8_t>& history = inflater.history;
    if (unsigned(symbol) < endOfBlockSymbol) {
        if (!roomFor(inflater, 1))
            return Step::TooMuch;
        history.push_back(uint8_t(symbol));
    } else if (unsigned(symbol) == endOfBlockSymbol) {
        endBlock(inflater);
    } else {
        const size_t lengthCode = size_t(symbol) - firstLengthSymbol;
        const size_t length =
            lengthBase[lengthCode] + takeBits(reader, lengthExtraBits[lengthCode]);
        const int distanceCode = takeSymbol(reader, inflater.distanceCode);
        if (reader.starved)
            return Step::Starved;
        if (distanceCode == invalidSymbol || size_t(distanceCode) >= usedDistanceSymbols)
            return Step::Undecodable;
        const size_t distance =
            distanceBase[distanceCode] + takeBits(reader, distanceExtraBits[distanceCode]);
        if (reader.starved)
            return Step::Starved;
        if (distance > history.size())
            return Step::Undecodable;
        if (!roomFor(inflater, length))
            return Step::TooMuch;
        const size_t at = history.size();
        history.resize(at + length);
        for (size_t copied = 0; copied < length; ++copied)
            history[at + copied] = history[at + copied - distance];
    }
    inflater.bitAt = reader.at;
    return Step::Done;
}

// All that the input gives, up to where it runs out, the stream ends or a fault.
Step inflateInput(Inflater& inflater) {
    Step step = Step::Done;
    while (step == Step::Done) {
        switch (inflater.stage) {
            case Stage::BlockStart:
                step = takeBlockHeader(inflater);
                break;
            case Stage::StoredBytes:
                step = copyStoredBytes(inflater);
                break;
            case Stage::CodedBytes:
                step = takeCodedSymbol(inflater);
                break;
            case Stage::Finished:
            case Stage::Refused:
                return Step::Done;
        }
    }
    return step;
}

}  // namespace

void InflaterEnd::operator()(Inflater* inflater) const {
    delete inflater;
}

InflaterHandle makeInflater() {
    return InflaterHandle(new Inflater);
}

std::string inflatePiece(Inflater& inflater, const uint8_t* bytes, size_t size, size_t limit,
                         std::vector<uint8_t>& out) {
    out.clear();
    if (inflater.stage == Stage::Refused)
        return undecodable;
    if (inflater.stage == Stage::Finished)
        return size == 0 ? "" : bytesAfterTheEnd;
    inflater.input.insert(inflater.input.end(), bytes, bytes + size);
    inflater.pieceStart = inflater.history.size();
    inflater.limit = limit;
    const Step step = inflateInput(inflater);
    out.assign(inflater.history.begin() + ptrdiff_t(inflater.pieceStart), inflater.history.end());
    std::string fault;
    if (step == Step::Undecodable)
        fault = undecodable;
    else if (step == Step::TooMuch)
        fault = "a chunk of more than " + std::to_string(limit) + " bytes of records";
    else if (inflater.stage == Stage::Finished && inflater.input.size() > (inflater.bitAt + 7) / 8)
        fault = bytesAfterTheEnd;
    if (step == Step::Undecodable || step == Step::TooMuch)
        inflater.stage = Stage::Refused;
    // Cut back to a window once it holds two, so that small pieces do not move it each time.
    if (inflater.history.size() > 2 * deflateWindowSize) {
        const auto gone = ptrdiff_t(inflater.history.size() - deflateWindowSize);
        inflater.history.erase(inflater.history.begin(), inflater.history.begin() + gone);
    }
    inflater.input.erase(inflater.input.begin(),
                         inflater.input.begin() + ptrdiff_t(inflater.bitAt / 8));
    inflater.bitAt %= 8;
    return fault;
}

bool inflateFinished(const Inflater& inflater) {
    return inflater.stage == Stage::Finished;
}
