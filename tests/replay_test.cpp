// replay_test.cpp -- the skyward binary records a headless game and replays it to the same
// trace and pictures; a replay that runs out of recording; bad recordings refused untouched
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/game_runs.h"
#include "tests/recordings.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Steering in play, a picture and a text screen on the way, and the game over.
const std::string playScript =
    "wait 1\nkey a\nwait 1\nkey Enter\nwait 2\n"
    "key Space\nwait 0.4\nkey Space\nwait 0.3\ndown Space\nwait 1.2\nup Space\nwait 3\n"
    "screenshot play.png\ntext play.txt\n"
    "key Space\nwait 0.6\nkey Space\nwait 0.25\nkey Space\nwait 20\n"
    "key Escape\nwait 1\ntext over.txt\nkey Enter\nwait 2\n";
// The same requests at the same times, and no keys.
const std::string picturesScript =
    "wait 8.9\nscreenshot play.png\ntext play.txt\nwait 21.85\ntext over.txt\nwait 1000\n";

std::string gameFolder(const std::string& purpose) {
    const std::string folder = testFolder(purpose);
    copyDataFiles(folder);
    return folder;
}

double lastMonotonic(const Recording& recording) {
    for (auto call = recording.calls.rbegin(); call != recording.calls.rend(); ++call) {
        if (call->kind == RecordedKind::Monotonic)
            return call->value;
    }
    return 0;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

struct RecordedGame {
    std::string folder = gameFolder("recorded");
    RunResult live;
    Recording recording;

    RecordedGame() {
        writeTextFile(folder + "/play.txt", playScript);
        live =
            runSkyward("--headless --script play.txt --trace live.csv --record game.rec", folder);
        recording = readRecordingFile(folder + "/game.rec");
    }
};

TEST(Replay, AHeadlessGameReplaysToItsTraceAndPictures) {
    const RecordedGame game;
    ASSERT_EQ(game.live.status, 0) << game.live.output;
    const std::string live = readTextFile(game.folder + "/live.csv");
    ASSERT_GT(readTrace(game.folder + "/live.csv").size(), 500u);

    const std::string plain = gameFolder("plain");
    writeTextFile(plain + "/play.txt", playScript);
    ASSERT_EQ(runSkyward("--headless --script play.txt --trace plain.csv", plain).status, 0);
    EXPECT_EQ(readTextFile(plain + "/plain.csv"), live) << "recording changed the game";

    const std::string replay = gameFolder("replay");
    fs::copy_file(game.folder + "/game.rec", replay + "/game.rec");
    writeTextFile(replay + "/pictures.txt", picturesScript);
    const RunResult replayed =
        runSkyward("--headless --replay game.rec --script pictures.txt --trace replay.csv", replay);
    EXPECT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_EQ(replayed.output, "");
    EXPECT_EQ(readTextFile(replay + "/replay.csv"), live);
    for (const char* file : {"play.png", "play.txt", "over.txt"}) {
        ASSERT_TRUE(fs::exists(replay + "/" + file)) << file;
        EXPECT_TRUE(readTextFile(replay + "/" + file) == readTextFile(game.folder + "/" + file))
            << file << " differs from the recorded game's";
    }
    EXPECT_NE(readTextFile(replay + "/play.txt"), readTextFile(replay + "/over.txt"));

    const double minutes = lastMonotonic(game.recording) / 60;
    const double bytesPerMinute = double(fs::file_size(game.folder + "/game.rec")) / minutes;
    EXPECT_LT(bytesPerMinute, 50000);
    RecordProperty("RecordingBytesPerMinute", int(bytesPerMinute));
}

TEST(Replay, ARecordingThatRunsOutStopsTheGameWhereItEnds) {
    const RecordedGame game;
    const std::vector<TraceRow> live = readTrace(game.folder + "/live.csv");
    Recording cut = game.recording;
    cut.calls.resize(cut.calls.size() / 2);
    const std::string lastTime = seconds(lastMonotonic(cut));
    struct Case {
        bool complete;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {true, 1, "skyward: Replay diverges from the recording at " + lastTime + " s\n"},
        {false, 0, "skyward: cut.rec ends at " + lastTime + " s, where its program was stopped\n"},
    };
    for (const Case& c : cases) {
        const std::string folder = gameFolder(c.complete ? "diverges" : "unfinished");
        cut.complete = c.complete;
        writeBytesFile(folder + "/cut.rec", recordingBytes(cut, 500));
        const RunResult replayed =
            runSkyward("--headless --replay cut.rec --trace cut.csv", folder);
        EXPECT_EQ(replayed.status, c.status);
        EXPECT_EQ(replayed.output, c.message);
        const std::vector<TraceRow> trace = readTrace(folder + "/cut.csv");
        ASSERT_GT(trace.size(), 100u);
        ASSERT_LT(trace.size(), live.size());
        EXPECT_EQ(trace.back().frame, live[trace.size() - 1].frame);
        EXPECT_EQ(trace.back().shipY, live[trace.size() - 1].shipY);
    }
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            entry.is_regular_file() ? readTextFile(entry.path().string()) : "(folder)";
    return contents;
}

TEST(Replay, BadRecordingsAreRefusedBeforeAnythingRuns) {
    const RecordedGame game;
    const std::string goodText = readTextFile(game.folder + "/game.rec");
    const std::vector<uint8_t> good(goodText.begin(), goodText.end());
    std::vector<uint8_t> newer = good;
    newer.at(18) = 2;
    std::vector<uint8_t> flipped = good;
    flipped.at(flipped.size() / 2) ^= 0x04;
    struct Case {
        const char* damage;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    const std::string textBytes = "wait 1\nkey a\n";
    const Case cases[] = {
        {"a script", std::vector<uint8_t>(textBytes.begin(), textBytes.end()),
         "not a Skyward recording"},
        {"another format version", newer,
         "recording format version 2, this program reads version 1"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 3)),
         "cut short at byte " + std::to_string(good.size() / 3)},
        {"a changed byte", flipped, "corrupted at byte "},
    };
    for (const std::string host : {"--headless", ""}) {
        for (const Case& c : cases) {
            const std::string folder = gameFolder("bad");
            writeBytesFile(folder + "/bad.rec", c.bytes);
            const auto before = folderContents(folder);
            const RunResult run = runSkyward(host + " --replay bad.rec --trace trace.csv", folder);
            EXPECT_EQ(run.status, 2) << c.damage << " " << host;
            EXPECT_TRUE(run.output.starts_with("bad.rec: " + c.reason) &&
                        run.output.ends_with("\n") &&
                        run.output.find('\n') == run.output.size() - 1)
                << c.damage << ": " << run.output;
            EXPECT_EQ(folderContents(folder), before) << c.damage << " " << host;
        }
    }
    const std::string folder = gameFolder("missing");
    const RunResult missing = runSkyward("--headless --replay none.rec --trace trace.csv", folder);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.output, "none.rec: cannot be read\n");
    EXPECT_FALSE(fs::exists(folder + "/trace.csv"));
}

}  // namespace
