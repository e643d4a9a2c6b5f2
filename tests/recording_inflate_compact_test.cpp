// recording_inflate_compact_test.cpp -- the page's inflater on zlib's streams, cut anywhere, and
// on streams made by hand that it must refuse as zlib does
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "recording/recording_inflate.h"
#include "tests/zlib_pieces.h"

namespace {

using Pieces = std::vector<Bytes>;

// These texts are compared whole with what the inflater returns, so a change of its wording has to
// be made here too.
const std::string undecodable = "deflated data that does not decode";
const std::string bytesAfter = "bytes after the deflate stream's end";
constexpr size_t chunkLimit = 1 << 20;

Bytes slice(const Bytes& bytes, size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(size));
}

struct Inflated {
    // Holds the output of the refused piece too, as the last entry, so its size is the number of
    // pieces tried and not the number taken.
    Pieces pieces;
    std::string fault;  // of the first piece refused, which ends them
};

// The stream's pieces (ending at `ends`) through one inflater, up to the first it refuses.
Inflated compactInflated(const Bytes& stream, const std::vector<size_t>& ends,
                         size_t limit = chunkLimit) {
    // One inflater serves all the pieces, because a later piece may begin in the middle of a block
    // or copy from output that an earlier one gave.
    const InflaterHandle inflater = makeInflater();
    Inflated inflated;
    size_t from = 0;
    for (const size_t end : ends) {
        // The entry is added before the piece is inflated, which is why a refused piece is
        // counted.
        Bytes& out = inflated.pieces.emplace_back();
        inflated.fault = inflatePiece(*inflater, stream.data() + from, end - from, limit, out);
        if (!inflated.fault.empty())
            break;
        // The ends are offsets into the whole stream in rising order, so each piece starts where
        // the last one ended. Two equal ends make an empty piece.
        from = end;
    }
    return inflated;
}

std::vector<std::pair<std::string, Pieces>> zlibInputs() {
    // The run is longer than deflate's 32 KiB window, and the piece after it holds the same
    // letter, so a match may reach back into the piece before. The 70000 random bytes are more
    // than one stored block can hold, since its length has 16 bits.
    const Bytes run(100000, 'r');
    return {
        {"the page game's records", recordingRecords(SKYWARD_FIXTURES "/page-play-v2.rec")},
        {"the escape game's records", recordingRecords(SKYWARD_FIXTURES "/escape-round1-v2.rec")},
        {"random bytes", {randomBytes(70000, 5), {}, randomBytes(10, 6)}},
        {"a run of 100 kB, then one byte", {run, {'r'}}},
    };
}

TEST(CompactInflate, ReadsZlibsStreamsPieceByPiece) {
    const struct {
        const char* name;
        ZlibSetting setting;
    } settings[] = {
        {"level 0", {0, Z_DEFAULT_STRATEGY, false}},
        {"level 1", {1, Z_DEFAULT_STRATEGY, false}},
        {"level 6", {6, Z_DEFAULT_STRATEGY, false}},
        {"level 9", {9, Z_DEFAULT_STRATEGY, false}},
        {"fixed codes", {6, Z_FIXED, false}},
        {"Huffman only", {6, Z_HUFFMAN_ONLY, false}},
        {"runs only", {6, Z_RLE, false}},
        {"level 0, finished", {0, 0, true}},
        {"level 6, finished", {6, 0, true}},
        {"fixed codes, finished", {6, Z_FIXED, true}},
        {"Huffman only, finished", {6, Z_HUFFMAN_ONLY, true}},
    };
    for (const auto& [inputName, pieces] : zlibInputs()) {
        for (const auto& setting : settings) {
            SCOPED_TRACE(inputName + ", " + setting.name);
            std::vector<size_t> ends;
            const Bytes stream = zlibPieces(pieces, setting.setting, &ends);
            // The pieces are fed here one by one rather than through compactInflated, so that each
            // piece's fault and output are checked on their own and the inflater is still at hand
            // for the question at the end.
            const InflaterHandle inflater = makeInflater();
            size_t from = 0;
            for (size_t at = 0; at < pieces.size(); ++at) {
                Bytes out;
                EXPECT_EQ(
                    inflatePiece(*inflater, stream.data() + from, ends[at] - from, chunkLimit, out),
                    "");
                EXPECT_EQ(out, pieces[at]) << "piece " << at;
                from = ends[at];
            }
            // A stream that was merely flushed after its last piece has no final block, so it must
            // not count as finished even though all its data came out.
            EXPECT_EQ(inflateFinished(*inflater), setting.setting.finish);
        }
    }
}

