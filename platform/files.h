// files.h -- numbered binary files and memory-image files
//
// Files are known by numbers from 1 to maxFileNumber. Every refusal of the file system ends
// the program through the fatal error report with the matching message: "Path not found" (a
// missing or non-directory part of the path), "Permission denied" (also a read-only file
// system), "Disk full", "Too many files", "Path/File access error" (a directory opened as a
// file), "Bad file name", "Disk not ready", "Disk-media error", and "Device I/O error" for
// anything else. A number outside 1 to maxFileNumber, or a file operation on a number that is
// not open, is "Bad file name or number".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Machine;

constexpr int16_t maxFileNumber = 255;

struct OpenFile {
    int16_t number = 0;
    int descriptor = -1;  // -1 for a missing file opened for input: it reads as empty
    bool writable = false;
    std::string name;
};

struct FileTable {
    std::vector<OpenFile> open;
};

// The lowest file number not in use; "Too many files" when all are.
int16_t freeFileNumber(Machine& pc);
// Opens for reading and writing at position 0; a missing file is created empty, an existing
// one is not truncated. "File already open" when the number is in use.
void openBinaryFile(Machine& pc, std::string_view name, int16_t number);
// Opens for reading only at position 0; a missing file (in a directory that exists) creates
// nothing and reads as an empty file. Writing to it is "Bad file mode".
void openInputFile(Machine& pc, std::string_view name, int16_t number);
// Reads count bytes from the current position; past the end of the file the rest of the count
// is set to zero, which is no error. Returns the bytes that came from the file.
int32_t readBytes(Machine& pc, int16_t number, uint8_t* destination, int32_t count);
// Writes count bytes at the current position; later bytes of the file stay.
void writeBytes(Machine& pc, int16_t number, const uint8_t* source, int32_t count);
// Cuts the file at the current position.
void truncateFile(Machine& pc, int16_t number);
// Closes one file; a number that is not open is left alone.
void closeFile(Machine& pc, int16_t number);
// Closes every open file (the program's end does this).
void closeAllFiles(Machine& pc);

// The memory-image header: an identifier byte, segment and offset words, the payload length.
constexpr int32_t memoryImageHeaderBytes = 7;
constexpr int32_t memoryImageLengthOffset = 5;
using MemoryImageHeader = std::array<uint8_t, memoryImageHeaderBytes>;

// The payload length a memory-image header gives: a word, low byte first, unsigned.
constexpr int32_t memoryImageLength(const MemoryImageHeader& header) {
    return header[memoryImageLengthOffset] | header[memoryImageLengthOffset + 1] << 8;
}

// Reads a memory-image file (7-byte header ending in the payload length word, then the
// payload) into destination; the identifier, segment and offset are not checked. "File not
// found" for a missing file ("Path not found" when a directory of the path is missing).
// "Bad file mode", raised after the file is closed, when the file is shorter than its header
// or than the length it gives, and when that length is more than `capacity`: then the first
// `capacity` bytes are copied. In every case the bytes read stay in destination and nothing is
// written past `capacity` bytes of it.
void loadMemoryImage(Machine& pc, std::string_view name, uint8_t* destination, int32_t capacity);
