// replay_test.cpp -- the skyward binary records a headless game and replays it to the same
// trace and pictures; a replay that leaves its recording, or runs out of it; recordings of
// other rules or other data, and of another build of the same game; bad and hostile recordings
// refused untouched; cut recordings proven to their last checkpoint; the 4-hour limit
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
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
// What the reader may take at most, in KiB of address space: the limit the reader's own
// limits keep it under. AddressSanitizer's shadow memory alone takes terabytes of address
// space, so a sanitized build reads without the limit.
#if SKYWARD_SANITIZED
const std::string memoryLimit = "unlimited";
#else
// `ulimit -v` counts in KiB, so 64 * 1024 is 64 MiB for the whole process.
const std::string memoryLimit = std::to_string(64 * 1024);
#endif

// A folder for one run of the program, with the data files already in it. Tests that change the
// data or add a script do so after this call and before the run.
std::string gameFolder(const std::string& purpose) {
    const std::string folder = testFolder(purpose);
    copyDataFiles(folder);
    return folder;
}

// Searches from the back, since pumps, checkpoints and time-of-day calls may follow the last clock
// reading. The tests use the result both as the length of a recording and as the time the program
// names where a recording stops.
double lastMonotonic(const Recording& recording) {
    for (auto call = recording.calls.rbegin(); call != recording.calls.rend(); ++call) {
        if (call->kind == RecordedKind::Monotonic)
            return call->value;
    }
    return 0;
}

// The recording's clock at each of its checkpoints.
std::vector<double> checkpointTimes(const Recording& recording) {
    // A checkpoint carries no time of its own here, so it gets the value of the last Monotonic
    // call before it, or 0 if there is none. The result has one entry per checkpoint, in the order
    // of the calls, so its size also serves as the number of checkpoints.
    std::vector<double> times;
    double clock = 0;
    for (const RecordedCall& call : recording.calls) {
        if (call.kind == RecordedKind::Monotonic)
            clock = call.value;
        else if (call.kind == RecordedKind::Checkpoint)
            times.push_back(clock);
    }
    return times;
}

// Three decimals, as in the program's own messages. Times are compared through this text, because
// a time read back from a message has already lost its further digits.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

const std::string divergence = "skyward: Replay diverges from the recording at ";

// Both sides are rounded to text first: a checkpoint at 6.03042 matches a message that says 6.030,
// where comparing the doubles would fail.
bool isCheckpointTime(const std::vector<double>& checkpoints, double at) {
    return std::any_of(checkpoints.begin(), checkpoints.end(),
                       [&](double time) { return seconds(time) == seconds(at); });
}

// The T of "Replay diverges from the recording at T s" in `output`; -1 without it.
double divergedAt(const std::string& output) {
    // The prefix is looked for anywhere in the output, as a warning may be printed before it.
    // std::stod reads the number right after it and stops at the space before the "s".
    const size_t at = output.find(divergence);
    return at == std::string::npos ? -1 : std::stod(output.substr(at + divergence.size()));
}

// A game recorded by `binary` (the skyward program unless given) in a folder of its own.
struct RecordedGame {
    // Construction does all the work: it makes the folder, plays the script with both a trace and
    // a recording, and parses the recording. The tests then compare against live.csv and the files
    // in `folder`, or edit a copy of `recording`. A recording that does not parse throws out of
    // the constructor.
    std::string folder;
    RunResult live;
    Recording recording;

    explicit RecordedGame(const std::string& binary = "", const std::string& purpose = "recorded")
        : folder(gameFolder(purpose)) {
        writeTextFile(folder + "/play.txt", playScript);
        const std::string arguments =
            "--headless --script play.txt --trace live.csv --record game.rec";
        // The path of a given binary is quoted for the shell, so that it may contain spaces.
        live = binary.empty() ? runSkyward(arguments, folder)
                              : runShell("'" + binary + "' " + arguments, folder);
        recording = readRecordingFile(folder + "/game.rec");
    }
};

