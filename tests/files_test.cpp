// files_test.cpp -- numbered files, memory images and the file system's refusals
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The message of the fatal error that `action` raised, read back from the report's text
// shadow, or "" when it raised none. The report waits for a key: the script supplies one.
template <typename Action>
std::string fatalMessage(Action&& action) {
    // The key at 1 second dismisses the report, and the wait after it keeps the script from ending
    // at the same moment.
    TestMachine machine("wait 1\nkey Enter\nwait 1\n");
    testing::internal::CaptureStderr();
    const int status = programEndStatus(*machine, [&] { action(*machine); });
    const std::string error = testing::internal::GetCapturedStderr();
    // -1 means the action came back without ending the program, so there is no message to read.
    if (status == -1)
        return "";
    EXPECT_EQ(status, 1);
    const size_t start = error.find("skyward: ");
    const size_t end = error.find(" in module ");
    // If the expected frame is absent, the status is returned in place of a message, so the
    // comparison in the test fails with something readable.
    if (start == std::string::npos || end == std::string::npos)
        return "status " + std::to_string(status);
    // "skyward: " is 9 characters long, so "skyward: Disk full in module files" yields "Disk
    // full".
    return error.substr(start + 9, end - start - 9);
}

// Counts the process's open descriptors through Linux's /proc. The directory being listed has a
// descriptor of its own that is counted too, so the result is useful for comparing two calls, not
// as an absolute number.
size_t openDescriptors() {
    const fs::directory_iterator entries("/proc/self/fd");
    return size_t(std::distance(fs::begin(entries), fs::end(entries)));
}

std::string bytesText(size_t count, char fill) {
    return std::string(count, fill);
}

// The last two of the seven header bytes hold the payload length, low byte first. The length is
// given separately from the payload, so tests can build images that promise more or less than they
// contain.
std::string memoryImage(uint16_t length, const std::string& payload) {
    std::string image = {char(0xFD), 0, char(0xA0), 0, 0, char(length & 0xFF), char(length >> 8)};
    return image + payload;
}

// Reads from a file of 100 bytes of 0x2A into a buffer of 0xEE.
TEST(Files, ReadsFillPastTheEndWithZerosAndCountTheFileBytes) {
    struct Case {
        int32_t count;
        int32_t got;
    };
    // The first case asks for 768 bytes of a 100-byte file: 100 are counted as read and the other
    // 668 are filled with zeros. A count of 0 must leave the buffer alone.
    const Case cases[] = {{768, 100}, {100, 100}, {40, 40}, {0, 0}};
    const std::string folder = freshDirectory("files-zero-fill");
    writeTextFile(folder + "/small.rgb", bytesText(100, char(0x2A)));
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        TestMachine machine;
        Machine& pc = *machine;
        const int16_t number = freeFileNumber(pc);
        std::array<uint8_t, 768> buffer;
        // A filler that is neither the file's byte nor zero tells untouched bytes from zero-filled
        // ones.
        buffer.fill(0xEE);
        // Starts at a value no case expects, so a read that was never reached is noticed.
        int32_t got = -1;
        EXPECT_EQ(programEndStatus(pc,
                                   [&] {
                                       openBinaryFile(pc, folder + "/small.rgb", number);
                                       got = readBytes(pc, number, buffer.data(), c.count);
                                   }),
                  notEnded);
        EXPECT_EQ(got, c.got);
        for (size_t at = 0; at < buffer.size(); ++at) {
            // Three zones: from count onwards the buffer is untouched, below 100 it holds file
            // bytes, and between the two it is zero. With a count of 40 the zero zone does not
            // occur.
            const uint8_t expected = int32_t(at) >= c.count ? 0xEE : at < 100 ? 0x2A : 0;
            ASSERT_EQ(buffer[at], expected) << "byte " << at;
        }
        closeFile(pc, number);
    }
    // The file was opened for reading and writing, so this makes sure that reading past its end
    // did not lengthen it.
    EXPECT_EQ(fs::file_size(folder + "/small.rgb"), 100u);
}

