// screenshot_file_test.cpp -- the screenshot key's files: numbering, never overwriting, failures
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hosts/capture/image_file.h"
#include "hosts/capture/screenshot_file.h"
#include "hosts/common/screen_image.h"
#include "platform/vga.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The 320x200 screen with a few marked pixels, and the PNG the headless host writes of it.
struct MarkedScreen {
    MarkedScreen() {
        // A marked first pixel and last pixel, offset 63999 at column 319 of row 199, put content
        // at both ends of the screen memory.
        setDisplayMode(*machine, Mode320x200x256);
        screenMemory(*machine)[0] = 1;
        screenMemory(*machine)[320 * 200 - 1] = 15;
    }
    ScreenView view() { return screenView(*machine); }
    TestMachine machine;
};

TEST(Screenshot, TakesTheNextFreeNumberAndKeepsOldFiles) {
    const std::string folder = freshDirectory("screenshots-numbering");
    MarkedScreen screen;
    const std::string reference = folder + "/reference.png";
    // The reference goes through the same renderer and writer as a direct call would, and its
    // unnumbered name takes none of the numbers tested below.
    ASSERT_TRUE(writeImageFile(renderScreen(screen.view()), reference));
    writeTextFile(folder + "/skyward-0002.png", "kept");
    // A directory blocks a number just as a file does, so 0003 must be passed over although no
    // picture has that name.
    fs::create_directory(folder + "/skyward-0003.png");

    // With 2 and 3 taken, the first save fills the gap at 1, the second jumps to 4, and the third
    // finds 4 taken by the second and gets 5.
    const char* const expected[] = {"skyward-0001.png", "skyward-0004.png", "skyward-0005.png"};
    for (const char* name : expected) {
        const Result<std::string> saved = saveScreenshot(screen.view(), folder);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(saved.value(), folder + "/" + name);
        EXPECT_EQ(readTextFile(saved.value()), readTextFile(reference)) << name;
    }
    EXPECT_EQ(readTextFile(folder + "/skyward-0002.png"), "kept");
}

TEST(Screenshot, FailureSaysWhyAndLeavesNothing) {
    // The parent is created but "gone" is not, so opening any file inside it must fail.
    const std::string folder = freshDirectory("screenshots-failing") + "/gone";
    MarkedScreen screen;
    const Result<std::string> saved = saveScreenshot(screen.view(), folder);
    ASSERT_FALSE(saved);
    // The error names the first path tried, followed by the system's reason; a missing folder must
    // not be mistaken for a taken number and send the search on to 0002.
    EXPECT_EQ(saved.error(), folder + "/skyward-0001.png: No such file or directory");
    EXPECT_FALSE(fs::exists(folder));
}

TEST(Screenshot, EmptyFolderIsTheCurrentDirectory) {
    const fs::path previous = fs::current_path();
    const std::string folder = freshDirectory("screenshots-here");
    fs::current_path(folder);
    MarkedScreen screen;
    const Result<std::string> saved = saveScreenshot(screen.view(), "");
    // The current directory belongs to the whole process, so it is put back before the assertions:
    // a failed ASSERT returns at once and would leave later tests running in this folder.
    fs::current_path(previous);
    ASSERT_TRUE(saved) << saved.error();
    // No slash may be put before the name here, since "/skyward-0001.png" would point at the root
    // directory.
    EXPECT_EQ(saved.value(), "skyward-0001.png");
    EXPECT_TRUE(fs::is_regular_file(folder + "/skyward-0001.png"));
}

}  // namespace