TEST(Replay, AHeadlessGameReplaysToItsTraceAndPictures) {
    const RecordedGame game;
    ASSERT_EQ(game.live.status, 0) << game.live.output;
    const std::string live = readTextFile(game.folder + "/live.csv");
    // Guards the comparisons below: two traces that are both nearly empty would also be equal.
    ASSERT_GT(readTrace(game.folder + "/live.csv").size(), 500u);

    // The same script without --record. An equal trace shows that recording does not influence the
    // game it records.
    const std::string plain = gameFolder("plain");
    writeTextFile(plain + "/play.txt", playScript);
    ASSERT_EQ(runSkyward("--headless --script play.txt --trace plain.csv", plain).status, 0);
    EXPECT_EQ(readTextFile(plain + "/plain.csv"), live) << "recording changed the game";

    // A new folder that gets only the recording, so the pictures and texts compared below can only
    // come from the replay.
    const std::string replay = gameFolder("replay");
    fs::copy_file(game.folder + "/game.rec", replay + "/game.rec");
    // The requests have to fall on the same moments as in playScript. Its waits up to the first
    // screenshot add up to 1 + 1 + 2 + 0.4 + 0.3 + 1.2 + 3 = 8.9 s. From there to the second text
    // it waits 0.6 + 0.25 + 20 + 1 = 21.85 s. A change to a wait in one script needs the same
    // change in the other.
    writeTextFile(replay + "/pictures.txt", picturesScript);
    const RunResult replayed =
        runSkyward("--headless --replay game.rec --script pictures.txt --trace replay.csv", replay);
    EXPECT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_EQ(replayed.output, "");
    EXPECT_EQ(readTextFile(replay + "/replay.csv"), live);
    for (const char* file : {"play.png", "play.txt", "over.txt"}) {
        ASSERT_TRUE(fs::exists(replay + "/" + file)) << file;
        // EXPECT_TRUE on the comparison rather than EXPECT_EQ, which would print both files, one
        // of them a PNG, when they differ.
        EXPECT_TRUE(readTextFile(replay + "/" + file) == readTextFile(game.folder + "/" + file))
            << file << " differs from the recorded game's";
    }
    // The two texts have to come from different screens, or the comparison above would have
    // checked one screen twice.
    EXPECT_NE(readTextFile(replay + "/play.txt"), readTextFile(replay + "/over.txt"));

    // A checkpoint for each second of play, and one at the end.
    const std::vector<TraceRow> trace = readTrace(game.folder + "/live.csv");
    // A game that counted 20 seconds has 21 checkpoints: 20 for the seconds and the one at the
    // end.
    EXPECT_EQ(checkpointTimes(game.recording).size(), size_t(trace.back().secondsCounted + 1));
    // Calls may follow the end checkpoint, as the program runs on after the game is over, so the
    // last checkpoint is searched for from the back.
    const auto last = std::find_if(
        game.recording.calls.rbegin(), game.recording.calls.rend(),
        [](const RecordedCall& call) { return call.kind == RecordedKind::Checkpoint; });
    ASSERT_NE(last, game.recording.calls.rend());
    EXPECT_EQ(last->checkpoint.kind, CheckpointKind::End);
    EXPECT_EQ(last->checkpoint.progress, trace.back().progress);

    // The last clock reading stands for the length of the recording. A file of 20000 bytes over 30
    // s would be 40000 bytes a minute and pass, one of 25000 bytes would not.
    const double minutes = lastMonotonic(game.recording) / 60;
    const double bytesPerMinute = double(fs::file_size(game.folder + "/game.rec")) / minutes;
    EXPECT_LT(bytesPerMinute, 50000);
    // Only calls are erased. The events stay as they are, so the slices of the remaining pumps
    // still point at their own events.
    Recording bare = game.recording;
    std::erase_if(bare.calls,
                  [](const RecordedCall& call) { return call.kind == RecordedKind::Checkpoint; });
    // These two figures go into the test report and decide nothing. The second encodes the
    // recording again without its checkpoints, to show what they add to the size.
    RecordProperty("RecordingBytesPerMinute", int(bytesPerMinute));
    RecordProperty("WithoutCheckpointsBytesPerMinute",
                   int(double(recordingBytes(bare, 500).size()) / minutes));
}

// The index of the first checkpoint at or after call `from`.
size_t checkpointFrom(const Recording& recording, size_t from) {
    // at() throws std::out_of_range when no checkpoint is left, so the search cannot run past the
    // end.
    while (recording.calls.at(from).kind != RecordedKind::Checkpoint)
        ++from;
    return from;
}

