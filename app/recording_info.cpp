// recording_info.cpp -- a recording's header and summary, as lines for people and scripts
#include "app/recording_info.h"

#include <cstdio>
#include <ctime>

#include "app/program_origin.h"
#include "recording/recording_reader.h"
#include "recording/recording_text.h"

namespace {

constexpr int badUsage = 2;

std::string digestText(const DataFileDigest& file) {
    if (!file.present)
        return "missing";
    // Sixteen digits and the closing null fit. Leading zeros are kept, so 0x1f gives
    // 000000000000001f and digests line up.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(file.digest));
    return text;
}

std::string dateText(int64_t seconds) {
    // A time of 0 or before, 0 being the start of 1970, is taken as no date.
    if (seconds <= 0)
        return "unknown";
    const std::time_t time = std::time_t(seconds);
    std::tm parts{};
    char text[32];
    // gmtime_r fills the caller's own `parts`, and gives null for a time whose year does not fit
    // an int.
    if (!gmtime_r(&time, &parts) ||
        !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts))
        return "unknown";
    return text;
}

void printOrigin(const RecordingOrigin& recorded, const RecordingOrigin& current) {
    std::printf(
        "rules: %lld (%s)\n", static_cast<long long>(recorded.rulesVersion),
        recorded.rulesVersion == current.rulesVersion ? "this program's" : "not this program's");
    std::printf("version: %s\n", shownText(recorded.programVersion).c_str());
    if (recorded.fingerprint.empty()) {
        std::printf("fingerprint: none\n");
    } else {
        std::printf(
            "fingerprint: %s (%s)\n", recorded.fingerprint.c_str(),
            recorded.fingerprint == current.fingerprint ? "this build's" : "another build's");
    }
    for (const DataFileDigest& file : recorded.dataFiles) {
        // Null when this program does not read the file, which then counts as differing. Files
        // that only this program names are not listed.
        const DataFileDigest* here = findDataFile(current, file.name);
        // Two missing files match without a look at their digests.
        const bool same =
            here && here->present == file.present && (!file.present || here->digest == file.digest);
        std::printf("data: %s %s (%s)\n", shownText(file.name).c_str(), digestText(file).c_str(),
                    same ? "matches" : "differs here");
    }
    std::printf("date: %s\n", dateText(recorded.startedAt).c_str());
}

// The texts are literals, so the pointer stays valid after the summary is gone.
const char* completeness(const RecordingSummary& summary) {
    if (summary.complete)
        return "yes";
    // `lastCheckpoint` means something only when there is one, hence the test before it. An End
    // checkpoint in an incomplete file means that the game was over but the recording was not
    // closed.
    if (summary.hasCheckpoint && summary.lastCheckpoint.kind == CheckpointKind::End)
        return "no, its program was stopped after its game's end";
    return "no, its program was stopped";
}

// The play its checkpoints prove, and with a version 1 file, which has none, all it holds.
double playSeconds(const RecordingSummary& summary) {
    // With a first clock of 10, a checkpoint clock of 70 and a last clock of 75, the play time is
    // 60 s, or 65 s for a version 1 file. The recorded time is 65 s for both.
    const double last = summary.header.formatVersion < recordingFormatVersion
                            ? summary.lastClock
                            : summary.checkpointClock;
    return last - summary.firstClock;
}

void printPlay(const RecordingSummary& summary) {
    std::printf("play time: %.3f s\n", playSeconds(summary));
    std::printf("recorded time: %.3f s\n", summary.lastClock - summary.firstClock);
    std::printf("complete: %s\n", completeness(summary));
    // The same three fields are printed either way, so a script finds them in every listing. The
    // highest round and the final one are separate values, the latter taken from the last
    // checkpoint.
    if (summary.hasCheckpoint) {
        std::printf("rounds: %d\n", summary.highestRound);
        std::printf("final round: %d\n", summary.lastCheckpoint.round);
        std::printf("final progress: %d\n", summary.lastCheckpoint.progress);
    } else {
        std::printf("rounds: unknown\nfinal round: unknown\nfinal progress: unknown\n");
    }
    std::printf("checkpoints: %llu\n", static_cast<unsigned long long>(summary.checkpoints));
}

}  // namespace

int showRecordingInfo(const std::string& path, const RecordingOrigin& current) {
    Result<FileHandle> file = openRecordingFile(path);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.error().c_str());
        return badUsage;
    }
    // The whole summary is made before anything goes to stdout, so a refused file leaves no half
    // listing there.
    const Result<RecordingSummary> summary = summarizeRecording(file->get());
    if (!summary) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), summary.error().c_str());
        return badUsage;
    }
    std::printf("file: %s\nformat: %d\n", shownText(path).c_str(), summary->header.formatVersion);
    printOrigin(summary->header.origin, current);
    printPlay(summary.value());
    return 0;
}
