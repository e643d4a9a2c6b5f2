// replay_verdict_test.cpp -- what a recording's unseen replay finds: the game-over screen's
// round and progress for a whole game of this program, and each kind of fault for the others
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_verdict.h"
#include "tests/game_runs.h"
#include "tests/recordings.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Into play, two Space presses, then Escape: the game ends in round 1, and its game-over
// screen stays ten seconds.
const std::string playScript =
    "wait 1\nkey a\nwait 1\nkey Enter\nwait 2\nkey Space\nwait 0.4\nkey Space\nwait 1.5\n"
    "key Escape\nwait 10\nkey Enter\nwait 2\n";

// Both come from the same run, so the trace is a second account of the game to hold a verdict
// against.
struct Made {
    std::vector<uint8_t> bytes;
    std::vector<TraceRow> trace;
};

// A recording made by `binary` in a folder of the game's data files.
Made recordingBy(const std::string& binary, const std::string& purpose) {
    // Callers each pass a purpose of their own, so a test that makes several recordings keeps
    // their files apart.
    const std::string folder = testFolder(purpose);
    copyDataFiles(folder);
    writeTextFile(folder + "/play.txt", playScript);
    const RunResult run = runShell(
        "'" + binary + "' --headless --script play.txt --record game.rec --trace t.csv", folder);
    // EXPECT, because gtest's ASSERT macros need a function that returns void; after a failed run
    // the files are still read.
    EXPECT_EQ(run.status, 0) << run.output;
    return {readBytesFile(folder + "/game.rec"), readTrace(folder + "/t.csv")};
}

ReplayVerdict verdictOf(const std::vector<uint8_t>& bytes, const ReplayLimits& limits = {}) {
    return verifyRecording(bytes.data(), bytes.size(), SKYWARD_DATA_DIR, limits);
}

TEST(ReplayVerdict, AWholeGameGivesWhatItsGameOverScreenShowed) {
    const Made made = recordingBy(SKYWARD_BINARY, "whole");
    // back() on an empty vector is undefined, so the test has to stop here.
    ASSERT_FALSE(made.trace.empty());
    const ReplayVerdict verdict = verdictOf(made.bytes);
    EXPECT_EQ(verdict.fault, VerdictFault::None) << verdict.reason;
    EXPECT_EQ(verdict.round, made.trace.back().round);
    EXPECT_EQ(verdict.progress, made.trace.back().progress);
    EXPECT_GT(verdict.progress, 0);
    // The waits before Escape add up to 1 + 1 + 2 + 0.4 + 1.5 = 5.9 s and 12 s more follow, so 6
    // is a floor, not the expected length.
    EXPECT_GT(verdict.lastClock - verdict.firstClock, 6.0);
    EXPECT_EQ(verdict.programVersion, "1.0.0");
}

// `recording` with its clock moved by `seconds` from the key that left the game-over screen on:
// the readings its end checkpoint covers, and what the board ranks by.
Recording withEndMoved(Recording recording, double seconds) {
    size_t lastKey = 0;
    // A later match overwrites an earlier one, so this ends on the last pump that brought an
    // event; with none, it stays at call 0.
    for (size_t at = 0; at < recording.calls.size(); ++at) {
        if (recording.calls[at].kind == RecordedKind::Pump && recording.calls[at].eventCount > 0)
            lastKey = at;
    }
    // All readings after the key move by the same amount, so only the gap at the key changes:
    // 16.0, key, 16.1, 16.2 moved by -5 reads 16.0, key, 11.1, 11.2.
    for (size_t at = lastKey + 1; at < recording.calls.size(); ++at) {
        if (recording.calls[at].kind == RecordedKind::Monotonic)
            recording.calls[at].value += seconds;
    }
    return recording;
}

TEST(ReplayVerdict, TheSameGameInAnotherBuildIsVerifiedAlike) {
    const Made made = recordingBy(SKYWARD_BINARY, "today");
    const ReplayVerdict today = verdictOf(made.bytes);
    ASSERT_EQ(today.fault, VerdictFault::None) << today.reason;
    for (const char* build : {"comment", "renamed"}) {
        const Made other =
            recordingBy(std::string(SKYWARD_VARIANTS "/skyward_variant_") + build, build);
        const ReplayVerdict verdict = verdictOf(other.bytes);
        EXPECT_EQ(verdict.fault, VerdictFault::None) << build << ": " << verdict.reason;
        EXPECT_EQ(verdict.round, today.round) << build;
        EXPECT_EQ(verdict.progress, today.progress) << build;
        // Spans are compared, not the clocks themselves, as two runs need not start at the same
        // reading. There is no tolerance: both must come out as the same double.
        EXPECT_EQ(verdict.lastClock - verdict.firstClock, today.lastClock - today.firstClock)
            << build;
    }
}