TEST(Replay, ARecordingThatRunsOutStopsTheGameWhereItEnds) {
    const RecordedGame game;
    const std::vector<TraceRow> live = readTrace(game.folder + "/live.csv");
    // All cuts are made around the first checkpoint of the second half. If it is call 900,
    // `afterCheckpoint` keeps calls 0 to 900 and so ends with the checkpoint. `inPlay` keeps calls
    // 0 to 898, and its last calls have no checkpoint after them. The events can stay whole,
    // because only the slices of calls still present are written.
    const size_t half = game.recording.calls.size() / 2;
    const size_t checkpoint = checkpointFrom(game.recording, half);
    Recording afterCheckpoint = game.recording;
    afterCheckpoint.calls.resize(checkpoint + 1);
    afterCheckpoint.complete = false;
    const std::string checkpointTime = seconds(lastMonotonic(afterCheckpoint));
    Recording inPlay = game.recording;
    inPlay.calls.resize(checkpoint - 1);
    inPlay.complete = false;
    const std::string cutTime = seconds(lastMonotonic(inPlay));
    // Gives only the start of the message, up to the time of the last verified checkpoint. The end
    // of such a message is checked separately in the loop below.
    const auto unproven = [](const Recording& recording) {
        return "skyward: cut.rec ends at " + seconds(lastMonotonic(recording)) +
               " s, where its program was stopped; verified to ";
    };
    // A clock reading raised by 0.1 s where no checkpoint is left to catch it.
    Recording hiddenEdit = inPlay;
    // Raises the last reading only. The time at which the recording ends moves with it, so the
    // message expected for this case names a time 0.1 s later than for `inPlay`.
    for (size_t at = inPlay.calls.size() - 1; at > 0; --at) {
        if (hiddenEdit.calls[at].kind == RecordedKind::Monotonic) {
            hiddenEdit.calls[at].value += 0.1;
            break;
        }
    }
    // The same calls as `inPlay`, with a header that does not state the rules. The message stays
    // the same but the status expected is 0 and not 1: an unproven tail fails the replay here only
    // where the header states the rules.
    Recording writtenBefore = inPlay;
    writtenBefore.header.rulesStated = false;
    Recording withoutEndRecord = game.recording;
    withoutEndRecord.complete = false;
    struct Case {
        const char* what;
        Recording recording;
        int status;
        std::string message;
        bool whole;  // the trace is the live game's to its end
    };
    // An end record claims that the program finished there. The replayed game still asks for more
    // calls, so this is a divergence at the last clock reading, while the same calls without the
    // record are merely a cut.
    Recording inPlayComplete = inPlay;
    inPlayComplete.complete = true;
    const Case cases[] = {
        {"an end record in play", inPlayComplete, 1,
         divergence + cutTime + " s: the program asks for ", false},
        {"cut in play", inPlay, 1, unproven(inPlay), false},
        {"an edit hidden by a cut", hiddenEdit, 1, unproven(hiddenEdit), false},
        {"cut in play, from before the rules were stated", writtenBefore, 0,
         unproven(writtenBefore), false},
        {"cut at a checkpoint", afterCheckpoint, 0,
         "skyward: cut.rec ends at " + checkpointTime +
             " s, where its program was stopped; verified to " + checkpointTime +
             " s (its last checkpoint)\n",
         false},
        {"without only its end record", withoutEndRecord, 0,
         "skyward: cut.rec ends at " + seconds(lastMonotonic(game.recording)) +
             " s, where its program was stopped after its game's end; verified to ",
         true},
    };
    for (const Case& c : cases) {
        const std::string folder = gameFolder("unfinished");
        writeBytesFile(folder + "/cut.rec", recordingBytes(c.recording, 500));
        const RunResult replayed =
            runSkyward("--headless --replay cut.rec --trace cut.csv", folder);
        EXPECT_EQ(replayed.status, c.status) << c.what;
        EXPECT_TRUE(replayed.output.starts_with(c.message)) << c.what << ": " << replayed.output;
        // True for the three rows built with unproven(): the other messages differ from it before
        // their ends. Those three also have to say that the time after the last checkpoint is not
        // proven.
        if (c.message == unproven(c.recording)) {
            EXPECT_TRUE(replayed.output.ends_with(" s after it are not proven\n"))
                << c.what << ": " << replayed.output;
        }
        const std::vector<TraceRow> trace = readTrace(folder + "/cut.csv");
        ASSERT_GT(trace.size(), 100u) << c.what;
        EXPECT_EQ(trace.size() == live.size(), c.whole) << c.what;
        // Has to hold before the next lines, which use the length of the cut trace as an index
        // into the live one.
        ASSERT_LE(trace.size(), live.size()) << c.what;
        // The last row of the shorter trace is compared with the row of the same number in the
        // live game: a trace of 300 rows against live[299]. The replay has to stop in the state
        // the game had there, not just near it.
        EXPECT_EQ(trace.back().frame, live[trace.size() - 1].frame) << c.what;
        EXPECT_EQ(trace.back().shipY, live[trace.size() - 1].shipY) << c.what;

        // --recording-info has to agree with the replay on whether the game was over when the
        // recording stopped.
        const RunResult info = runSkyward("--recording-info cut.rec", folder);
        const bool stoppedAfterEnd =
            info.output.find("complete: no, its program was stopped after its game's end\n") !=
            std::string::npos;
        EXPECT_EQ(stoppedAfterEnd, c.whole) << c.what << ": " << info.output;
    }
}

// The recording with the first Space press of play past `after` seconds taken out: a game
// that goes otherwise from there on.
Recording withoutASpacePress(const Recording& recording, double after) {
    Recording changed = recording;
    double clock = 0;
    for (RecordedCall& call : changed.calls) {
        if (call.kind == RecordedKind::Monotonic)
            clock = call.value;
        // Skips pumps until the clock has reached `after`. `clock` is the last reading before the
        // pump, the same time that checkpointTimes would give a checkpoint in its place.
        if (call.kind != RecordedKind::Pump || clock < after)
            continue;
        for (uint32_t at = 0; at < call.eventCount; ++at) {
            HostEvent& event = changed.events[call.firstEvent + at];
            // The event is changed and not erased. Erasing it would move the later events and put
            // the firstEvent of each later pump out of step. Only the KeyDown changes, and any
            // release of Space stays in the recording.
            if (event.type == HostEventType::KeyDown && event.scanCode == 0x39) {
                event.scanCode = 0x1E;  // an A, which the play screen does not take
                return changed;
            }
        }
    }
    return changed;
}