// Cut into two anywhere, or into single bytes, a stream gives what zlib gives for each piece:
// what a piece leaves undecoded waits for the next.
TEST(CompactInflate, PiecesCutAnywhereGiveWhatZlibGives) {
    const Pieces records = recordingRecords(SKYWARD_FIXTURES "/escape-round1-v2.rec");
    // Needs a fixture of at least 12 pieces.
    const Pieces someRecords(records.begin(), records.begin() + 12);
    const struct {
        const char* name;
        Bytes stream;
    } streams[] = {
        {"dynamic blocks", zlibPieces(records, {9, Z_DEFAULT_STRATEGY, true})},
        {"fixed blocks", zlibPieces(someRecords, {6, Z_FIXED, true})},
        {"stored blocks", zlibPieces(someRecords, {0, Z_DEFAULT_STRATEGY, true})},
    };
    for (const auto& [name, stream] : streams) {
        SCOPED_TRACE(name);
        // Both ends are included: a cut at 0 makes the first piece empty and a cut at the full
        // size the second, and neither may upset the inflater.
        for (size_t cut = 0; cut <= stream.size(); ++cut) {
            const std::vector<size_t> ends = {cut, stream.size()};
            std::string zlibFault;
            const Pieces byZlib = zlibInflatedPieces(stream, ends, zlibFault);
            const Inflated ours = compactInflated(stream, ends);
            ASSERT_EQ(ours.fault, "") << "cut at " << cut;
            ASSERT_EQ(ours.pieces, byZlib) << "cut at " << cut;
        }
        std::vector<size_t> bytes(stream.size());
        for (size_t at = 0; at < bytes.size(); ++at)
            bytes[at] = at + 1;
        std::string zlibFault;
        // The faults are not compared here, but a refusal before the last byte would still show,
        // as it leaves fewer pieces than zlib gives.
        EXPECT_EQ(compactInflated(stream, bytes).pieces,
                  zlibInflatedPieces(stream, bytes, zlibFault));
    }
}

// Bits written by hand, from the low end of each byte as deflate packs them.
struct HandStream {
    // `bits` counts the bits written so far, and `bytes` has just enough bytes to hold them. Code
    // that adds whole bytes has to move `bits` along itself if more bits are to follow.
    Bytes bytes;
    size_t bits = 0;
};

// Numbers go in from their lowest bit, and a new zero byte is started whenever the last is full. A
// 1 in one bit and then a 2 in two bits give the byte 0b101, the start of a final dynamic block.
void put(HandStream& stream, uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit, ++stream.bits) {
        if (stream.bits % 8 == 0)
            stream.bytes.push_back(0);
        stream.bytes.back() |= uint8_t(((value >> bit) & 1) << (stream.bits % 8));
    }
}

// A Huffman code, from its first bit: "0010".
void put(HandStream& stream, const std::string& code) {
    // Huffman codes go in from their first bit, the opposite of the numbers above, so they are
    // kept as strings and written one bit at a time.
    for (const char bit : code)
        put(stream, bit == '1', 1);
}

void putStoredBlock(HandStream& stream, const Bytes& bytes) {
    put(stream, 1, 1);
    put(stream, 0, 2);
    // The length of a stored block starts on a byte boundary. Moving the count to the end of the
    // bytes skips the rest of the current one, whose bits are already zero.
    stream.bits = 8 * stream.bytes.size();
    put(stream, uint32_t(bytes.size()), 16);
    // The complement lets a reader check the length: for 10 bytes, 0x000A is followed by 0xFFF5.
    put(stream, uint32_t(~bytes.size() & 0xFFFF), 16);
    stream.bytes.insert(stream.bytes.end(), bytes.begin(), bytes.end());
    // The bytes were added past the bit count, so it is brought up to date; otherwise a later put
    // would write at a wrong position.
    stream.bits = 8 * stream.bytes.size();
}

