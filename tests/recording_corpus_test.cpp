// recording_corpus_test.cpp -- every recording of tests/recordings, made once by an earlier
// build of these rules, replays on this one to its program's status, checkpoint for
// checkpoint, to the trace kept beside it
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game_runs.h"
#include "tests/recordings.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string corpus = SKYWARD_SOURCE_DIR "/tests/recordings";

// A line of corpus.txt: NAME STATUS MISSING HOST WHAT...
struct CorpusEntry {
    std::string name;
    int status = 0;           // the program's, live
    std::string missingFile;  // the data file it ran without, or "-"
    std::string host;         // headless, window or page
};

std::vector<CorpusEntry> corpusEntries() {
    std::ifstream list(corpus + "/corpus.txt");
    std::vector<CorpusEntry> entries;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        CorpusEntry entry;
        fields >> entry.name >> entry.status >> entry.missingFile >> entry.host;
        entries.push_back(entry);
    }
    return entries;
}

TEST(RecordingCorpus, HoldsEveryKindOfGameAndNothingUnlisted) {
    const std::vector<CorpusEntry> entries = corpusEntries();
    EXPECT_GE(entries.size(), 30u);
    std::set<std::string> listed;
    std::set<std::string> hosts;
    for (const CorpusEntry& entry : entries) {
        listed.insert(entry.name + ".rec");
        listed.insert(entry.name + ".csv");
        hosts.insert(entry.host);
    }
    listed.insert("corpus.txt");
    for (const fs::directory_entry& file : fs::directory_iterator(corpus))
        EXPECT_TRUE(listed.contains(file.path().filename().string())) << file.path();
    EXPECT_EQ(hosts, (std::set<std::string>{"headless", "page", "window"}));
}

TEST(RecordingCorpus, EveryRecordingReplaysToItsStoredTrace) {
    for (const CorpusEntry& entry : corpusEntries()) {
        SCOPED_TRACE(entry.name);
        const std::string folder = testFolder("corpus");
        copyDataFiles(folder);
        if (entry.missingFile != "-")
            fs::remove(folder + "/" + entry.missingFile);
        const std::string recording = corpus + "/" + entry.name + ".rec";
        const RunResult replay =
            runSkyward("--headless --replay '" + recording + "' --trace replay.csv", folder);
        EXPECT_EQ(replay.status, entry.status == 137 ? 0 : entry.status) << replay.output;
        for (const char* fault : {"diverges", "warning", "corrupted", "refused"})
            EXPECT_EQ(replay.output.find(fault), std::string::npos) << replay.output;
        // Only a file of an earlier writer, whose chunks ended anywhere, may end unproven.
        const bool rulesStated = readRecordingFile(recording).header.rulesStated;
        EXPECT_TRUE(rulesStated || entry.host == "page");
        if (rulesStated) {
            EXPECT_EQ(replay.output.find("not proven"), std::string::npos) << replay.output;
        }
        EXPECT_TRUE(readTextFile(folder + "/replay.csv") ==
                    readTextFile(corpus + "/" + entry.name + ".csv"))
            << "the replay's trace differs from the stored one";
        const RunResult info = runSkyward("--recording-info '" + recording + "'", folder);
        EXPECT_EQ(info.status, 0) << info.output;
    }
}

}  // namespace