TEST(Replay, ADivergenceIsCaughtAtTheSameTimeInAWholeAndACutRecording) {
    const RecordedGame game;
    Recording changed = withoutASpacePress(game.recording, 4.2);
    // Taken from the unchanged recording, which is valid for the changed one too:
    // withoutASpacePress alters one event and none of the clock readings.
    const std::vector<double> checkpoints = checkpointTimes(game.recording);
    double whole = -1;
    // The whole recording has to come first, as the cut one is compared with the time it gives.
    for (const bool complete : {true, false}) {
        Recording file = changed;
        // Keeps the first nine tenths of the calls, so 5000 become 4500. The changed key press
        // comes early enough that the checkpoint which catches it is still in the file.
        if (!complete)
            file.calls.resize(file.calls.size() * 9 / 10);
        file.complete = complete;
        const std::string folder = gameFolder(complete ? "whole" : "cut");
        writeBytesFile(folder + "/changed.rec", recordingBytes(file, 500));
        const RunResult replayed = runSkyward("--headless --replay changed.rec", folder);
        EXPECT_EQ(replayed.status, 1) << replayed.output;
        const double at = divergedAt(replayed.output);
        // Also fails when the output names no divergence, as divergedAt then returns -1.
        EXPECT_GT(at, 4.2) << replayed.output;
        EXPECT_TRUE(isCheckpointTime(checkpoints, at))
            << "caught at a checkpoint, not later: " << replayed.output;
        if (complete)
            whole = at;
        else
            EXPECT_EQ(at, whole) << replayed.output;
    }
}

// The bytes of `from` with byte `at` changed to `value`.
void changeByte(const std::string& path, size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = readBytesFile(path);
    // at() throws on an offset past the end, so a data file that is too short fails the test
    // instead of being silently left as it was.
    bytes.at(at) = value;
    writeBytesFile(path, bytes);
}

// A recording made by `binary` (skyward unless given) on the data of `changeData`, if given.
std::string recordIn(const std::string& binary, void (*changeData)(const std::string&)) {
    const std::string folder = gameFolder("differs");
    writeTextFile(folder + "/play.txt", playScript);
    // The data changes before the program starts, so the recording is made on the changed files,
    // both in what it states about them and in the game it holds.
    if (changeData)
        changeData(folder);
    const std::string arguments = "--headless --script play.txt --record game.rec --trace t.csv";
    const RunResult made = binary.empty() ? runSkyward(arguments, folder)
                                          : runShell("'" + binary + "' " + arguments, folder);
    EXPECT_EQ(made.status, 0) << binary << ": " << made.output;
    // The folder holds the recording as game.rec and the live trace as t.csv, next to the data the
    // game was played on.
    return folder;
}

TEST(Replay, OtherRulesOrOtherDataAreRefusedBeforeAnythingRuns) {
    struct Case {
        const char* difference;
        std::string binary;                      // the program that records, if not skyward
        void (*changeData)(const std::string&);  // the data it records on, if changed
        std::string reason;
        int anywayStatus;  // replayed all the same: the data's change is caught, the rules' not
    };
    const std::string variants = SKYWARD_VARIANTS;
    const Case cases[] = {
        {"another rules version", variants + "/skyward_variant_rules", nullptr,
         "made by rules 2 of the game, this program plays rules 1", 0},
        {"two sprite files swapped", "",
         [](const std::string& folder) {
             // The swap goes through a third name, since a rename onto an existing file replaces
             // it. Both files then differ from the originals, while the message expected below
             // names one of them.
             fs::rename(folder + "/ShipRA.put", folder + "/swap");
             fs::rename(folder + "/ShipRB.put", folder + "/ShipRA.put");
             fs::rename(folder + "/swap", folder + "/ShipRB.put");
         },
         "made with another ShipRB.put", 1},
        {"a colour of the title picture", "",
         [](const std::string& folder) { changeByte(folder + "/title.gif", 13 + 3 * 5, 0x55); },
         "made with another title.gif", 1},
    };
    for (const Case& c : cases) {
        const std::string folder = recordIn(c.binary, c.changeData);
        // The replay runs in a new folder with unchanged data and only the recording copied in, so
        // the difference lies between the recording and this folder.
        const std::string replay = gameFolder("replay");
        fs::copy_file(folder + "/game.rec", replay + "/game.rec");

        const RunResult refused = runSkyward("--headless --replay game.rec --trace t.csv", replay);
        EXPECT_EQ(refused.status, 2) << c.difference;
        EXPECT_EQ(refused.output, "game.rec: " + c.reason + " (--replay-anyway replays it)\n")
            << c.difference;
        // The refusal has to come before the trace file is even created.
        EXPECT_FALSE(fs::exists(replay + "/t.csv")) << c.difference;

        // With --replay-anyway the same reason becomes a warning and the game is replayed. The
        // status then tells whether the checkpoints caught a difference: 0 for the other rules
        // number, 1 for changed data.
        const RunResult anyway = runSkyward("--headless --replay game.rec --replay-anyway", replay);
        EXPECT_EQ(anyway.status, c.anywayStatus) << c.difference << ": " << anyway.output;
        EXPECT_TRUE(anyway.output.starts_with("skyward: warning: game.rec: " + c.reason + "\n"))
            << c.difference << ": " << anyway.output;
        if (c.anywayStatus == 0)
            continue;
        const std::vector<double> checkpoints =
            checkpointTimes(readRecordingFile(replay + "/game.rec"));
        ASSERT_FALSE(checkpoints.empty());
        // Changed data has to show at the very first checkpoint. The parsed time and the
        // checkpoint's own are both put through seconds(), to compare them with equal rounding.
        EXPECT_EQ(seconds(divergedAt(anyway.output)), seconds(checkpoints.front())) << c.difference;
    }
}