// The fixed code: literal 'a', symbols 256 (the end), 257 (length 3), 285 (258), 286 and 287;
// distances in five bits.
const std::string fixedA = "10010001", fixedEnd = "0000000", fixedLength3 = "0000001",
                  fixedLength258 = "11000101", fixed286 = "11000110", fixed287 = "11000111";

HandStream fixedBlock(const std::vector<std::string>& codes) {
    HandStream stream;
    put(stream, 1, 1);
    put(stream, 1, 2);
    for (const std::string& code : codes)
        put(stream, code);
    return stream;
}

// A dynamic block's header by hand: the code length code's lengths by symbol, then the code
// lengths as code length symbols with their extra bits.
struct HandHeader {
    // 258 lengths cover the symbols 0 to 257, which is just enough to have the shortest match,
    // symbol 257, beside the end of the block.
    size_t lengthCount = 258;
    size_t distanceCount = 1;
    std::vector<std::pair<unsigned, int>> codeLengthLengths;
    std::vector<std::pair<unsigned, uint32_t>> lengths;
};

int extraBitsOf(unsigned symbol) {
    return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
}

// The canonical code of symbol `symbol` among `lengths`, as a string of its bits.
std::string canonicalCode(const std::array<int, 19>& lengths, unsigned symbol) {
    // Codes are given out by length and then by symbol, and the next code is doubled at each step
    // to a longer length. With symbols 0, 1, 2 and 18 at two bits each they get "00", "01", "10"
    // and "11".
    uint32_t code = 0;
    for (int length = 1; length <= 7; ++length) {
        for (unsigned other = 0; other < lengths.size(); ++other) {
            if (lengths[other] != length)
                continue;
            if (other == symbol) {
                std::string bits;
                for (int bit = length - 1; bit >= 0; --bit)
                    bits += (code >> bit) & 1 ? '1' : '0';
                return bits;
            }
            ++code;
        }
        code <<= 1;
    }
    // A symbol without a length gets no bits at all, so a header with no code length code still
    // writes the extra bits of its lengths and nothing else.
    return "";
}

HandStream dynamicBlock(const HandHeader& header, const std::vector<std::string>& codes) {
    HandStream stream;
    put(stream, 1, 1);
    put(stream, 2, 2);
    // The counts are stored less their smallest value: 258 as 1, one distance as 0, and the 19
    // code length lengths as 15.
    put(stream, uint32_t(header.lengthCount - 257), 5);
    put(stream, uint32_t(header.distanceCount - 1), 5);
    put(stream, 19 - 4, 4);
    std::array<int, 19> lengths{};
    for (const auto& [symbol, length] : header.codeLengthLengths)
        lengths[symbol] = length;
    // Deflate fixes this order. All 19 are written, and a symbol the header does not name has
    // length 0.
    for (const unsigned symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15})
        put(stream, uint32_t(lengths[symbol]), 3);
    for (const auto& [symbol, extra] : header.lengths) {
        put(stream, canonicalCode(lengths, symbol));
        put(stream, extra, extraBitsOf(symbol));
    }
    for (const std::string& code : codes)
        put(stream, code);
    return stream;
}

// Literal/length codes of one bit for 'a' and two for 256 and 257 ("0", "10", "11"), and a
// lone distance code of one bit ("0"), or no distance code with `noDistances`.
HandHeader smallHeader(bool noDistances = false) {
    HandHeader header;
    header.codeLengthLengths = {{0, 2}, {1, 2}, {2, 2}, {18, 2}};
    // Symbol 18 stands for 11 zeros plus its extra number: 97 zeros reach up to 'a', which is 97,
    // then 138 and 20 more reach up to 256. With 256, 257 and the one distance that makes 259
    // lengths. The symbols 0, 1 and 2 stand for those lengths themselves.
    header.lengths = {
        {18, 86}, {1, 0}, {18, 127}, {18, 9}, {2, 0}, {2, 0}, {noDistances ? 0 : 1, 0}};
    return header;
}

