// headless_test.cpp -- a machine run by a script end to end: screenshots, text dumps, the binary
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/text.h"
#include "platform/vga.h"
#include "tests/test_support.h"

namespace {

// Runs the program in two ways and checks the files it leaves in a fresh directory. The in-process
// tests hand a timed script and a small drawing program to a test machine, then decode the
// screenshots and compare pixels and text rows. The binary tests start the built executable
// through the shell and look at its exit status, its output streams and its dumps. Both kinds
// repeat a run and require the same bytes again, so output that varied from run to run would fail
// here.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    // Does no bounds check, so callers first assert the picture's size. Rows are packed without
    // padding, three bytes to a pixel: (10, 20) in a 320-pixel-wide picture starts at byte (20 *
    // 320 + 10) * 3 = 19230.
    std::array<int, 3> at(int x, int y) const {
        const size_t offset = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
    }
};

Png readPng(const std::string& path) {
    png_image image{};
    // libpng's simplified reader wants the version set and the rest of the struct zeroed before
    // the first call.
    image.version = PNG_IMAGE_VERSION;
    Png result;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return result;
    // The format has to be chosen before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr))
        return result;
    // The size is filled in only once the pixels are decoded, so either failure leaves 0 x 0 and
    // the caller's size assertion stops the test before at() touches the bytes.
    result.width = int(image.width);
    result.height = int(image.height);
    return result;
}

// Widens a 6-bit palette component to 8 bits by repeating its top two bits at the bottom, so that
// full scale stays full scale: 63 gives 252 | 3 = 255, 42 gives 168 | 2 = 170 and 20 gives 80 | 1
// = 81.
int shown(int component) {
    return (component << 2) | (component >> 4);
}

// Text in the 640x480 mode, dumped and shot at 0.5 s; then pixels in the 320x200 mode, shot
// at 1 s; the script ends at 1.5 s.
int runTwoPhases(const std::string& directory) {
    TestMachine machine("wait 0.5\nscreenshot " + directory + "/text.png\ntext " + directory +
                        "/text.txt\nwait 0.5\nscreenshot " + directory + "/pixels.png\ntext " +
                        directory + "/pixels.txt\nwait 0.5\n");
    Machine& pc = *machine;
    return programEndStatus(pc, [&] {
        setDisplayMode(pc, Mode640x480x16);
        setTextCursor(pc, 10, 30);
        printText(pc, "Round");
        printInteger(pc, 1);
        newLine(pc);
        tabToColumn(pc, 30);
        printText(pc, "Gravity:    ");
        printSingle(pc, 0.0449999943f);
        newLine(pc);
        // The mode changes midway between the two shots at 0.5 s and 1 s, so neither of them falls
        // close to the switch.
        waitUntil(pc, 0.75);

        setDisplayMode(pc, Mode320x200x256);
        FrameBuffer frame;
        clearBuffer(frame.data(), 1);
        // Both corners belong to the box: the test finds colour 40 at (10, 20) and at (19, 29),
        // and the background again at x = 20.
        fillBox(frame.data(), 10, 20, 19, 29, 40);
        putPixel(frame.data(), 319, 199, 77);
        // The index is written once, then red, green and blue follow through the data port in that
        // order, each from 0 to 63.
        outPort(pc, dacWriteIndexPort, 77);
        for (const int component : {10, 20, 63})
            outPort(pc, dacDataPort, component);
        waitRetrace(pc);
        copyBuffer(screenMemory(pc), frame.data());
        // The program has no end of its own. It idles past the shot at 1 s until the script runs
        // out, and each wait lets the machine's time move on.
        for (;;)
            waitRetrace(pc);
    });
}

TEST(Headless, ScreenshotsAndTextDumpsOfBothModes) {
    const std::string directory = freshDirectory("two-phases");
    EXPECT_EQ(runTwoPhases(directory), 0) << "the end of the script ends the program";

    const Png text = readPng(directory + "/text.png");
    ASSERT_EQ(text.width, 640);
    ASSERT_EQ(text.height, 480);
    // "R" in row 10, column 30: its cell spans x 232..239, y 144..159; some pixel of it is
    // inked white, and the cell before it is black.
    int white = 0, other = 0;
    // Cells are 8 x 16 pixels and text positions count from 1, so row 10 starts at y = 9 * 16 =
    // 144 and column 30 at x = 29 * 8 = 232. The loop also takes in the cell to the left, from x =
    // 224.
    for (int y = 144; y < 160; ++y) {
        for (int x = 224; x < 240; ++x) {
            const auto rgb = text.at(x, y);
            if (rgb == std::array<int, 3>{255, 255, 255}) {
                white += x >= 232;
                other += x < 232;
            } else {
                // Any colour besides black and white counts as a fault in either cell, as does
                // white in the left one.
                other += rgb != std::array<int, 3>{0, 0, 0};
            }
        }
    }
    EXPECT_GT(white, 10);
    EXPECT_EQ(other, 0);

    std::string expectedText;
    for (int row = 1; row <= 30; ++row) {
        if (row == 10)
            expectedText += std::string(29, ' ') + "Round 1";
        // The printed label ends in four blanks; the fifth is the place that the number keeps for
        // its sign.
        if (row == 11)
            expectedText += std::string(29, ' ') + "Gravity:     4.499999E-02";
        expectedText += "\n";
    }
    EXPECT_EQ(readTextFile(directory + "/text.txt"), expectedText);

    const Png pixels = readPng(directory + "/pixels.png");
    ASSERT_EQ(pixels.width, 320);
    ASSERT_EQ(pixels.height, 200);
    // Colour 1 of the default palette is (0, 0, 42), 40 is (63, 0, 0), 77 was set by hand.
    EXPECT_EQ(pixels.at(0, 0), (std::array<int, 3>{0, 0, shown(42)}));
    EXPECT_EQ(pixels.at(10, 20), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixels.at(19, 29), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixels.at(20, 29), (std::array<int, 3>{0, 0, shown(42)}));
    EXPECT_EQ(pixels.at(319, 199), (std::array<int, 3>{shown(10), shown(20), shown(63)}));
    // Nothing is printed after the switch to the second mode, so the dump is 25 empty rows.
    EXPECT_EQ(readTextFile(directory + "/pixels.txt"), std::string(25, '\n'));
}