TEST(Replay, AChangedGameThatClaimsTheSameRulesIsCaughtAtACheckpoint) {
    struct Case {
        const char* change;
        const char* variant;
        bool atFirstCheckpoint;  // else where the changed rule first takes effect
    };
    // These variants play differently but state the same rules number, so the check of the header
    // lets their recordings through and only a checkpoint can tell. Gravity's step shows by the
    // first checkpoint. A wall's cost shows later, and the test accepts whichever checkpoint
    // notices it.
    const Case cases[] = {
        {"gravity's step", "gravity", true},
        {"a wall's cost", "wall", false},
    };
    for (const Case& c : cases) {
        // The variant makes the recording, and the plain program replays it in the same folder, on
        // the same data.
        const std::string folder =
            recordIn(std::string(SKYWARD_VARIANTS "/skyward_variant_") + c.variant, nullptr);
        const RunResult replayed = runSkyward("--headless --replay game.rec", folder);
        EXPECT_EQ(replayed.status, 1) << c.change << ": " << replayed.output;
        EXPECT_TRUE(replayed.output.starts_with(divergence)) << c.change << ": " << replayed.output;
        const std::vector<double> checkpoints =
            checkpointTimes(readRecordingFile(folder + "/game.rec"));
        ASSERT_FALSE(checkpoints.empty());
        const double at = divergedAt(replayed.output);
        if (c.atFirstCheckpoint)
            EXPECT_EQ(seconds(at), seconds(checkpoints.front())) << c.change;
        else
            EXPECT_TRUE(isCheckpointTime(checkpoints, at)) << c.change << ": " << replayed.output;
    }
}

// Each direction is tried: this program replays the variant's recording, and the variant replays
// this program's. Both have to be silent with status 0, since neither variant changes how the game
// plays.
TEST(Replay, AnotherBuildOfTheSameGameReplaysEachOthersRecordingsSilently) {
    const std::string variants = SKYWARD_VARIANTS;
    const std::string today = recordIn("", nullptr);
    for (const char* variant : {"comment", "renamed"}) {
        const std::string binary = variants + "/skyward_variant_" + variant;
        const std::string other = recordIn(binary, nullptr);
        // The two programs must have played the same game to begin with, or the comparison of
        // replays below would mean nothing.
        EXPECT_EQ(readTextFile(other + "/t.csv"), readTextFile(today + "/t.csv")) << variant;
        const RunResult theirs =
            runSkyward("--headless --replay '" + other + "/game.rec' --trace again.csv", today);
        EXPECT_EQ(theirs.status, 0) << variant << ": " << theirs.output;
        EXPECT_EQ(theirs.output, "") << variant;
        EXPECT_EQ(readTextFile(today + "/again.csv"), readTextFile(today + "/t.csv")) << variant;
        const RunResult ours =
            runShell("'" + binary + "' --headless --replay '" + today + "/game.rec'", other);
        EXPECT_EQ(ours.status, 0) << variant << ": " << ours.output;
        EXPECT_EQ(ours.output, "") << variant;
        const RunResult info = runSkyward("--recording-info '" + other + "/game.rec'", today);
        // The two lines together are what lets the replay stay silent: the rules number matches,
        // and the different build is only something to tell, not a reason to refuse or warn.
        EXPECT_NE(info.output.find("rules: 1 (this program's)\n"), std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find(" (another build's)\n"), std::string::npos) << info.output;
    }
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folderContents(const std::string& folder) {
    // Keyed by file name, so the unspecified order of a directory listing does not matter when two
    // of these maps are compared. A folder inside counts by its name only; its contents are not
    // looked at.
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] =
            entry.is_regular_file() ? readTextFile(entry.path().string()) : "(folder)";
    return contents;
}

TEST(Replay, BadRecordingsAreRefusedBeforeAnythingRuns) {
    const RecordedGame game;
    const std::vector<uint8_t> good = readBytesFile(game.folder + "/game.rec");
    std::vector<uint8_t> newer = good;
    // The magic takes bytes 0 to 17, so byte 18 is the format version.
    newer.at(18) = 3;
    std::vector<uint8_t> flipped = good;
    // Flips one bit in the middle of the file. The exclusive or changes the byte whatever its
    // value was. Where the reader notices it depends on the chunk, so the reason expected below
    // stops before the position.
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
        {"a later format version", newer,
         "recording format version 3, this program reads versions 1 and 2"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 3)),
         "cut short at byte " + std::to_string(good.size() / 3)},
        {"a changed byte", flipped, "corrupted at byte "},
    };
    // Run with and without --headless: the recording has to be refused before either way of
    // running sets anything up.
    for (const std::string host : {"--headless", ""}) {
        for (const Case& c : cases) {
            const std::string folder = gameFolder("bad");
            writeBytesFile(folder + "/bad.rec", c.bytes);
            // Taken after bad.rec is written, so an equal map afterwards means that the run
            // neither added a file, such as the trace, nor changed or removed one.
            const auto before = folderContents(folder);
            const RunResult run = runSkyward(host + " --replay bad.rec --trace trace.csv", folder);
            EXPECT_EQ(run.status, 2) << c.damage << " " << host;
            // The message has to be exactly one line: it ends with a newline, and the first
            // newline is also the last character.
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
    EXPECT_EQ(missing.output, "none.rec: No such file or directory\n");
    EXPECT_FALSE(fs::exists(folder + "/trace.csv"));
}

// A recording of `chunks` chunks, each of half a MiB of empty pumps deflated as tightly as
// zlib can: the bomb that a reader without an overall limit inflates to gigabytes.
std::vector<uint8_t> bombRecording(size_t chunks) {
    RecordingOrigin origin;
    origin.programVersion = "1.0.0";
    origin.fingerprint = std::string(64, '0');
    std::vector<uint8_t> bytes = recordingHeader(origin);
    RecordingEncoder encoder = makeRecordingEncoder();
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        // Fills the pending records directly instead of calling encodePump half a million times.
        // takeChunk then packs them as it would any others, so every chunk is well formed and only
        // their total is too much.
        encoder.pending.assign(512 * 1024, 2);
        const std::vector<uint8_t> taken = takeChunk(encoder);
        bytes.insert(bytes.end(), taken.begin(), taken.end());
    }
    return bytes;
}

