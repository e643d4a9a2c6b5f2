// palette.cpp -- colour register access and the two palette file forms
#include "palette/palette.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace {

// Colours move here between the DAC's ports, byte tables and files. Whole-table transfers set the
// index once and stream the components, while work on ranges sets it for each entry. Inversion
// changes each entry in place, but rotation reads the full range into memory before writing any of
// it back. An RGB file is likewise read completely before anything changes, whereas Pal records go
// to the registers one at a time as they are read.
constexpr int16_t palFileNumber = 1;
constexpr int palRecordBytes = 4;
constexpr size_t palNameLength = 8;
// The largest 6-bit component; subtracting a component from it stays within 0 to 63.
constexpr int16_t fullComponent = 63;

using PaletteBytes = std::array<uint8_t, paletteStringBytes>;

struct Colour {
    int16_t red = 0, green = 0, blue = 0;
};

// The local copy of the index lets callers pass a plain loop value, which the reference parameter
// of getPaletteEntry would not accept.
Colour readEntry(Machine& pc, int entry) {
    int16_t index = int16_t(entry);
    Colour colour;
    getPaletteEntry(pc, index, colour.red, colour.green, colour.blue);
    return colour;
}

void writeEntry(Machine& pc, int entry, Colour colour) {
    int16_t index = int16_t(entry);
    setPaletteEntry(pc, index, colour.red, colour.green, colour.blue);
}

void sortBounds(int16_t& low, int16_t& high) {
    if (low > high)
        std::swap(low, high);
}

// The whole table through the read index, written once.
PaletteBytes readTable(Machine& pc) {
    // The DAC steps to the next entry after every third data read, so 768 reads pass through
    // entries 0 to 255 in order.
    PaletteBytes table{};
    outPort(pc, dacReadIndexPort, 0);
    for (uint8_t& component : table)
        component = inPort(pc, dacDataPort);
    return table;
}

// Streams `count` components from entry 0 on through the write index, written once.
void writeTable(Machine& pc, const uint8_t* components, size_t count) {
    outPort(pc, dacWriteIndexPort, 0);
    for (size_t k = 0; k < count; ++k)
        outPort(pc, dacDataPort, components[k]);
}

// Needs low <= high, because the reserved size is high - low + 1 converted to an unsigned type; 10
// to 12 gives 3 rows. The rotations sort their bounds first for this reason.
std::vector<Colour> readRange(Machine& pc, int16_t low, int16_t high) {
    std::vector<Colour> rows;
    rows.reserve(size_t(high - low + 1));
    for (int entry = low; entry <= high; ++entry)
        rows.push_back(readEntry(pc, entry));
    return rows;
}

void writeRange(Machine& pc, int16_t low, const std::vector<Colour>& rows) {
    for (size_t row = 0; row < rows.size(); ++row)
        writeEntry(pc, low + int(row), rows[row]);
}

// Each byte is widened to unsigned before its shift, so a top byte of 128 or more does not
// overflow a signed int. The bytes 63, 0, 16, 0 give 63 + 16 * 65536 = 1048639.
int32_t littleEndianRecord(const uint8_t* bytes) {
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

// A record's colour by truncating division, so that a record with its top bit set splits
// the way the file's writer packed it.
void writePalRecord(Machine& pc, int entry, int32_t record) {
    // 1048639 gives blue 16, rest 63, green 0 and red 63. A record of -1 gives blue 0, green 0 and
    // red -1, where shifts and masks would give 255 for all three.
    const int32_t blue = record / 65536;
    const int32_t rest = record - 65536 * blue;
    const int32_t green = rest / 256;
    const int32_t red = rest - 256 * green;
    outPort(pc, dacWriteIndexPort, entry);
    outPort(pc, dacDataPort, red);
    outPort(pc, dacDataPort, green);
    outPort(pc, dacDataPort, blue);
}

}  // namespace

// The index must be written first, and the three reads must stay in this order, since the data
// port hands out red, green and blue in turn.
void getPaletteEntry(Machine& pc, int16_t& index, int16_t& red, int16_t& green, int16_t& blue) {
    outPort(pc, dacReadIndexPort, index);
    red = inPort(pc, dacDataPort);
    green = inPort(pc, dacDataPort);
    blue = inPort(pc, dacDataPort);
}

void setPaletteEntry(Machine& pc, int16_t& index, int16_t& red, int16_t& green, int16_t& blue) {
    outPort(pc, dacWriteIndexPort, index);
    outPort(pc, dacDataPort, red);
    outPort(pc, dacDataPort, green);
    outPort(pc, dacDataPort, blue);
}