TEST(Files, BinaryOpenCreatesAMissingFileAndKeepsAnExistingOne) {
    const std::string folder = freshDirectory("files-create");
    writeTextFile(folder + "/old.bin", "abcdef");
    TestMachine machine;
    Machine& pc = *machine;
    openBinaryFile(pc, folder + "/new.bin", 1);
    openBinaryFile(pc, folder + "/old.bin", 2);
    const uint8_t patch[2] = {'X', 'Y'};
    // A newly opened file stands at position 0, so the patch replaces the first two bytes and
    // leaves the other four as they were.
    writeBytes(pc, 2, patch, 2);
    // Comes before the checks on disk, so that they look at files the program has finished with.
    closeAllFiles(pc);
    EXPECT_TRUE(fs::exists(folder + "/new.bin"));
    EXPECT_EQ(fs::file_size(folder + "/new.bin"), 0u);
    EXPECT_EQ(readTextFile(folder + "/old.bin"), "XYcdef");
    EXPECT_TRUE(pc.files.open.empty());
}

TEST(Files, PositionMovesWithReadsAndWritesAndTruncationCutsThere) {
    const std::string folder = freshDirectory("files-position");
    writeTextFile(folder + "/data.bin", "0123456789");
    TestMachine machine;
    Machine& pc = *machine;
    // Number 3 is taken while 1 and 2 are free: callers choose their numbers and need not go in
    // order.
    openBinaryFile(pc, folder + "/data.bin", 3);
    uint8_t first[4] = {};
    readBytes(pc, 3, first, 4);
    EXPECT_EQ(std::string(first, first + 4), "0123");
    const uint8_t middle[2] = {'a', 'b'};
    writeBytes(pc, 3, middle, 2);
    // Reading 4 bytes and writing 2 has moved the position to 6, and truncation cuts there, so
    // "6789" disappears.
    truncateFile(pc, 3);
    closeFile(pc, 3);
    EXPECT_EQ(readTextFile(folder + "/data.bin"), "0123ab");
}

TEST(Files, InputOpenOfAMissingFileCreatesNothingAndReadsEmpty) {
    const std::string folder = freshDirectory("files-input");
    TestMachine machine;
    Machine& pc = *machine;
    // Opening succeeds although the file is absent, and the number then behaves like an empty
    // file: reads return 0 and fill with zeros, and closing works as usual. Callers can use this
    // to treat a missing file as blank data.
    openInputFile(pc, folder + "/absent.pal", 1);
    std::array<uint8_t, 16> buffer;
    buffer.fill(7);
    EXPECT_EQ(readBytes(pc, 1, buffer.data(), 16), 0);
    EXPECT_EQ(buffer, (std::array<uint8_t, 16>{}));
    closeFile(pc, 1);
    EXPECT_FALSE(fs::exists(folder + "/absent.pal"));
}

TEST(Files, FreeFileNumberIsTheLowestUnused) {
    const std::string folder = freshDirectory("files-numbers");
    TestMachine machine;
    Machine& pc = *machine;
    EXPECT_EQ(freeFileNumber(pc), 1);
    openBinaryFile(pc, folder + "/a", 1);
    openBinaryFile(pc, folder + "/b", 2);
    openBinaryFile(pc, folder + "/c", 4);
    // Numbers 1, 2 and 4 are taken, so the gap at 3 is found rather than the next number after the
    // highest. Closing 1 makes it the lowest free number again.
    EXPECT_EQ(freeFileNumber(pc), 3);
    closeFile(pc, 1);
    EXPECT_EQ(freeFileNumber(pc), 1);
    closeAllFiles(pc);
}