TEST(Replay, HostileFilesAreRefusedWithinTheReadersLimits) {
    const std::string folder = gameFolder("hostile");
    // 120 chunks of half a MiB are 60 MiB of records, over the limit of 48 MiB. Deflate can shrink
    // such bytes about a thousandfold, to some 60 KiB, so the file itself stays far below the 16
    // MiB limit and is not refused for its size.
    writeBytesFile(folder + "/bomb.rec", bombRecording(120));
    std::vector<uint8_t> huge = readBytesFile(SKYWARD_FIXTURES "/escape-round1-v1.rec");
    // 25 bytes are the 18 of the magic, one of version, one of length and the 5 of the text 1.0.0.
    // The declared chunk therefore begins at byte 25, the position named in the message.
    huge.resize(25);                                          // its header
    // Seven bits a byte, lowest first: four times 0xff give 28 one bits and 0x0f gives four more,
    // so the length is 4294967295. No chunk data follows, so a reader that reserved the declared
    // length first would run into the memory limit.
    huge.insert(huge.end(), {0xff, 0xff, 0xff, 0xff, 0x0f});  // a chunk of 4 GiB, declared
    writeBytesFile(folder + "/declared.rec", huge);
    // One byte more than the limit of 16 MiB.
    writeBytesFile(folder + "/large.rec", std::vector<uint8_t>((16 << 20) + 1, 'S'));
    // Nothing writes to this fifo, so a plain blocking open of it for reading would wait for ever
    // and hang the test.
    ASSERT_EQ(mkfifo((folder + "/fifo.rec").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"bomb.rec", "(more than 48 MiB of records, the most a recording may hold)\n"},
        {"declared.rec", "declared.rec: corrupted at byte 25 (a chunk length of 4294967295)\n"},
        {"large.rec", "large.rec: larger than 16 MiB, the most a recording may be\n"},
        {"fifo.rec", "fifo.rec: not a regular file\n"},
        {"/dev/zero", "/dev/zero: not a regular file\n"},
        {".", ".: Is a directory\n"},
    };
    for (const Case& c : cases) {
        // The limit is set in the shell and inherited by the program it starts. A reader that took
        // more memory than allowed would fail in another way than the status and message expected
        // here.
        const RunResult run =
            runShell("ulimit -v " + memoryLimit + "; '" + std::string(SKYWARD_BINARY) +
                         "' --headless --replay " + c.path,
                     folder);
        EXPECT_EQ(run.status, 2) << c.path << ": " << run.output;
        // Only the end is compared, as the message for bomb.rec starts with a position that the
        // table leaves out.
        EXPECT_TRUE(run.output.ends_with(c.message)) << c.path << ": " << run.output;
        const RunResult info =
            runShell("ulimit -v " + memoryLimit + "; '" + std::string(SKYWARD_BINARY) +
                         "' --recording-info " + c.path,
                     folder);
        EXPECT_EQ(info.status, 2) << c.path << ": " << info.output;
        // Both commands have to refuse a file with the same words, so the limits hold for
        // --recording-info as well.
        EXPECT_EQ(info.output, run.output) << c.path;
    }
}

// The end checkpoint covers the last clock reading before it: the play time is proven.
TEST(Replay, TheEndOfPlayMovedIsADivergence) {
    const std::string folder = gameFolder("end-moved");
    writeTextFile(folder + "/play.txt",
                  "wait 1\nkey a\nwait 1\nkey Enter\nwait 2\nkey Space\n"
                  "wait 1\nkey Escape\nwait 10\nkey Enter\nwait 1\n");
    ASSERT_EQ(runSkyward("--headless --script play.txt --record game.rec", folder).status, 0);
    const Recording recording = readRecordingFile(folder + "/game.rec");
    // The readings from the key that left the game-over screen on, ten seconds after the one
    // before them: moved by five seconds back they still go forward.
    size_t lastKey = 0;
    // Ends on the last pump that brought any events, which is the Enter that left the game-over
    // screen. The empty pumps after it do not count.
    for (size_t at = 0; at < recording.calls.size(); ++at) {
        if (recording.calls[at].kind == RecordedKind::Pump && recording.calls[at].eventCount > 0)
            lastKey = at;
    }
    // In script time the Enter comes at 15 s and the Escape before it at 5 s. Moved by -5 the
    // later readings start at about 10 s, still after 5 s, so the clock never runs backwards and
    // it takes the end checkpoint to notice. Moved by 100 they start at about 115 s.
    for (const double moved : {-5.0, 100.0}) {
        Recording changed = recording;
        // Every reading after the key moves by the same amount, so the steps between them stay as
        // they were and only the one long gap changes.
        for (size_t at = lastKey + 1; at < changed.calls.size(); ++at) {
            if (changed.calls[at].kind == RecordedKind::Monotonic)
                changed.calls[at].value += moved;
        }
        writeBytesFile(folder + "/moved.rec", recordingBytes(changed, 500));
        const RunResult replayed = runSkyward("--headless --replay moved.rec", folder);
        EXPECT_EQ(replayed.status, 1) << moved << ": " << replayed.output;
        EXPECT_NE(replayed.output.find("the game's state or its clock at the end differs"),
                  std::string::npos)
            << moved << ": " << replayed.output;
    }
}

