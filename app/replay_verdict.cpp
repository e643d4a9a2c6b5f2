// replay_verdict.cpp -- a recording checked, then replayed on a host that shows nothing
#include "app/replay_verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "app/open_replay.h"
#include "app/play.h"
#include "app/program_origin.h"
#include "hosts/replay/playback_host.h"
#include "platform/digest.h"
#include "platform/double_bits.h"
#include "recording/recording_reader.h"
#include "recording/recording_text.h"

namespace {

// Counts only the calling thread's work: neither waiting nor other threads' replays use it up. 2 s
// and 500000000 ns give 2.5.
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
    // The deadline runs from here, so CPU time the thread spent earlier is not charged. The object
    // must be made on the thread that replays, whose clock it reads.
    explicit UnseenOutputs(double cpuLimit) : cpuDeadline_(threadCpuSeconds() + cpuLimit) {}

    double monotonicSeconds() override { return 0; }
    double timeOfDaySeconds() override { return 0; }
    // Both waits return at once, so this host never holds the replay up.
    void sleepUntil(double) override {}
    void awaitInput(double) override {}
    void pumpEvents(const ScreenView&, std::vector<HostEvent>& events) override {
        constexpr unsigned pumpsPerLook = 64;
        // The count goes up first, so the clock is read on pumps 64, 128 and so on; the order of
        // the two tests spares the system call on the others. The wrap of the unsigned count keeps
        // this rhythm, as 64 divides its range.
        if (++pumps_ % pumpsPerLook != 0 || !pastDeadline())
            return;
        // Remembered because the Quit below cuts the game short, and takeFindings could otherwise
        // take that for a replay that left its recording.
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

// For faults met where no verdict can be built from a summary: the clocks stay 0 and the version
// empty.
ReplayVerdict refused(VerdictFault fault, std::string reason) {
    ReplayVerdict verdict;
    verdict.fault = fault;
    verdict.reason = std::move(reason);
    return verdict;
}

VerdictFault faultOf(ReplayRefusal refusal) {
    switch (refusal) {
        case ReplayRefusal::None:
            return VerdictFault::None;
        case ReplayRefusal::Unreadable:
            return VerdictFault::NotARecording;
        case ReplayRefusal::OtherRules:
            return VerdictFault::OtherRules;
        case ReplayRefusal::OtherData:
            return VerdictFault::OtherData;
    }
    // Reached only by a value outside the enumeration; it counts as a refusal, not as None.
    return VerdictFault::NotARecording;
}

// The checks that need no replay: a readable recording of a whole game with checkpoints, not
// too long, played on this program's rules and data files.
ReplayVerdict checkBeforeReplay(const OpenedReplay& replay, const ReplayLimits& limits) {
    ReplayVerdict verdict;
    const RecordingSummary& summary = replay.summary;
    // Filled in before the faults are looked for, so a verdict with a fault carries them too.
    // `lastClock` here is the reading that the checkpoints cover, not the recording's last one.
    verdict.firstClock = summary.firstClock;
    verdict.lastClock = summary.checkpointClock;
    verdict.programVersion = shownText(summary.header.origin.programVersion);
    // The first fault found is the one told: a version 1 recording that is also too long is
    // Unproven.
    if (replay.refusal != ReplayRefusal::None) {
        verdict.fault = faultOf(replay.refusal);
        verdict.reason = replay.reason;
    } else if (summary.header.formatVersion < recordingFormatVersion) {
        verdict.fault = VerdictFault::Unproven;
        verdict.reason = "a version 1 recording carries no proof";
    } else if (!summary.complete) {
        verdict.fault = VerdictFault::Incomplete;
        verdict.reason = "the recording stops before its program's end";
    } else if (summary.lastClock - summary.firstClock > limits.maxPlaySeconds) {
        // The length is that of the whole recording, with what follows the last checkpoint.
        // Exactly the limit still passes: 7200 s by default.
        verdict.fault = VerdictFault::TooLong;
        verdict.reason = "more play than the most a game may have";
    }
    return verdict;
}

// Expects a verdict without a fault and leaves it so only in the last branch, where the round and
// progress are set. The overrun is tested first, since it explains whatever ending the forced Quit
// led to.
void takeFindings(ReplayVerdict& verdict, const ReplayFindings& findings, bool overran) {
    if (overran) {
        verdict.fault = VerdictFault::TooLong;
        verdict.reason = "the replay took more CPU time than a game may";
    } else if (findings.ending == ReplayEnding::Unreadable) {
        verdict.fault = VerdictFault::NotARecording;
        verdict.reason = findings.message;
    } else if (findings.ending != ReplayEnding::Whole || !findings.hasCheckpoint ||
               findings.lastCheckpoint.kind != CheckpointKind::End) {
        // A replay that used up its recording is still not enough: its last checkpoint must be the
        // End one.
        verdict.fault = VerdictFault::Diverges;
        verdict.reason = findings.message.empty() ? "the replay ends without the program's end"
                                                  : findings.message;
    } else {
        verdict.round = findings.lastCheckpoint.round;
        verdict.progress = findings.lastCheckpoint.progress;
    }
}

constexpr double secondsPerDay = 24 * 3600.0;

// The offsets allowed so far, unwrapped across midnight around the first one seen.
struct OffsetBounds {
    ClockPairing pairing;
    // The first offset seen; the others are brought within half a day of it.
    double base = 0;
    std::vector<double> waiting;  // time-of-day readings since the last monotonic one

    // remainder gives the difference to the nearest whole day, from -43200 to 43200. With a base
    // of 86000, an offset of -395 read after midnight differs by -86395, which becomes 5, so it
    // counts as 86005.
    double unwrapped(double offset) const {
        return base + std::remainder(offset - base, secondsPerDay);
    }
    // The monotonic clock had reached at least `monotonicBefore` at this reading, so the offset is
    // at most their difference; the smallest such bound is kept.
    void timeOfDay(double reading, double monotonicBefore) {
        if (!pairing.timeOfDayRead) {
            pairing.timeOfDayRead = true;
            pairing.firstTimeOfDay = reading;
            base = reading - monotonicBefore;
            // Minus infinity gives way to the first real lower bound. It remains if no monotonic
            // reading follows, which readTheGame settles.
            pairing.lowestOffset = -std::numeric_limits<double>::infinity();
            pairing.highestOffset = base;
        }
        pairing.highestOffset =
            std::min(pairing.highestOffset, unwrapped(reading - monotonicBefore));
        // Its lower bound needs the next monotonic reading, which has not come yet.
        waiting.push_back(reading);
    }
    // These times of day were read no later than this, so the offset is at least each less
    // `reading`. Monotonic 10, time of day 1000.5 and monotonic 11 allow offsets from 989.5 to
    // 990.5.
    void monotonic(double reading) {
        for (double timeOfDay : waiting)
            pairing.lowestOffset = std::max(pairing.lowestOffset, unwrapped(timeOfDay - reading));
        // Later monotonic readings are no smaller and would only give looser bounds.
        waiting.clear();
    }
};

uint64_t digestCall(uint64_t digest, const RecordedCall& call,
                    const std::vector<HostEvent>& events) {
    // The kind goes in first, so a monotonic reading and a time of day of equal value give
    // different digests.
    digest = digestNumber(digest, uint8_t(call.kind));
    switch (call.kind) {
        case RecordedKind::Monotonic:
        case RecordedKind::TimeOfDay:
            return digestNumber(digest, doubleBits(call.value));
        case RecordedKind::Pump:
            // The count marks where a pump's events stop: two pumps of one event each differ from
            // a pump of two followed by an empty one.
            digest = digestNumber(digest, call.eventCount);
            for (uint32_t at = call.firstEvent; at < call.firstEvent + call.eventCount; ++at) {
                const HostEvent& event = events[at];
                digest = digestNumber(digest, uint8_t(event.type));
                digest = digestNumber(digest, event.scanCode);
                digest = digestNumber(digest, uint8_t(event.extended));
                digest = digestNumber(digest, uint8_t(event.repeat));
            }
            return digest;
        case RecordedKind::Checkpoint:
            break;
    }
    const Checkpoint& checkpoint = call.checkpoint;
    digest = digestNumber(digest, uint8_t(checkpoint.kind));
    digest = digestNumber(digest, checkpoint.round);
    digest = digestNumber(digest, checkpoint.progress);
    digest = digestNumber(digest, checkpoint.energy);
    digest = digestNumber(digest, checkpoint.stateDigest);
    return digestNumber(digest, checkpoint.screenDigest);
}

std::string hexOf(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The clocks' readings paired and the game's digest, read from the recording apart from its
// replay; a recording that replays whole was read call for call, so these are the readings the
// game had.
void readTheGame(const uint8_t* bytes, size_t size, ReplayVerdict& verdict) {
    // The stream is opened for reading only, so the cast does not lead to a write into the
    // caller's bytes. The one used for the replay was handed to its host.
    FileHandle file(fmemopen(const_cast<uint8_t*>(bytes), size, "rb"));
    if (!file)
        return;
    Result<std::unique_ptr<RecordingReader>> opened = openRecordingReader(file.get());
    if (!opened)
        return;
    RecordingReader& reader = *opened.value();
    OffsetBounds bounds;
    // A time of day that comes before the first monotonic reading is paired with this 0.
    double monotonic = 0;
    uint64_t digest = digestStart;
    bool ended = false;
    RecordedCall call;
    std::vector<HostEvent> events;
    while (readNextCall(reader, call, events) == ReadOutcome::Call) {
        if (!ended)
            digest = digestCall(digest, call, events);
        // Set after the digest is taken, so the End checkpoint is part of it and later calls are
        // not. The loop still goes on, as the clocks are paired over the whole recording.
        ended = ended || (call.kind == RecordedKind::Checkpoint &&
                          call.checkpoint.kind == CheckpointKind::End);
        events.clear();
        if (call.kind == RecordedKind::Monotonic) {
            monotonic = call.value;
            bounds.monotonic(monotonic);
        } else if (call.kind == RecordedKind::TimeOfDay) {
            bounds.timeOfDay(call.value, monotonic);
        }
    }
    // When no monotonic reading followed a time of day there is no lower bound; the upper one
    // stands in, so that both are finite.
    if (bounds.pairing.timeOfDayRead && std::isinf(bounds.pairing.lowestOffset))
        bounds.pairing.lowestOffset = bounds.pairing.highestOffset;
    verdict.clocks = bounds.pairing;
    verdict.gameDigest = hexOf(digest);
}

}  // namespace

ReplayVerdict verifyRecording(const uint8_t* bytes, size_t size, const std::string& dataFolder,
                              const ReplayLimits& limits) {
    if (size == 0)
        return refused(VerdictFault::NotARecording, "an empty file");
    FileHandle file(fmemopen(const_cast<uint8_t*>(bytes), size, "rb"));
    if (!file)
        return refused(VerdictFault::NotARecording, "the recording cannot be read");
    // The data files are digested anew for this call, so the comparison is with what is in
    // `dataFolder` now.
    OpenedReplay replay = openReplay(
        std::move(file), thisProgramOrigin(SKYWARD_VERSION, dataFolder), ReplayPolicy::SameGame);
    ReplayVerdict verdict = checkBeforeReplay(replay, limits);
    if (verdict.fault != VerdictFault::None)
        return verdict;
    auto outputs = std::make_unique<UnseenOutputs>(limits.maxCpuSeconds);
    // Taken before the pointer is moved away, to read `overran` after the play. It holds as long
    // as `playback`, which lives to the end of this function.
    UnseenOutputs& unseen = *outputs;
    Result<std::unique_ptr<PlaybackHost>> playback = PlaybackHost::open(
        std::move(replay.file), std::move(outputs), ReplayPace::Unpaced, "recording");
    if (!playback)
        return refused(VerdictFault::NotARecording, playback.error());
    PlayHooks hooks;
    hooks.dataFolder = dataFolder;
    PlaybackHost& host = *playback.value();
    host.finishReplay(playGame(host, hooks));
    // The deadline is asked once more, as up to 63 pumps may have passed since the last look.
    // Findings are read after finishReplay has had the exit status.
    takeFindings(verdict, host.findings(), unseen.overran || unseen.pastDeadline());
    // Only a game that replayed whole gets clocks and a digest; with a fault `gameDigest` stays
    // empty.
    if (verdict.fault == VerdictFault::None)
        readTheGame(bytes, size, verdict);
    return verdict;
}