// The code length code stays that of smallHeader, so the lengths given may use just the symbols 0,
// 1, 2 and 18; another symbol would write no code.
HandHeader withLengths(std::vector<std::pair<unsigned, uint32_t>> lengths) {
    HandHeader header = smallHeader();
    header.lengths = std::move(lengths);
    return header;
}

struct HandCase {
    const char* name;
    Bytes stream;
    std::string fault;
    Bytes out = {};  // when it is taken
    size_t limit = chunkLimit;
    bool finished = true;  // when it is taken
};

Bytes fixed(const std::vector<std::string>& codes) {
    return fixedBlock(codes).bytes;
}

Bytes dynamic(const HandHeader& header, const std::vector<std::string>& codes = {}) {
    return dynamicBlock(header, codes).bytes;
}

// 'a's up to two bits short of a byte, then length 3 ("11"): the distance code's bit is cut off.
HandStream cutBeforeTheDistance(const HandHeader& header, Bytes& out) {
    HandStream stream = dynamicBlock(header, {});
    // Each 'a' is one bit. The header takes 109 bits, so one 'a' makes 110 and the "11" fills the
    // byte at 112. Were any bits left over in that byte, the inflater would read them as the
    // distance code.
    for (; (stream.bits + 2) % 8 != 0; out.push_back('a'))
        put(stream, "0");
    put(stream, "11");
    return stream;
}