TEST(Replay, TextFromARecordingIsShownWithItsControlCharactersEscaped) {
    const RecordedGame game;
    Recording forged = game.recording;
    // Shown raw, the escape sequence would erase the line and the carriage return go back to its
    // start, leaving the rest to pass for a fingerprint line. The newline and the bell cover two
    // more control characters.
    forged.header.origin.programVersion = "1.0.0\x1b[2K\rfingerprint: 00 (this build's)\n\a";
    forged.header.origin.dataFiles.push_back({"ship\x1b]0;owned\a.put", true, 1});
    const std::string folder = gameFolder("forged");
    writeBytesFile(folder + "/forged.rec", recordingBytes(forged, 500));
    const RunResult info = runSkyward("--recording-info forged.rec", folder);
    EXPECT_EQ(info.status, 0) << info.output;
    // The doubled backslashes stand for single ones in the output: the program prints an escape
    // character as the four characters \x1b.
    EXPECT_NE(info.output.find("version: 1.0.0\\x1b[2K\\x0dfingerprint: 00 (this build's)"
                               "\\x0a\\x07\n"),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("data: ship\\x1b]0;owned\\x07.put "), std::string::npos)
        << info.output;
    // The added data file is what gets this recording refused, and its name goes through the same
    // escaping in the refusal as in the listing.
    const RunResult refused = runSkyward("--headless --replay forged.rec", folder);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output,
              "forged.rec: made with the data file ship\\x1b]0;owned\\x07.put, which this "
              "program does not read (--replay-anyway replays it)\n");
    for (const RunResult& run : {info, refused}) {
        // The cast to uint8_t matters where char is signed: bytes from 0x80 up, as in UTF-8 text,
        // would be negative and be counted as control characters.
        EXPECT_EQ(std::count_if(run.output.begin(), run.output.end(),
                                [](char c) { return c != '\n' && uint8_t(c) < 0x20; }),
                  0)
            << run.output;
    }
}

// The recording host keeps the reader's limit of 4 hours of play: it stops there, once, and
// what it wrote replays. In play it stops at the checkpoint it meets in the last 2 seconds,
// and the file is proven to its end; elsewhere (a game-over screen) at the limit itself.
TEST(Replay, AGameThatReachesFourHoursIsRecordedToTheLimitAndReplays) {
    struct Case {
        const char* where;
        double titleSeconds;  // before the game starts
        int replayStatus;
        std::string replayEnding;
    };
    // The limit is at 4 * 3600 = 14400 s. A title of 14394 s puts the Enter that starts the game
    // at 14395 s, and play is still going on at the limit. A title of 14385 s starts it nine
    // seconds earlier, and the limit then falls on the game-over screen, with time after the last
    // checkpoint that is not proven.
    const Case cases[] = {
        {"in play", 14394, 0, " s (its last checkpoint)\n"},
        {"on the game-over screen", 14385, 1, " s after it are not proven\n"},
    };
    for (const Case& c : cases) {
        const std::string folder = gameFolder("four-hours");
        // The script's own first wait is cut off, as the long one written below takes its place.
        // Everything after it keeps its distance from the start of the game.
        const std::string script = playScript.substr(std::string("wait 1\n").size());
        writeTextFile(folder + "/play.txt",
                      "wait " + std::to_string(c.titleSeconds) + "\n" + script);
        const RunResult live =
            runSkyward("--headless --script play.txt --record long.rec --trace live.csv", folder);
        EXPECT_EQ(live.status, 0) << c.where;
        // Compares the whole output, so a message repeated after the limit would fail. The game
        // itself plays on to the end of its script with status 0.
        EXPECT_EQ(live.output,
                  "skyward: long.rec: 4 hours of play recorded, the most a "
                  "recording holds; the recording stops here\n")
            << c.where;
        const Recording recording = readRecordingFile(folder + "/long.rec");
        // A recording stopped at the limit gets no end record, so it reads like one whose program
        // was stopped.
        EXPECT_FALSE(recording.complete);
        // The last reading has to lie above 14340 s and at most at 14400 s: close to the limit,
        // never past it.
        EXPECT_GT(lastMonotonic(recording), 4 * 3600.0 - 60) << c.where;
        EXPECT_LE(lastMonotonic(recording), 4 * 3600.0) << c.where;

        const RunResult info = runSkyward("--recording-info long.rec", folder);
        EXPECT_EQ(info.status, 0) << c.where << ": " << info.output;
        const RunResult replayed =
            runSkyward("--headless --replay long.rec --trace replay.csv", folder);
        EXPECT_EQ(replayed.status, c.replayStatus) << c.where << ": " << replayed.output;
        EXPECT_TRUE(replayed.output.starts_with("skyward: long.rec ends at ") &&
                    replayed.output.ends_with(c.replayEnding))
            << c.where << ": " << replayed.output;
        const std::vector<TraceRow> liveTrace = readTrace(folder + "/live.csv");
        const std::vector<TraceRow> replayTrace = readTrace(folder + "/replay.csv");
        ASSERT_FALSE(replayTrace.empty()) << c.where;
        // The live trace may go on after the recording stopped, so the replay's may be shorter but
        // not longer. This also keeps the index in the next line within the live trace.
        ASSERT_LE(replayTrace.size(), liveTrace.size()) << c.where;
        EXPECT_EQ(replayTrace.back().shipY, liveTrace[replayTrace.size() - 1].shipY) << c.where;
    }
}

