// open_replay_test.cpp -- a recording checked for a replay: each kind of refusal under each
// policy, by kind and not by its text, and a file left ready for the replay
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/open_replay.h"
#include "tests/recordings.h"

namespace {

// The origin both sides share: the recordings start from a copy of it and openReplay gets it as
// the running game's, so a case differs just where the test changes a field.
RecordingOrigin here() {
    RecordingOrigin origin;
    origin.rulesVersion = 1;
    origin.programVersion = "1.0.0";
    origin.fingerprint = std::string(64, 'a');
    origin.dataFiles = {{"title.gif", true, 7}, {"Ship.put", true, 8}};
    return origin;
}

// fmemopen reads from the vector's own memory, so `bytes` must outlive the handle and must not be
// resized while it is open.
FileHandle fileOf(std::vector<uint8_t>& bytes) {
    return FileHandle(fmemopen(bytes.data(), bytes.size(), "rb"));
}

TEST(OpenReplay, EachDifferenceIsRefusedByItsKindOrLetThroughAsAWarning) {
    Recording same;
    same.header.origin = here();
    same.header.origin.fingerprint = std::string(64, 'b');  // another build of the same game
    same.header.rulesStated = true;
    same.calls.push_back({RecordedKind::Monotonic, 1.5, 0, 0, {}});
    same.complete = true;
    // Copied once `same` is filled in, so each variant has a single further difference: rules
    // version 2 against 1, or digest 9 against 8 for the second data file.
    Recording otherRules = same;
    otherRules.header.origin.rulesVersion = 2;
    Recording otherData = same;
    otherData.header.origin.dataFiles[1].digest = 9;
    std::vector<uint8_t> junk(40, 'x');
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ReplayRefusal refusal;
        size_t differences;  // let through with --replay-anyway
    };
    const Case cases[] = {
        {"another build's", recordingBytes(same, 10), ReplayRefusal::None, 0},
        {"other rules'", recordingBytes(otherRules, 10), ReplayRefusal::OtherRules, 1},
        {"other data's", recordingBytes(otherData, 10), ReplayRefusal::OtherData, 1},
        {"junk", junk, ReplayRefusal::Unreadable, 0},
    };
    for (const Case& c : cases) {
        for (const ReplayPolicy policy : {ReplayPolicy::SameGame, ReplayPolicy::Anyway}) {
            // A fresh copy for each policy, declared before `opened` so that it is destroyed after
            // the file reading from it.
            std::vector<uint8_t> bytes = c.bytes;
            OpenedReplay opened = openReplay(fileOf(bytes), here(), policy);
            const bool anyway = policy == ReplayPolicy::Anyway;
            // Anyway lifts a refusal over rules or data, but junk stays Unreadable under both
            // policies.
            const ReplayRefusal wanted =
                anyway && c.refusal != ReplayRefusal::Unreadable ? ReplayRefusal::None : c.refusal;
            EXPECT_EQ(int(opened.refusal), int(wanted)) << c.what << " " << anyway;
            EXPECT_EQ(opened.reason.empty(), wanted == ReplayRefusal::None) << c.what;
            if (wanted != ReplayRefusal::None) {
                EXPECT_FALSE(opened.file) << c.what;
                continue;
            }
            // Under SameGame just the other build's recording gets this far, and its different
            // fingerprint counts as no difference.
            EXPECT_EQ(opened.differences.size(), anyway ? c.differences : 0u) << c.what;
            ASSERT_TRUE(opened.file) << c.what;
            EXPECT_EQ(std::ftell(opened.file.get()), 0) << c.what << ": rewound";
            EXPECT_TRUE(opened.summary.complete) << c.what;
        }
    }
}

}  // namespace