TEST(Files, LoadMemoryImageCopiesThePayload) {
    const std::string folder = freshDirectory("files-image");
    // The header promises 5 bytes but 13 follow. The header decides: "HELLO" is copied, the rest
    // of the file is ignored, and the three remaining destination bytes keep their dots.
    writeTextFile(folder + "/ship.put", memoryImage(5, "HELLOtrailing"));
    TestMachine machine;
    std::array<uint8_t, 8> destination;
    destination.fill('.');
    loadMemoryImage(*machine, folder + "/ship.put", destination.data(), 8);
    EXPECT_EQ(std::string(destination.begin(), destination.end()), "HELLO...");
    // The loader opens a file number for itself and must give it back, so none is left in the
    // table.
    EXPECT_TRUE(machine.pc->files.open.empty());
}

// Describes a damaged or oversized image and the destination as it must look after the error,
// where dots mark bytes that were not written.
struct ImageCase {
    const char* name;
    std::string contents;
    int32_t capacity;
    std::string expectedDestination;  // after the fatal error
};

class BadMemoryImage : public testing::TestWithParam<ImageCase> {};

// A failed load is not rolled back: bytes already read stay in the destination. The file must
// still be closed before the error is raised.
TEST_P(BadMemoryImage, KeepsTheBytesReadAndRaisesBadFileModeAfterClosing) {
    const ImageCase& image = GetParam();
    const std::string folder = freshDirectory(std::string("files-bad-image-") + image.name);
    writeTextFile(folder + "/image.put", image.contents);
    std::string destination(8, '.');
    TestMachine machine("wait 1\nkey a\nwait 1\n");
    // Taken before the load to compare with afterwards. An empty file table alone would not show
    // that the descriptor itself had been released.
    const size_t descriptorsBefore = openDescriptors();
    testing::internal::CaptureStderr();
    const int status = programEndStatus(*machine, [&] {
        loadMemoryImage(*machine, folder + "/image.put",
                        reinterpret_cast<uint8_t*>(destination.data()), image.capacity);
    });
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(error.find("skyward: Bad file mode in module files"), std::string::npos) << error;
    EXPECT_EQ(destination, image.expectedDestination);
    EXPECT_TRUE(machine.pc->files.open.empty());
    EXPECT_EQ(openDescriptors(), descriptorsBefore) << "the file was closed";
}