TEST(Replay, RecordingsOfEarlierBuildsReplay) {
    struct Case {
        const char* file;
        std::string output;
    };
    // The recordings are fixed files, so the whole output can be compared. The second one stops
    // 90.974 - 90.019 = 0.955 s after its last checkpoint, and is still expected to exit with 0.
    const Case cases[] = {
        {"escape-round1-v2.rec", ""},
        // Taken from the page while its game went on.
        {"page-play-v2.rec",
         "skyward: page-play-v2.rec ends at 90.974 s, where its program was stopped; verified to "
         "90.019 s (its last checkpoint); the 0.955 s after it are not proven\n"},
    };
    for (const Case& c : cases) {
        const std::string folder = gameFolder("earlier");
        fs::copy_file(std::string(SKYWARD_FIXTURES "/") + c.file, folder + "/" + c.file);
        const RunResult run = runSkyward(std::string("--headless --replay ") + c.file, folder);
        EXPECT_EQ(run.status, 0) << c.file << ": " << run.output;
        EXPECT_EQ(run.output, c.output) << c.file;
    }
}

TEST(Replay, AVersionOneRecordingReplaysAsBefore) {
    const std::string folder = gameFolder("version1");
    fs::copy_file(SKYWARD_FIXTURES "/escape-round1-v1.rec", folder + "/old.rec");
    const RunResult run = runSkyward("--headless --replay old.rec --trace old.csv", folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "skyward: old.rec is a version 1 recording: it has no checkpoints, so the replay "
              "follows its calls only\n");
    // The game it was recorded from: round 1 ended with Escape, a wall's cost taken twice.
    const std::vector<TraceRow> trace = readTrace(folder + "/old.csv");
    // With no checkpoints in the file, these figures are what proves the replay. They are compared
    // exactly, the ship's position as a float to the last bit, so a change to the rules or the
    // arithmetic of the game shows here.
    ASSERT_EQ(trace.size(), 598u);
    EXPECT_EQ(trace.back().energy, -20);
    EXPECT_EQ(trace.back().progress, 21);
    EXPECT_EQ(trace.back().shipY, -567.462524f);
}

TEST(Replay, RecordingInfoTellsWhatARecordingHolds) {
    const RecordedGame game;
    const RunResult info = runSkyward("--recording-info game.rec", game.folder);
    ASSERT_EQ(info.status, 0) << info.output;
    const std::vector<TraceRow> trace = readTrace(game.folder + "/live.csv");
    // Each text is looked for anywhere in the output, so neither the order of the lines nor what
    // else they hold is fixed. An entry without a newline at its end leaves the rest of its line
    // open.
    for (const std::string line :
         {"file: game.rec\n", "format: 2\n", "version: 1.0.0\n", "rules: 1 (this program's)\n",
          "(this build's)\n", "data: title.gif ", "(matches)\n", "complete: yes\n", "rounds: 1\n",
          "final round: 1\n"}) {
        EXPECT_NE(info.output.find(line), std::string::npos) << line << " in\n" << info.output;
    }
    const std::string progress = "final progress: " + std::to_string(trace.back().progress) + "\n";
    EXPECT_NE(info.output.find(progress), std::string::npos) << info.output;
    const std::string checkpoints =
        "checkpoints: " + std::to_string(checkpointTimes(game.recording).size()) + "\n";
    EXPECT_NE(info.output.find(checkpoints), std::string::npos) << info.output;
    // The play time is the clock at the last checkpoint, not the last reading of the recording,
    // which may come later.
    EXPECT_NE(info.output.find("play time: " + seconds(checkpointTimes(game.recording).back())),
              std::string::npos)
        << info.output;

    const RunResult old =
        runSkyward("--recording-info '" SKYWARD_FIXTURES "/escape-round1-v1.rec'", game.folder);
    EXPECT_EQ(old.status, 0);
    // One string over four lines, so here their order is fixed as well. A version 1 header holds
    // only the version text, which is why the fingerprint reads "none".
    EXPECT_NE(old.output.find("format: 1\nrules: 1 (this program's)\nversion: 1.0.0\n"
                              "fingerprint: none\n"),
              std::string::npos)
        << old.output;
}

}  // namespace