std::vector<HandCase> handCases() {
    const Bytes ten(10, 't');
    HandHeader tooManyLengths = smallHeader(), tooManyDistances = smallHeader();
    // Both counts still fit their five bits, as 30 each, but deflate has no more than 286
    // literal/length codes and 30 distance codes.
    tooManyLengths.lengthCount = 287;
    tooManyDistances.distanceCount = 31;
    HandHeader overSubscribed = smallHeader(), incomplete = smallHeader(), none = smallHeader();
    // One bit has room for two codes and three are asked for here. The incomplete code has three
    // of the four codes that two bits allow.
    overSubscribed.codeLengthLengths = {{1, 1}, {2, 1}, {18, 1}};
    incomplete.codeLengthLengths = {{1, 2}, {2, 2}, {18, 2}};
    none.codeLengthLengths = {};
    // Symbol 16 repeats the length before it, and at the start there is none. Its three lengths
    // and the 94 zeros after them still add up to 97, so the other lengths stay in their places
    // and the repeat is the one thing wrong.
    HandHeader repeatFirst =
        withLengths({{16, 0}, {18, 83}, {1, 0}, {18, 127}, {18, 9}, {2, 0}, {2, 0}, {1, 0}});
    repeatFirst.codeLengthLengths = {{16, 2}, {1, 2}, {2, 2}, {18, 2}};
    HandHeader pastTheEnd = smallHeader();
    pastTheEnd.lengths.push_back({18, 127});
    const Bytes noCodeLengthsCut = dynamic(none);
    Bytes noCodeLengths = noCodeLengthsCut;
    // The header takes 74 bits, and 259 lengths of one bit each bring it to 333, or 42 bytes. The
    // stream as made has 12, so it merely waits for more; 40 zero bytes carry it past the point
    // where it must be refused.
    noCodeLengths.resize(noCodeLengths.size() + 40);
    HandStream storedTen, mismatched, afterTheEnd = fixedBlock({fixedA, fixedEnd});
    putStoredBlock(storedTen, ten);
    put(mismatched, 1, 1);
    // The first byte is a final stored block, since the bits not written are zero. A length of 5
    // would need the complement 0xFFFA, and 0 follows it.
    mismatched.bytes.insert(mismatched.bytes.end(), {5, 0, 0, 0});
    afterTheEnd.bytes.push_back(0);
    Bytes beforeTheDistance;
    // Fills `beforeTheDistance` with the expected output, so it has to run before the list below
    // copies that.
    const Bytes distanceCut = cutBeforeTheDistance(smallHeader(true), beforeTheDistance).bytes;
    const std::string over9 = "a chunk of more than 9 bytes of records";
    const std::string over100 = "a chunk of more than 100 bytes of records";
    const Bytes fourAs = {'a', 'a', 'a', 'a'};
    // The four 'a's are one literal and a match of length 3 at distance 1, which copies the byte
    // it has just written. The stored block cut to 9 bytes has 5 of header and 4 of data. Distance
    // code "00001" is distance 2 with a single byte of output before it. For the missing
    // end-of-block code, 21 zeros in place of 20 run over symbol 256. The match past the limit
    // gives 1 + 258 bytes where 100 are allowed.
    return {
        {"a lone distance code of one bit", dynamic(smallHeader(), {"0", "11", "0", "10"}), "",
         fourAs},
        {"no distance code, and no match", dynamic(smallHeader(true), {"0", "10"}), "", {'a'}},
        {"a stored block of the limit", storedTen.bytes, "", ten, 10},
        {"a stored block cut short", slice(storedTen.bytes, 9), "", slice(ten, 4), 9, false},
        // A code without codes takes a bit before it is refused, as zlib's does.
        {"no distance code, cut before a match's distance", distanceCut, "", beforeTheDistance,
         chunkLimit, false},
        // zlib reads a length of one bit for each of the lengths that should follow, and only
        // then finds no end-of-block code.
        {"no code length code, cut before its lengths' end",
         noCodeLengthsCut,
         "",
         {},
         chunkLimit,
         false},
        {"block type 3", {0x07}, undecodable},
        {"a stored length and a complement that differ", mismatched.bytes, undecodable},
        {"a distance before the stream's start", fixed({fixedLength3, "00000"}), undecodable},
        {"a distance past the output", fixed({fixedA, fixedLength3, "00001"}), undecodable},
        {"literal/length 286", fixed({fixedA, fixed286}), undecodable},
        {"literal/length 287", fixed({fixed287}), undecodable},
        {"distance 30", fixed({fixedA, fixedLength3, "11110"}), undecodable},
        {"distance 31", fixed({fixedA, fixedLength3, "11111"}), undecodable},
        {"287 literal/length codes", dynamic(tooManyLengths), undecodable},
        {"31 distance codes", dynamic(tooManyDistances), undecodable},
        {"an over-subscribed code length code", dynamic(overSubscribed), undecodable},
        {"an incomplete code length code", dynamic(incomplete), undecodable},
        {"no code length code", noCodeLengths, undecodable},
        {"a repeat with no length before it", dynamic(repeatFirst), undecodable},
        {"zeros past the lengths' end", dynamic(pastTheEnd), undecodable},
        {"no end-of-block code",
         dynamic(withLengths({{18, 86}, {1, 0}, {18, 127}, {18, 10}, {1, 0}, {1, 0}})),
         undecodable},
        {"an over-subscribed literal/length code",
         dynamic(withLengths({{18, 86}, {1, 0}, {18, 127}, {18, 9}, {1, 0}, {1, 0}, {1, 0}})),
         undecodable},
        {"an incomplete literal/length code",
         dynamic(withLengths({{18, 86}, {2, 0}, {18, 127}, {18, 9}, {2, 0}, {2, 0}, {1, 0}})),
         undecodable},
        {"an incomplete distance code",
         dynamic(withLengths({{18, 86}, {1, 0}, {18, 127}, {18, 9}, {2, 0}, {2, 0}, {2, 0}})),
         undecodable},
        {"the unused bit of a lone distance code", dynamic(smallHeader(), {"0", "11", "1"}),
         undecodable},
        {"a match without a distance code", dynamic(smallHeader(true), {"0", "11", "0"}),
         undecodable},
        {"a byte after the final block", afterTheEnd.bytes, bytesAfter},
        {"a stored block past the limit", storedTen.bytes, over9, {}, 9},
        {"a match past the limit",
         fixed({fixedA, fixedLength258, "00000", fixedEnd}),
         over100,
         {},
         100},
    };
}