TEST(ReplayVerdict, EachKindOfFaultIsToldApart) {
    const Made made = recordingBy(SKYWARD_BINARY, "faults");
    const Made variant = recordingBy(SKYWARD_VARIANTS "/skyward_variant_gravity", "variant");
    const Made otherRules = recordingBy(SKYWARD_VARIANTS "/skyward_variant_rules", "rules");
    Recording recording = parseRecording(made.bytes).value();
    Recording cut = recording;
    // Dropping calls from the parsed form and encoding it again gives a well-formed recording
    // without an end, so it counts as Incomplete; cutting raw bytes gives NotARecording.
    cut.calls.resize(cut.calls.size() / 2);
    cut.complete = false;
    Recording diverged = recording;
    for (HostEvent& event : diverged.events) {
        if (event.scanCode == 0x39)
            event.scanCode = 0x1E;  // every Space an A: no steering at all
    }
    Recording otherData = recording;
    // Flipping one bit makes the digest differ whatever it was; a fixed value could happen to
    // match.
    otherData.header.origin.dataFiles.front().digest ^= 1;
    const std::string junk = "not a recording at all";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Play time first, then CPU time; {} keeps the defaults. {5.0, 120} is less play than the
        // script's 17.9 s of waits, and {7200, 0} has room for the play but none for the CPU.
        ReplayLimits limits;
        VerdictFault fault;
    };
    // The first row's vector is empty, so its data() may be null with size 0. The altered copies
    // differ from the good recording in one respect each, so that the fault found can be put down
    // to it.
    const Case cases[] = {
        {"nothing", {}, {}, VerdictFault::NotARecording},
        {"junk", {junk.begin(), junk.end()}, {}, VerdictFault::NotARecording},
        {"cut in a chunk",
         {made.bytes.begin(), made.bytes.end() - 3},
         {},
         VerdictFault::NotARecording},
        {"a changed game that claims the same rules", variant.bytes, {}, VerdictFault::Diverges},
        {"another rules version's", otherRules.bytes, {}, VerdictFault::OtherRules},
        {"a version 1 recording",
         readBytesFile(SKYWARD_FIXTURES "/escape-round1-v1.rec"),
         {},
         VerdictFault::Unproven},
        {"its end 5 s earlier",
         recordingBytes(withEndMoved(recording, -5), 500),
         {},
         VerdictFault::Diverges},
        {"its end 100 s later",
         recordingBytes(withEndMoved(recording, 100), 500),
         {},
         VerdictFault::Diverges},
        {"other data", recordingBytes(otherData, 500), {}, VerdictFault::OtherData},
        {"a killed game's", recordingBytes(cut, 500), {}, VerdictFault::Incomplete},
        {"a game that goes otherwise", recordingBytes(diverged, 500), {}, VerdictFault::Diverges},
        {"more play than allowed", made.bytes, {5.0, 120}, VerdictFault::TooLong},
        {"more CPU than allowed", made.bytes, {7200, 0}, VerdictFault::TooLong},
    };
    for (const Case& c : cases) {
        const ReplayVerdict verdict = verdictOf(c.bytes, c.limits);
        EXPECT_EQ(int(verdict.fault), int(c.fault)) << c.what << ": " << verdict.reason;
        EXPECT_FALSE(verdict.reason.empty()) << c.what;
        // A faulted verdict gives no round, however far its replay got.
        EXPECT_EQ(verdict.round, 0) << c.what;
    }
}

TEST(ReplayVerdict, ReplaysOnSeveralThreadsAtOnceAgree) {
    const Made made = recordingBy(SKYWARD_BINARY, "threads");
    // Sized before any thread starts and not resized after, so the references stay valid; each
    // thread writes its own element and only reads the shared bytes, which needs no lock.
    std::vector<ReplayVerdict> verdicts(4);
    std::vector<std::thread> threads;
    for (ReplayVerdict& verdict : verdicts)
        threads.emplace_back([&] { verdict = verdictOf(made.bytes); });
    // Joining comes before the verdicts are read, as it makes the threads' writes visible here;
    // destroying a thread not yet joined would also end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const ReplayVerdict& verdict : verdicts) {
        EXPECT_EQ(verdict.fault, VerdictFault::None) << verdict.reason;
        EXPECT_EQ(verdict.progress, made.trace.back().progress);
    }
}

}  // namespace
