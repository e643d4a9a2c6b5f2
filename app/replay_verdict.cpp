// replay_verdict.cpp -- a recording checked, then replayed on a host that shows nothing
#include "app/replay_verdict.h"

#include <ctime>
#include <memory>
#include <vector>

#include "app/play.h"
#include "app/program_origin.h"
#include "hosts/replay/playback_host.h"
#include "hosts/replay/recording_reader.h"
#include "hosts/replay/recording_text.h"

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What the replay would show and sound goes nowhere; past the CPU ceiling a pump asks the
// program to end, as a closed window would. The ceiling is looked at every so many pumps: the
// thread's CPU clock is a system call, dearer than a pump.
class UnseenOutputs : public Host {
  public:
    explicit UnseenOutputs(double cpuLimit) : cpuDeadline_(threadCpuSeconds() + cpuLimit) {}

    double monotonicSeconds() override { return 0; }
    double timeOfDaySeconds() override { return 0; }
    void sleepUntil(double) override {}
    void awaitInput(double) override {}
    void pumpEvents(const ScreenView&, std::vector<HostEvent>& events) override {
        constexpr unsigned pumpsPerLook = 64;
        if (++pumps_ % pumpsPerLook != 0 || !pastDeadline())
            return;
        overran = true;
        events.push_back(keyEvent(HostEventType::Quit, 0, false));
    }
    bool pastDeadline() const { return threadCpuSeconds() > cpuDeadline_; }
    void present(const ScreenView&) override {}
    void playNote(double, double, double) override {}
    void silence() override {}

    bool overran = false;

  private:
    double cpuDeadline_;
    unsigned pumps_ = 0;
};

ReplayVerdict refused(VerdictFault fault, std::string reason) {
    ReplayVerdict verdict;
    verdict.fault = fault;
    verdict.reason = std::move(reason);
    return verdict;
}

// The checks that need no replay: a readable recording of a whole game, not too long, made
// by this program on these data files.
ReplayVerdict checkBeforeReplay(const RecordingSummary& summary, const std::string& dataFolder,
                                const ReplayLimits& limits) {
    ReplayVerdict verdict;
    verdict.firstClock = summary.firstClock;
    verdict.lastClock = summary.checkpointClock;
    verdict.programVersion = shownText(summary.header.origin.programVersion);
    const RecordingOrigin here = thisProgramOrigin(SKYWARD_VERSION, dataFolder);
    const std::vector<OriginDifference> differences =
        originDifferences(summary.header.origin, here);
    if (summary.header.formatVersion < recordingFormatVersion) {
        verdict.fault = VerdictFault::Unproven;
        verdict.reason = "a version 1 recording carries no proof";
    } else if (!differences.empty()) {
        const bool rules = differences.front().kind == OriginDifferenceKind::OtherRules;
        verdict.fault = rules ? VerdictFault::OtherRules : VerdictFault::OtherData;
        verdict.reason = differences.front().text;
    } else if (!summary.complete) {
        verdict.fault = VerdictFault::Incomplete;
        verdict.reason = "the recording stops before its program's end";
    } else if (summary.lastClock - summary.firstClock > limits.maxPlaySeconds) {
        verdict.fault = VerdictFault::TooLong;
        verdict.reason = "more play than the most a game may have";
    }
    return verdict;
}

void takeFindings(ReplayVerdict& verdict, const ReplayFindings& findings, bool overran) {
    if (overran) {
        verdict.fault = VerdictFault::TooLong;
        verdict.reason = "the replay took more CPU time than a game may";
    } else if (findings.ending == ReplayEnding::Unreadable) {
        verdict.fault = VerdictFault::NotARecording;
        verdict.reason = findings.message;
    } else if (findings.ending != ReplayEnding::Whole || !findings.hasCheckpoint ||
               findings.lastCheckpoint.kind != CheckpointKind::End) {
        verdict.fault = VerdictFault::Diverges;
        verdict.reason = findings.message.empty() ? "the replay ends without the program's end"
                                                  : findings.message;
    } else {
        verdict.round = findings.lastCheckpoint.round;
        verdict.progress = findings.lastCheckpoint.progress;
    }
}

}  // namespace

ReplayVerdict verifyRecording(const uint8_t* bytes, size_t size, const std::string& dataFolder,
                              const ReplayLimits& limits) {
    if (size == 0)
        return refused(VerdictFault::NotARecording, "an empty file");
    FileHandle file(fmemopen(const_cast<uint8_t*>(bytes), size, "rb"));
    if (!file)
        return refused(VerdictFault::NotARecording, "the recording cannot be read");
    const Result<RecordingSummary> summary = summarizeRecording(file.get());
    if (!summary)
        return refused(VerdictFault::NotARecording, summary.error());
    ReplayVerdict verdict = checkBeforeReplay(summary.value(), dataFolder, limits);
    if (verdict.fault != VerdictFault::None)
        return verdict;
    std::rewind(file.get());
    auto outputs = std::make_unique<UnseenOutputs>(limits.maxCpuSeconds);
    UnseenOutputs& unseen = *outputs;
    Result<std::unique_ptr<PlaybackHost>> playback =
        PlaybackHost::open(std::move(file), std::move(outputs), ReplayPace::Unpaced, "recording");
    if (!playback)
        return refused(VerdictFault::NotARecording, playback.error());
    PlayHooks hooks;
    hooks.dataFolder = dataFolder;
    PlaybackHost& host = *playback.value();
    host.finishReplay(playGame(host, hooks));
    takeFindings(verdict, host.findings(), unseen.overran || unseen.pastDeadline());
    return verdict;
}
