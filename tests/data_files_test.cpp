// data_files_test.cpp -- data files from the current directory, else the installed folder
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <string>

#include "loaders/gif_loader.h"
#include "loaders/ship_sprites.h"
#include "platform/data_files.h"
#include "platform/vga.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks where data files are found: the current directory first, then the machine's data folder,
// and the bare name when neither has the file. The fixture gives each test two fresh directories,
// makes one the current directory and keeps the other as the data folder. One test looks only at
// the chosen path, while the others run the picture and sprite loaders and compare what they leave
// in the machine or how they fail. The current directory belongs to the whole process, so these
// tests must not run in parallel threads.
constexpr std::array<const char*, 9> gameDataFiles = {"title.gif",  "Ship.put",   "Shipld.put",
                                                      "ShipLB.put", "ShipLA.put", "ShipRA.put",
                                                      "ShipRB.put", "ShipRC.put", "ShipRD.put"};

// Each test runs in a fresh current directory, with a fresh folder as the data folder.
class DataFiles : public testing::Test {
  protected:
    void SetUp() override {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            // The cast matters because isalnum is undefined for a negative char. Replacing other
            // characters keeps the test name a single path component: a name such as Loads/0 would
            // become Loads_0.
            if (!std::isalnum(uint8_t(c)))
                c = '_';
        }
        // Saved before the directory changes below, or TearDown would have nowhere to return to.
        previous_ = fs::current_path();
        here_ = freshDirectory("data-here-" + name);
        installed_ = freshDirectory("data-installed-" + name);
        fs::current_path(here_);
    }
    // GoogleTest calls this after a failed ASSERT as well, so later tests still start from the
    // original directory.
    void TearDown() override { fs::current_path(previous_); }

    // Uses a new machine for each call, so no row of a table can affect the next.
    std::string pathFor(const std::string& name, const std::string& dataFolder) {
        TestMachine machine;
        (*machine).dataFolder = dataFolder;
        return dataFilePath(*machine, name);
    }

    // A machine that reads the installed folder.
    TestMachine installedMachine() {
        TestMachine machine;
        (*machine).dataFolder = installed_.string();
        return machine;
    }

    // Copies into the data folder only, leaving the current directory empty. copy_file throws if a
    // source is missing or a target already exists, so this can be called once per test.
    void installGameData() {
        for (const char* name : gameDataFiles)
            fs::copy_file(fs::path(SKYWARD_DATA_DIR) / name, installed_ / name);
    }

    fs::path previous_, here_, installed_;
};

TEST_F(DataFiles, CurrentDirectoryFirstThenTheDataFolder) {
    // Bare names land in the current directory, here_; the ones under installed_ land in the data
    // folder.
    writeTextFile("local.gif", "x");
    writeTextFile((installed_ / "local.gif").string(), "x");
    writeTextFile((installed_ / "installed.gif").string(), "x");
    fs::create_directory("folder.gif");
    writeTextFile((installed_ / "folder.gif").string(), "x");
    fs::create_directory(installed_ / "directory.gif");
    fs::create_directory(installed_ / "sub");
    // The file does exist in the data folder, so the row for it shows that a name with a directory
    // part is not looked up there, rather than merely not found.
    writeTextFile((installed_ / "sub" / "deep.gif").string(), "x");
    const std::string data = installed_.string();
    struct Case {
        const char* name;
        std::string dataFolder;
        std::string path;
    };
    const Case cases[] = {
        {"local.gif", data, "local.gif"},                  // both: the current directory wins
        {"installed.gif", data, data + "/installed.gif"},  // only installed
        {"missing.gif", data, "missing.gif"},              // neither: opened as named
        {"folder.gif", data, "folder.gif"},                // any local entry counts
        {"directory.gif", data, "directory.gif"},          // an installed folder does not
        {"sub/deep.gif", data, "sub/deep.gif"},            // paths are taken as they are
        {"installed.gif", "", "installed.gif"},            // no data folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathFor(c.name, c.dataFolder), c.path) << c.name;
}

TEST_F(DataFiles, GameLoadsFromTheDataFolder) {
    installGameData();
    TestMachine machine = installedMachine();
    Machine& pc = *machine;
    ShipSpriteSet set;
    ASSERT_EQ(programEndStatus(pc,
                               [&] {
                                   loadGifPicture(pc, "title.gif");
                                   loadShipSprites(pc, set);
                               }),
              -1);
    // Loading must also close each file it opened, in the data folder just as in the current
    // directory.
    EXPECT_TRUE(pc.files.open.empty());

    // The same as loading copies in the current directory.
    for (const char* name : gameDataFiles)
        fs::copy_file(installed_ / name, here_ / name);
    TestMachine local;
    ShipSpriteSet localSet;
    ASSERT_EQ(programEndStatus(*local,
                               [&] {
                                   loadGifPicture(*local, "title.gif");
                                   loadShipSprites(*local, localSet);
                               }),
              -1);
    EXPECT_EQ(pc.vga.memory, (*local).vga.memory);
    EXPECT_EQ(pc.vga.dac, (*local).vga.dac);
    EXPECT_EQ(set.slots, localSet.slots);
    // Guards the comparison above, which would also hold if neither load had filled in any
    // sprites.
    EXPECT_NE(set.slots, ShipSpriteSet{}.slots);
}

// With neither place holding a file, the loads fail as they always have.
TEST_F(DataFiles, MissingEverywhereFailsAsBefore) {
    installGameData();
    // Only these two files are taken away, so each loader fails on a known file while the other
    // sprites are still found.
    fs::remove(installed_ / "title.gif");
    fs::remove(installed_ / "ShipLA.put");
    TestMachine machine = installedMachine();
    Machine& pc = *machine;
    setDisplayMode(pc, Mode320x200x256);
    testing::internal::CaptureStdout();
    const int status = programEndStatus(pc, [&] { loadGifPicture(pc, "title.gif"); });
    // A missing title picture is reported as a wrong format, on standard output, whereas the
    // missing sprite below must be reported as "File not found".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not a GIF87a file.\n");
    EXPECT_EQ(status, fatalErrorStatus);

    ShipSpriteSet set;
    const std::string report = fatalMessageOf(pc, [&] { loadShipSprites(pc, set); });
    EXPECT_NE(report.find("File not found"), std::string::npos) << report;
    // A failed load must not leave a new, empty file behind in either directory.
    EXPECT_FALSE(fs::exists(installed_ / "ShipLA.put"));
    EXPECT_FALSE(fs::exists(here_ / "ShipLA.put"));
    EXPECT_FALSE(fs::exists(here_ / "title.gif"));
}

}  // namespace