// The first image promises 6 bytes and has 3, which are kept. The second ends within its header,
// so nothing is copied; its size is given explicitly because it contains zero bytes. The third
// promises 6 for a capacity of 4: four are copied, and the dots behind them show that the limit
// held.
INSTANTIATE_TEST_SUITE_P(
    Files, BadMemoryImage,
    testing::Values(ImageCase{"short_payload", memoryImage(6, "abc"), 8, "abc....."},
                    ImageCase{"short_header", std::string("\xFD\0\0", 3), 8, "........"},
                    ImageCase{"longer_than_capacity", memoryImage(6, "abcdef"), 4, "abcd...."}),
    [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// An action expected to end in one particular message. It receives a folder prepared with a file
// "plain" and a directory "dir".
struct RefusalCase {
    const char* name;
    const char* message;
    void (*action)(Machine& pc, const std::string& folder);
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// Refusals that hold for any user, root included.
TEST_P(Refusal, EndsWithTheMatchingMessage) {
    const RefusalCase& refusal = GetParam();
    // The case name is part of the folder name, so files created by one case cannot influence
    // another.
    const std::string folder = freshDirectory(std::string("files-refusal-") + refusal.name);
    writeTextFile(folder + "/plain", "x");
    fs::create_directory(folder + "/dir");
    EXPECT_EQ(fatalMessage([&](Machine& pc) { refusal.action(pc, folder); }), refusal.message);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refusal,
    testing::Values(RefusalCase{"missing_directory", "Path not found",
                                [](Machine& pc, const std::string& folder) {
                                    openBinaryFile(pc, folder + "/nowhere/file", 1);
                                }},
                    RefusalCase{"through_a_file", "Path not found",
                                [](Machine& pc, const std::string& folder) {
                                    // "plain" is a file used as if it were a directory, which is
                                    // reported like a directory that does not exist.
                                    openBinaryFile(pc, folder + "/plain/file", 1);
                                }},
                    RefusalCase{"input_in_missing_directory", "Path not found",
                                [](Machine& pc, const std::string& folder) {
                                    // Input opens tolerate a missing file but not a missing
                                    // directory.
                                    openInputFile(pc, folder + "/nowhere/file", 1);
                                }},
                    RefusalCase{"directory_as_file", "Path/File access error",
                                [](Machine& pc, const std::string& folder) {
                                    openBinaryFile(pc, folder + "/dir", 1);
                                }},
                    RefusalCase{"directory_as_input", "Path/File access error",
                                [](Machine& pc, const std::string& folder) {
                                    openInputFile(pc, folder + "/dir", 1);
                                }},
                    RefusalCase{"name_too_long", "Bad file name",
                                [](Machine& pc, const std::string& folder) {
                                    // 300 characters exceed the 255-byte limit that common Linux
                                    // file systems set for one name.
                                    openBinaryFile(pc, folder + "/" + std::string(300, 'n'), 1);
                                }},
                    RefusalCase{"empty_name", "Bad file name",
                                [](Machine& pc, const std::string&) { openBinaryFile(pc, "", 1); }},
                    RefusalCase{"number_in_use", "File already open",
                                [](Machine& pc, const std::string& folder) {
                                    // This open succeeds; the error comes from the second one,
                                    // which asks for the same number with a different file.
                                    openBinaryFile(pc, folder + "/a", 1);
                                    openBinaryFile(pc, folder + "/b", 1);
                                }},
                    RefusalCase{"number_zero", "Bad file name or number",
                                [](Machine& pc, const std::string& folder) {
                                    // Numbers start at 1, so 0 is refused even though the path
                                    // itself could be opened.
                                    openBinaryFile(pc, folder + "/a", 0);
                                }},
                    RefusalCase{"read_unopened", "Bad file name or number",
                                [](Machine& pc, const std::string&) {
                                    uint8_t byte = 0;
                                    readBytes(pc, 5, &byte, 1);
                                }},
                    RefusalCase{"write_to_input", "Bad file mode",
                                [](Machine& pc, const std::string& folder) {
                                    // "plain" exists and opens without trouble, so the refusal
                                    // comes from writing to a number opened for input.
                                    openInputFile(pc, folder + "/plain", 1);
                                    const uint8_t byte = 0;
                                    writeBytes(pc, 1, &byte, 1);
                                }},
                    RefusalCase{"image_missing", "File not found",
                                [](Machine& pc, const std::string& folder) {
                                    // Stricter than openInputFile, which accepts an absent file:
                                    // an image that is not there is an error.
                                    uint8_t byte = 0;
                                    loadMemoryImage(pc, folder + "/absent.put", &byte, 1);
                                }},
                    RefusalCase{"image_missing_directory", "Path not found",
                                [](Machine& pc, const std::string& folder) {
                                    uint8_t byte = 0;
                                    loadMemoryImage(pc, folder + "/nowhere/absent.put", &byte, 1);
                                }},
                    RefusalCase{"disk_full", "Disk full",
                                [](Machine& pc, const std::string&) {
                                    // Linux's /dev/full opens normally and fails each write for
                                    // lack of space, so the message can be tested without filling
                                    // a disk.
                                    openBinaryFile(pc, "/dev/full", 1);
                                    const uint8_t byte = 0;
                                    writeBytes(pc, 1, &byte, 1);
                                }}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(Files, TheProgramEndClosesEveryFile) {
    const std::string folder = freshDirectory("files-end");
    TestMachine machine;
    Machine& pc = *machine;
    openBinaryFile(pc, folder + "/a", 1);
    // No file "b" exists, so the program's end must also clear a number that was opened on an
    // absent file.
    openInputFile(pc, folder + "/b", 2);
    EXPECT_EQ(programEndStatus(pc, [&] { endProgram(pc); }), 0);
    EXPECT_TRUE(pc.files.open.empty());
}

}  // namespace
