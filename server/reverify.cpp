// reverify.cpp -- each entry's recording fetched and replayed, its figures compared
#include "server/reverify.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

// Play times are stored as the verdict computed them; a build that computes them alike gives
// the same double, and the board shows them to the millisecond.
constexpr double playTimeTolerance = 0.0005;

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

// What differs between the entry and its replay; empty when nothing does.
std::string entryProblem(const GameRow& game, const std::optional<std::string>& recording,
                         const std::string& dataFolder, const ReplayLimits& limits) {
    if (!recording)
        return "its recording is missing";
    const ReplayVerdict verdict = verifyRecording(
        reinterpret_cast<const uint8_t*>(recording->data()), recording->size(), dataFolder, limits);
    if (verdict.fault != VerdictFault::None)
        return "no longer verified: " + verdict.reason;
    if (verdict.round != game.round) {
        return "round " + std::to_string(game.round) + " on the board, " +
               std::to_string(verdict.round) + " replayed";
    }
    if (verdict.progress != game.progress) {
        return "progress " + std::to_string(game.progress) + " on the board, " +
               std::to_string(verdict.progress) + " replayed";
    }
    const double playSeconds = verdict.lastClock - verdict.firstClock;
    if (std::fabs(playSeconds - game.playSeconds) > playTimeTolerance) {
        return "play time " + seconds(game.playSeconds) + " on the board, " + seconds(playSeconds) +
               " replayed";
    }
    return "";
}

}  // namespace

ReverifyReport reverifyBoard(Storage& storage, const std::string& dataFolder,
                             const ReplayLimits& limits) {
    ReverifyReport report;
    for (const GameRow& game : storage.board(Period::All, std::numeric_limits<int>::max())) {
        ++report.checked;
        const std::string problem =
            entryProblem(game, storage.recordingOf(game.id), dataFolder, limits);
        if (!problem.empty())
            report.problems.push_back("game " + std::to_string(game.id) + ": " + problem);
    }
    return report;
}