// Inside the body the named parameters are lvalues, so this call picks the overload above and does
// not recurse.
void setPaletteEntry(Machine& pc, int16_t&& index, int16_t&& red, int16_t&& green, int16_t&& blue) {
    setPaletteEntry(pc, index, red, green, blue);
}

void getPalette(Machine& pc, PaletteString& palette) {
    const PaletteBytes table = readTable(pc);
    palette.assign(table.begin(), table.end());
}

void setPalette(Machine& pc, const PaletteString& palette) {
    const size_t present = std::min(palette.size(), size_t(paletteStringBytes));
    writeTable(pc, reinterpret_cast<const uint8_t*>(palette.data()), present);
    if (present < size_t(paletteStringBytes))
        fatalError(pc, "Illegal function call");
}

void invertPalette(Machine& pc) {
    int16_t low = 0, high = paletteEntries - 1;
    invertPaletteRange(pc, low, high);
}

void invertPaletteRange(Machine& pc, int16_t& low, int16_t& high) {
    // The int counter can pass a high bound of 32767; an int16_t counter could not, and the loop
    // would not end.
    for (int entry = low; entry <= high; ++entry) {
        const Colour colour = readEntry(pc, entry);
        writeEntry(pc, entry,
                   {int16_t(fullComponent - colour.red), int16_t(fullComponent - colour.green),
                    int16_t(fullComponent - colour.blue)});
    }
}

void rotateRangeDown(Machine& pc, int16_t& low, int16_t& high) {
    sortBounds(low, high);
    std::vector<Colour> rows = readRange(pc, low, high);
    // Neighbouring swaps carry the first colour to the end: A B C D becomes B A C D, B C A D, then
    // B C D A.
    for (size_t row = 0; row + 1 < rows.size(); ++row)
        std::swap(rows[row], rows[row + 1]);
    writeRange(pc, low, rows);
}

void rotateRangeUp(Machine& pc, int16_t& low, int16_t& high) {
    sortBounds(low, high);
    std::vector<Colour> rows = readRange(pc, low, high);
    // Sorted bounds guarantee at least one row, so size() - 1 cannot wrap. Working from the top, A
    // B C D becomes D A B C.
    for (size_t row = rows.size() - 1; row > 0; --row)
        std::swap(rows[row], rows[row - 1]);
    writeRange(pc, low, rows);
}

void completeFileName(std::string& fileName, PaletteFile form) {
    if (fileName.find('.') != std::string::npos)
        return;
    if (form == PaletteFile::Rgb) {
        fileName += ".RGB";
    } else {
        // The 8 characters are counted from the start of the whole string, path included:
        // "PALETTE01" becomes "PALETTE0.Pal", and "C:\ART\SUNSET" becomes "C:\ART\S.Pal".
        fileName = fileName.substr(0, palNameLength) + ".Pal";
    }
}

void loadRgbFile(Machine& pc, std::string& fileName, PaletteString& palette, int16_t& sendToDac) {
    completeFileName(fileName, PaletteFile::Rgb);
    PaletteBytes table{};
    const int16_t number = freeFileNumber(pc);
    openInputFile(pc, fileName, number);
    const int32_t got = readBytes(pc, number, table.data(), paletteStringBytes);
    closeFile(pc, number);
    // Reading into a local table lets a short file leave here with the palette and registers
    // untouched, and the file is already closed by then.
    if (got < paletteStringBytes)
        return;
    if (sendToDac != 0)
        writeTable(pc, table.data(), table.size());
    palette.assign(table.begin(), table.end());
}

void loadPalFile(Machine& pc, std::string& fileName) {
    completeFileName(fileName, PaletteFile::Pal);
    openInputFile(pc, fileName, palFileNumber);
    for (int entry = 0; entry < paletteEntries; ++entry) {
        // Cleared for every entry, so bytes the read does not fill count as 0 instead of repeating
        // the previous record.
        uint8_t record[palRecordBytes] = {};
        readBytes(pc, palFileNumber, record, palRecordBytes);
        writePalRecord(pc, entry, littleEndianRecord(record));
    }
    closeAllFiles(pc);
}

void savePaletteFile(Machine& pc, std::string& fileName) {
    completeFileName(fileName, PaletteFile::Pal);
    const PaletteBytes table = readTable(pc);
    const int16_t number = freeFileNumber(pc);
    openBinaryFile(pc, fileName, number);
    writeBytes(pc, number, table.data(), paletteStringBytes);
    // Cuts off what an older, longer file held past the new bytes, such as the last 256 bytes of a
    // 1024-byte Pal file.
    truncateFile(pc, number);
    closeFile(pc, number);
}