TEST(Headless, TheSameScriptGivesByteIdenticalFiles) {
    const std::string first = freshDirectory("same-first");
    const std::string second = freshDirectory("same-second");
    runTwoPhases(first);
    runTwoPhases(second);
    for (const char* name : {"/text.png", "/text.txt", "/pixels.png", "/pixels.txt"}) {
        const std::string bytes = readTextFile(first + name);
        // Two empty results would compare equal and prove nothing.
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, readTextFile(second + name)) << name;
    }
}

struct BinaryRun {
    int status = -1;
    std::string out, err;
};

// The real binary with stdout and stderr kept apart.
BinaryRun runBinary(const std::string& arguments, const std::string& directory) {
    // The shell changes directory first, so relative names in the arguments and in the script
    // resolve there. The paths are quoted but the arguments are not, since the shell has to split
    // them into words.
    const std::string command =
        "cd '" + directory + "' && '" SKYWARD_BINARY "' " + arguments + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    BinaryRun run;
    // The wait status packs the exit code with other bits and must be unpacked; a shell that did
    // not exit normally is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readTextFile(directory + "/stdout.txt");
    run.err = readTextFile(directory + "/stderr.txt");
    return run;
}

// The game's data files, made by the build next to the binary.
void copyDataFiles(const std::string& directory) {
    for (const char* name : {"title.gif", "Ship.put", "Shipld.put", "ShipLB.put", "ShipLA.put",
                             "ShipRA.put", "ShipRB.put", "ShipRC.put", "ShipRD.put"}) {
        // copy_file fails when the target already exists, so the directory must not hold these
        // files yet.
        std::filesystem::copy_file(std::string(SKYWARD_DATA_DIR) + "/" + name,
                                   directory + "/" + name);
    }
}

TEST(HeadlessBinary, RunsAScriptToItsEndTwiceAlike) {
    std::vector<std::string> shots, texts;
    for (const char* name : {"binary-first", "binary-second"}) {
        const std::string directory = freshDirectory(name);
        copyDataFiles(directory);
        writeTextFile(directory + "/run.txt",
                      "wait 1\nscreenshot shot.ppm\ntext shot.txt\nwait 1\n");
        const RunResult run = runSkyward("--headless --script run.txt", directory);
        EXPECT_EQ(run.status, 0) << run.output;
        const std::string shot = readTextFile(directory + "/shot.ppm");
        // The header is 3 + 8 + 4 = 15 bytes long, and 320 * 200 * 3 = 192000 bytes of pixels
        // follow it.
        EXPECT_EQ(shot.substr(0, 15), "P6\n320 200\n255\n") << "the title screen";
        EXPECT_EQ(shot.size(), 15u + 320 * 200 * 3);
        const std::string text = readTextFile(directory + "/shot.txt");
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
        shots.push_back(shot);
        texts.push_back(text);
    }
    EXPECT_EQ(shots[0], shots[1]);
    EXPECT_EQ(texts[0], texts[1]);
}

TEST(HeadlessBinary, ABadScriptIsRefusedBeforeAnythingRuns) {
    const std::string directory = freshDirectory("bad-script");
    // The three lines before the bad one are valid, so a program that ran lines as it read them
    // would leave early.ppm behind. The remark line counts too, which makes the bad line number 4.
    writeTextFile(directory + "/run.txt", "wait 1\nscreenshot early.ppm\n# fine\njump 3\n");
    const BinaryRun run = runBinary("--headless --script run.txt", directory);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "run.txt:line 4: unknown command: jump\n");
    EXPECT_FALSE(std::filesystem::exists(directory + "/early.ppm"));

    const BinaryRun missing = runBinary("--headless --script absent.txt", directory);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("absent.txt"), std::string::npos) << missing.err;
}

TEST(HeadlessBinary, BadOptionsGetTheUsageAndStatus2) {
    const std::string directory = freshDirectory("bad-options");
    for (const char* arguments :
         {"--bogus", "--window 800", "--headless", "--start-time 25:00:00.00"}) {
        const BinaryRun run = runBinary(arguments, directory);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("usage: skyward"), std::string::npos)
            << arguments << ": " << run.err;
        // After an error the usage goes to stderr alone; when asked for with --help it goes to
        // stdout with status 0.
        EXPECT_EQ(run.out, "") << arguments;
    }
    const BinaryRun help = runBinary("--help", directory);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: skyward"), std::string::npos);
}

}  // namespace