TEST(CompactInflate, StreamsByHandAreTakenOrRefusedAsZlibTakesThem) {
    for (const HandCase& handCase : handCases()) {
        SCOPED_TRACE(handCase.name);
        const InflaterHandle inflater = makeInflater();
        Bytes out;
        EXPECT_EQ(inflatePiece(*inflater, handCase.stream.data(), handCase.stream.size(),
                               handCase.limit, out),
                  handCase.fault);
        std::string zlibFault;
        const Pieces byZlib =
            zlibInflatedPieces(handCase.stream, {handCase.stream.size()}, zlibFault);
        // zlib is run on the same stream as a check on the cases themselves. For a stream cut
        // short both must take it and give the same bytes, and the inflater must say that it has
        // not finished.
        if (handCase.fault.empty()) {
            EXPECT_EQ(out, handCase.out);
            EXPECT_EQ(inflateFinished(*inflater), handCase.finished);
            EXPECT_EQ(zlibFault, "");
            EXPECT_EQ(byZlib.at(0), handCase.out);
        } else if (handCase.fault == undecodable) {
            // zlib has to refuse the stream as well, and for the data itself rather than for bytes
            // left over.
            EXPECT_NE(zlibFault, "");
            EXPECT_NE(zlibFault, "bytes after the end");
        } else if (handCase.fault == bytesAfter) {
            EXPECT_EQ(zlibFault, "bytes after the end");
            // Bytes after the end are refused, but the stream before them did reach its final
            // block.
            EXPECT_TRUE(inflateFinished(*inflater));
        } else {
            // zlib is given no limit here, so the proof that the limit was the reason is that it
            // inflates the stream to more than that.
            EXPECT_GT(byZlib.at(0).size(), handCase.limit);
        }
    }
}

// A stream refused for its limit is not taken up again where it stopped.
TEST(CompactInflate, ARefusedStreamStaysRefusedAndAFinishedOneTakesNoMore) {
    std::vector<size_t> ends;
    const Bytes stream = zlibPieces({Bytes(100, 'x'), {'y'}}, {}, &ends);
    const InflaterHandle refused = makeInflater();
    Bytes out;
    EXPECT_EQ(inflatePiece(*refused, stream.data(), ends[0], 50, out),
              "a chunk of more than 50 bytes of records");
    // The second piece would be taken had the first been. After a refusal the inflater's state is
    // no longer a place to go on from, so even a larger limit, or a piece of no bytes, gets the
    // fault of undecodable data.
    EXPECT_EQ(inflatePiece(*refused, stream.data() + ends[0], ends[1] - ends[0], chunkLimit, out),
              undecodable);
    EXPECT_EQ(inflatePiece(*refused, nullptr, 0, chunkLimit, out), undecodable);
    const Bytes finished = zlibPieces({{'o', 'k'}}, {6, Z_DEFAULT_STRATEGY, true});
    const InflaterHandle ended = makeInflater();
    EXPECT_EQ(inflatePiece(*ended, finished.data(), finished.size(), chunkLimit, out), "");
    EXPECT_EQ(out, Bytes({'o', 'k'}));
    EXPECT_TRUE(inflateFinished(*ended));
    // After the final block an empty piece is no fault, whereas further bytes are, even when they
    // are a well-formed stream of their own.
    EXPECT_EQ(inflatePiece(*ended, nullptr, 0, chunkLimit, out), "");
    EXPECT_EQ(inflatePiece(*ended, finished.data(), finished.size(), chunkLimit, out), bytesAfter);
}

// The limit is on each piece's output: pieces of the limit each are taken one after another.
TEST(CompactInflate, TheLimitIsOnEachPiece) {
    const Pieces pieces = {Bytes(5000, 'x'), randomBytes(5000, 7), Bytes(5000, 'y')};
    std::vector<size_t> ends;
    const Bytes stream = zlibPieces(pieces, {}, &ends);
    // The three pieces come to 15000 bytes, three times the limit, so a limit counted over the
    // whole stream would refuse the second one.
    const Inflated atTheLimit = compactInflated(stream, ends, 5000);
    EXPECT_EQ(atTheLimit.fault, "");
    EXPECT_EQ(atTheLimit.pieces, pieces);
    const Inflated belowIt = compactInflated(stream, ends, 4999);
    EXPECT_EQ(belowIt.fault, "a chunk of more than 4999 bytes of records");
    // The refused first piece is the one entry, and the two after it were not tried.
    EXPECT_EQ(belowIt.pieces.size(), 1u);
}

}  // namespace
