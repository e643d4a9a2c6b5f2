// palette.h -- the 256 colour registers: entries, whole tables, inversions, rotations, files
//
// Every routine talks to the DAC through its ports (0x3C7 read index, 0x3C8 write index,
// 0x3C9 data) and writes at once, never waiting for the retrace. Entry numbers reach the
// index ports as their low 8 bits, so entry 261 is entry 5 and entry -1 is entry 255; a
// component keeps its low 6 bits. Parameters are references: where a routine normalises an
// argument (bounds swapped, a file name completed), the caller's variable holds the result.
#pragma once

#include <cstdint>
#include <string>

struct Machine;

// The whole colour table in register order: entry i is bytes 3i, 3i+1 and 3i+2 (red, green,
// blue, 0 to 63 each). A string read from the registers has exactly 768 bytes; one given as
// input is used up to its 768th byte, and a shorter one is refused where a routine says so.
using PaletteString = std::string;

constexpr int paletteEntries = 256;
constexpr int paletteStringBytes = paletteEntries * 3;

// Reads entry `index` into red, green and blue (0 to 63 each).
void getPaletteEntry(Machine& pc, int16_t& index, int16_t& red, int16_t& green, int16_t& blue);
// Writes entry `index`.
void setPaletteEntry(Machine& pc, int16_t& index, int16_t& red, int16_t& green, int16_t& blue);
// The same for constants: setPaletteEntry(pc, 216, 63, 63, 63).
void setPaletteEntry(Machine& pc, int16_t&& index, int16_t&& red, int16_t&& green, int16_t&& blue);

// Replaces `palette` with the 768 bytes of the colour table.
void getPalette(Machine& pc, PaletteString& palette);
// Writes the first 768 bytes of `palette` to the table. A shorter string writes the bytes it
// has, from entry 0 on, and then raises "Illegal function call".
void setPalette(Machine& pc, const PaletteString& palette);

// Every component c of every entry becomes 63 - c; twice restores the table.
void invertPalette(Machine& pc);
// The same for the entries low to high, in rising order. Reversed bounds are not swapped:
// with low above high no entry changes.
void invertPaletteRange(Machine& pc, int16_t& low, int16_t& high);

// Moves every colour of the range one entry down, the colour of low to high. Reversed bounds
// are swapped in the caller's variables first; a range of one entry changes nothing.
void rotateRangeDown(Machine& pc, int16_t& low, int16_t& high);
// Moves every colour of the range one entry up, the colour of high to low; bounds as above.
void rotateRangeUp(Machine& pc, int16_t& low, int16_t& high);

// The two palette file forms. An RGB file is a PaletteString, byte for byte. A Pal file holds
// one 4-byte little-endian record per entry, red + 256 * green + 65536 * blue.
enum class PaletteFile : uint8_t { Rgb, Pal };

// Gives a name without any "." (directories and drive included) its default extension:
// ".RGB" after the whole name, or ".Pal" after its first 8 characters. A name holding a "."
// anywhere is left as it is.
void completeFileName(std::string& fileName, PaletteFile form);

// Completes fileName as an RGB file name and reads its first 768 bytes into `palette`, and
// into the registers as well when sendToDac is not 0. A file shorter than 768 bytes, or no
// file of that name, changes neither; no file is created.
void loadRgbFile(Machine& pc, std::string& fileName, PaletteString& palette, int16_t& sendToDac);
// Completes fileName as a Pal file name and reads its 256 records into the registers, entry
// by entry, as file number 1 ("File already open" when that is in use). Records missing at
// the end of a short file, or every record of a missing file, read as black; no file is
// created. Afterwards every open file is closed, also those opened elsewhere.
void loadPalFile(Machine& pc, std::string& fileName);
// Completes fileName as a Pal file name and makes the file hold exactly the 768 bytes of the
// colour table (RGB content under the Pal name: loadRgbFile reads it back).
void savePaletteFile(Machine& pc, std::string& fileName);
