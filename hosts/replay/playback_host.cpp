// playback_host.cpp -- the recorded answers given back in order, the outputs passed on
#include "hosts/replay/playback_host.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "hosts/common/pause_rule.h"
#include "platform/fatal.h"

namespace {

// How far past a pump the replay looks for the clock it is answered at; a recording with
// more calls than this before its next reading answers at the last one.
constexpr size_t lookAheadCalls = 4096;
// Status when the reader reports a fault, whether the program was still asking for calls or had
// already ended by itself.
constexpr int unreadableStatus = 2;

// The phrases carry their article because they complete both halves of a divergence message: "asks
// for a clock reading where the recording has an input pump".
const char* kindName(RecordedKind kind) {
    switch (kind) {
        case RecordedKind::Monotonic:
            return "a clock reading";
        case RecordedKind::TimeOfDay:
            return "a time of day";
        case RecordedKind::Pump:
            return "an input pump";
        case RecordedKind::Checkpoint:
            return "a checkpoint";
    }
    return "a call";
}

// An event of the outputs as the pause rule has it: keys by their make code.
PauseInput pauseInputOf(const HostEvent& event) {
    // The E0 prefix becomes bit 8, above the make code, so the two keys that share a code stay
    // apart: 0x1C plain is 0x1C, extended 0x11C.
    const PauseSource source = event.scanCode | (event.extended ? 0x100 : 0);
    switch (event.type) {
        case HostEventType::KeyDown:
            return {event.repeat ? PauseMove::Repeat : PauseMove::Press, source};
        case HostEventType::KeyUp:
            return {PauseMove::Release, source};
        case HostEventType::Quit:
            break;
    }
    return {PauseMove::Quit};
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Serves as the comparison as well as the text: two checkpoints have equal figures exactly when
// these strings are equal.
std::string gameFigures(const Checkpoint& checkpoint) {
    return "round " + std::to_string(checkpoint.round) + ", progress " +
           std::to_string(checkpoint.progress) + ", energy " + std::to_string(checkpoint.energy);
}

// What differs between the recorded checkpoint and the replayed one.
std::string checkpointDifference(const Checkpoint& recorded, const Checkpoint& replayed) {
    // Called only for checkpoints that compare unequal. The tests run from the plainest difference
    // to the least telling, and the screen is named last, by elimination, once kind, figures and
    // state digest all agree.
    if (recorded.kind != replayed.kind) {
        return recorded.kind == CheckpointKind::End
                   ? "the recording's program ends here, the replay plays on"
                   : "the replay's program ends here, the recording's played on";
    }
    if (gameFigures(recorded) != gameFigures(replayed)) {
        return gameFigures(recorded) + " recorded, " + gameFigures(replayed) + " replayed";
    }
    if (recorded.stateDigest != replayed.stateDigest && recorded.kind == CheckpointKind::End)
        return "the game's state or its clock at the end differs (" + gameFigures(replayed) + ")";
    if (recorded.stateDigest != replayed.stateDigest)
        return "the game's state differs (" + gameFigures(replayed) + ")";
    return "the screen differs (" + gameFigures(replayed) + ")";
}

}  // namespace

// The host built here owns the outputs and the file. The reader is opened on the raw file first,
// so a recording that cannot be opened comes back as a Failure prefixed with the name, and no host
// is made.
Result<std::unique_ptr<PlaybackHost>> PlaybackHost::open(FileHandle file,
                                                         std::unique_ptr<Host> outputs,
                                                         ReplayPace pace, std::string name,
                                                         ReplayControl* control) {
    Result<std::unique_ptr<RecordingReader>> reader = openRecordingReader(file.get());
    if (!reader)
        return Failure{name + ": " + reader.error()};
    // The reference is taken in a statement of its own because the call below also moves from
    // `outputs`, and the order in which arguments are evaluated is not fixed.
    Host& borrowed = *outputs;
    return std::unique_ptr<PlaybackHost>(new PlaybackHost(std::move(file),
                                                          std::move(reader.value()), borrowed,
                                                          std::move(outputs), pace, name, control));
}

// Here the caller keeps the outputs, which must outlive the host; the null owner passed below
// marks that.
Result<std::unique_ptr<PlaybackHost>> PlaybackHost::open(FileHandle file, Host& outputs,
                                                         ReplayPace pace, std::string name,
                                                         ReplayControl* control) {
    Result<std::unique_ptr<RecordingReader>> reader = openRecordingReader(file.get());
    if (!reader)
        return Failure{name + ": " + reader.error()};
    return std::unique_ptr<PlaybackHost>(new PlaybackHost(
        std::move(file), std::move(reader.value()), outputs, nullptr, pace, name, control));
}

PlaybackHost::PlaybackHost(FileHandle file, std::unique_ptr<RecordingReader> reader, Host& outputs,
                           std::unique_ptr<Host> owned, ReplayPace pace, std::string name,
                           ReplayControl* control)
    : file_(std::move(file)),
      reader_(std::move(reader)),
      ownedOutputs_(std::move(owned)),
      outputs_(outputs),
      paced_(pace == ReplayPace::Recorded),
      pacing_{.control = control ? control : &ownControl_, .skippedPicture = {}},
      name_(std::move(name)),
      checkpointed_(reader_->header.formatVersion >= 2),
      endCoversClock_(reader_->header.rulesStated) {
    // Looking ahead for the first clock takes nothing from the queue, so the program still
    // receives that reading as its first answer.
    if (paced_)
        anchor(nextRecordedClock());
}

// Unpaced, both clocks are the same and times pass unchanged. The leading :: picks the free
// function over this member of the same name.
double PlaybackHost::outputsTime(double recorded) const {
    return paced_ ? ::outputsTime(pacing_, recorded) : recorded;
}

// Ties the recorded moment to the outputs' present time. It has to be repeated whenever the two
// clocks have run apart, as after a pause.
void PlaybackHost::anchor(double recorded) {
    anchorPacing(pacing_, recorded, outputs_.monotonicSeconds());
}

// Reads on until the queue reaches `index` or reading stops. Queued calls refer to their events by
// position in aheadEvents_, so that list may be cleared only while the queue is empty. Calls read
// before a fault or a cut are still handed out; null means there is none at `index`.
const RecordedCall* PlaybackHost::peekAt(size_t index) {
    while (ahead_.size() <= index && readOutcome_ == ReadOutcome::Call) {
        if (ahead_.empty())
            aheadEvents_.clear();
        RecordedCall call;
        readOutcome_ = readNextCall(*reader_, call, aheadEvents_);
        if (readOutcome_ == ReadOutcome::Call)
            ahead_.push_back(call);
    }
    return index < ahead_.size() ? &ahead_[index] : nullptr;
}

// Never returns. ended_ is set before the throw, so a call that still arrives while the program
// unwinds gets a stand-by answer from take's null instead of diverging a second time.
void PlaybackHost::diverge(const std::string& why) {
    ended_ = true;
    findings_.ending = ReplayEnding::Diverged;
    findings_.message =
        "Replay diverges from the recording at " + seconds(findings_.clock) + " s: " + why;
    throw ProgramEnd{fatalErrorStatus};
}

// Never returns, which take relies on when it uses `next` afterwards. A properly ended recording
// makes the extra request a divergence, a fault makes it unreadable, and what remains is a
// recording that was cut off.
void PlaybackHost::endAtRecordingEnd(const std::string& what) {
    if (readOutcome_ == ReadOutcome::End)
        diverge("the program asks for " + what + " past the recording's end");
    ended_ = true;
    if (readOutcome_ == ReadOutcome::Fault) {
        findings_.ending = ReplayEnding::Unreadable;
        findings_.message = name_ + ": " + reader_->fault;
        throw ProgramEnd{unreadableStatus};
    }
    throw ProgramEnd{endOfCutRecording(normalEndStatus)};
}

// Reached both when the program asks past the cut and when it ends there by itself; `status` is
// what the caller would give if the replay stands.
int PlaybackHost::endOfCutRecording(int status) {
    const std::string verified =
        "verified to " + seconds(findings_.provenClock) + " s (its last checkpoint)";
    const bool gameEnded =
        findings_.hasCheckpoint && findings_.lastCheckpoint.kind == CheckpointKind::End;
    // Nothing is left unproven if the game had ended or if the last matched checkpoint was the
    // last call taken. The count of matches is needed too, since a recording without one also
    // starts with zero calls since a checkpoint.
    if (gameEnded || (findings_.callsSinceCheckpoint == 0 && findings_.checkpointsMatched > 0)) {
        findings_.ending = ReplayEnding::Cut;
        findings_.message = name_ + " ends at " + seconds(findings_.clock) +
                            " s, where its program was stopped" +
                            (gameEnded ? " after its game's end; " : "; ") + verified;
        return status;
    }
    // With the clock at 61.5 and the last match at 60.0, the message says that the 1.500 s after
    // it are not proven.
    findings_.ending = ReplayEnding::Unproven;
    findings_.message = name_ + " ends at " + seconds(findings_.clock) +
                        " s, where its program was stopped; " + verified + "; the " +
                        seconds(findings_.clock - findings_.provenClock) +
                        " s after it are not proven";
    // A file from before the rules were stated was written with chunks that end anywhere:
    // nothing can prove its tail, and it replays as it always did.
    return endCoversClock_ ? fatalErrorStatus : status;
}

// Each answer to the program comes through here, which keeps the replay in step: the next call
// must be of the kind asked for, otherwise this throws. Null comes back only once the replay has
// ended, and callers then answer from what they last knew.
const RecordedCall* PlaybackHost::take(RecordedKind kind) {
    if (ended_)
        return nullptr;
    const RecordedCall* next = peekAt(0);
    if (!next)
        endAtRecordingEnd(kindName(kind));
    if (next->kind != kind) {
        diverge(std::string("the program asks for ") + kindName(kind) +
                " where the recording has " + kindName(next->kind));
    }
    // Copied out because pop_front destroys the queued call. The pointer returned is good until
    // the next take overwrites it.
    taken_ = *next;
    ahead_.pop_front();
    // A checkpoint counts itself here too; checkpoint() sets the count back to zero once it
    // matches.
    ++findings_.callsSinceCheckpoint;
    return &taken_;
}

double PlaybackHost::monotonicSeconds() {
    const RecordedCall* call = take(RecordedKind::Monotonic);
    if (!call)
        return findings_.clock;
    // Asked before the clock moves on, since the new reading may be the one that ends the seek.
    const bool wasSeeking = seeking(pacing_, findings_.clock);
    findings_.clock = call->value;
    pacing_.control->position = findings_.clock;
    if (paced_ && anchorsAnew(pacing_, wasSeeking)) {
        anchor(findings_.clock);
        const bool seekGoesOn = seeking(pacing_, findings_.clock);
        // When a seek ends on this reading, the picture held back during it is shown now, so the
        // outputs do not wait for the next present.
        if (wasSeeking && !seekGoesOn && pacing_.pictureSkipped)
            outputs_.present(pacing_.skippedPicture);
        pacing_.pictureSkipped = pacing_.pictureSkipped && seekGoesOn;
    }
    return findings_.clock;
}

// The time asked for is ignored: what the program sees next is the recorded reading, so the
// outputs sleep until that one is due. Unpaced, this returns at once.
void PlaybackHost::sleepUntil(double) {
    if (paceToNextReading())
        outputs_.sleepUntil(outputsTime(nextRecordedClock()));
}

void PlaybackHost::awaitInput(double) {
    if (paceToNextReading())
        outputs_.awaitInput(outputsTime(nextRecordedClock()));
}

// May block in waitOutPause first. The conditions are tested after it because a pause can end with
// a quit or with the control changed.
bool PlaybackHost::paceToNextReading() {
    if (!paced_ || ended_)
        return false;
    waitOutPause();
    return !seeking(pacing_, findings_.clock) && !pacing_.control->paused && !quitCame_;
}

void PlaybackHost::present(const ScreenView& screen) {
    if (!paced_ || showsPicture(pacing_, screen, findings_.clock))
        outputs_.present(screen);
}

// `start` is in recorded time and has to be moved to the outputs' clock, or a paced note would be
// placed wrongly.
void PlaybackHost::playNote(double start, double pitchHz, double seconds) {
    if (!paced_ || soundsNotes(pacing_, findings_.clock))
        outputs_.playNote(outputsTime(start), pitchHz, seconds);
}

double PlaybackHost::timeOfDaySeconds() {
    if (const RecordedCall* call = take(RecordedKind::TimeOfDay))
        lastTimeOfDay_ = call->value;
    return lastTimeOfDay_;
}

// Peeks only. peekAt fills the queue up to `at`, which makes the indexing below it valid; with no
// reading in reach the current clock stands in.
double PlaybackHost::nextRecordedClock() {
    for (size_t at = 0; at < lookAheadCalls && peekAt(at); ++at) {
        if (ahead_[at].kind == RecordedKind::Monotonic)
            return ahead_[at].value;
    }
    return findings_.clock;
}

void PlaybackHost::pumpOutputs(const ScreenView& screen, std::vector<HostEvent>& events) {
    // Unpaced, the outputs' clock is the recording's (a headless script's requests fall due).
    if (!paced_)
        outputs_.sleepUntil(nextRecordedClock());
    // Kept because waitOutPause also pumps the outputs, and is given no screen of its own.
    lastScreen_ = screen;
    takeOutputEvents(screen);
    // The outputs' keys are not passed to the program, as its input comes from the recording. Only
    // a quit gets through, and it is repeated at each later pump because quitCame_ stays set.
    if (quitCame_)
        events.push_back(keyEvent(HostEventType::Quit, 0, false));
}

void PlaybackHost::takeOutputEvents(const ScreenView& screen) {
    outputEvents_.clear();
    outputs_.pumpEvents(screen, outputEvents_);
    for (const HostEvent& event : outputEvents_)
        quitCame_ |= event.type == HostEventType::Quit;
}

void PlaybackHost::waitOutPause() {
    constexpr double pauseLook = 0.25;
    // The outputs are woken at least every quarter of a second, so a hold released through the
    // control is noticed even when no event arrives.
    if (!viewerHolds(pacing_))
        return;
    outputs_.silence();
    PauseRule pause{PauseState::ByViewer};
    // A quit seen at an earlier pump is no longer among outputEvents_, so the rule has to be told
    // of it here.
    if (quitCame_)
        takePauseInput(pause, {PauseMove::Quit});
    while (viewerHolds(pacing_) && pause.state == PauseState::ByViewer) {
        outputs_.awaitInput(outputs_.monotonicSeconds() + pauseLook);
        takeOutputEvents(lastScreen_);
        for (const HostEvent& event : outputEvents_)
            takePauseInput(pause, pauseInputOf(event));
    }
    // The time paused is not the recording's.
    anchor(findings_.clock);
}

void PlaybackHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    // Every picture comes after a pump: a game that ran behind its display waited nowhere
    // between two frames, and a step must still show only its one.
    if (paced_ && !ended_)
        waitOutPause();
    const RecordedCall* pump = take(RecordedKind::Pump);
    // After the replay's end each pump answers with a quit, so a program that still loops on its
    // input is told to stop.
    if (!pump) {
        events.push_back(keyEvent(HostEventType::Quit, 0, false));
        return;
    }
    // The events are copied before pumpOutputs, whose look ahead may find the queue empty and
    // clear aheadEvents_.
    const auto first = aheadEvents_.begin() + pump->firstEvent;
    events.insert(events.end(), first, first + pump->eventCount);
    pumpOutputs(screen, events);
}

void PlaybackHost::checkpoint(const Checkpoint& checkpoint) {
    if (ended_ || !checkpointed_)
        return;
    // Noted before the take, which throws at a cut recording; endOfCutRecording then reads this to
    // see whether the game had ended.
    findings_.hasCheckpoint = true;
    findings_.lastCheckpoint = checkpoint;
    // Cannot be null here, because ended_ was ruled out above and take otherwise returns a call or
    // throws.
    const RecordedCall* recorded = take(RecordedKind::Checkpoint);
    const Checkpoint expected =
        endCoversClock_ ? coveredEndCheckpoint(checkpoint, findings_.clock) : checkpoint;
    if (!(recorded->checkpoint == expected))
        diverge(checkpointDifference(recorded->checkpoint, expected));
    ++findings_.checkpointsMatched;
    findings_.provenClock = findings_.clock;
    findings_.callsSinceCheckpoint = 0;
}

// For a program that ended by itself. If the replay had ended earlier its findings stand and the
// status passes through. Unlike diverge, this reports by return value and throws nothing.
int PlaybackHost::finishReplay(int status) {
    if (ended_)
        return status;
    ended_ = true;
    // This peek must come first: it makes the reader try for one more call, and only then does
    // readOutcome_ tell a proper end from a fault or a cut.
    if (const RecordedCall* next = peekAt(0)) {
        findings_.ending = ReplayEnding::Diverged;
        findings_.message = "Replay diverges from the recording at " + seconds(findings_.clock) +
                            " s: the program ends where the recording has " + kindName(next->kind);
        return fatalErrorStatus;
    }
    if (readOutcome_ == ReadOutcome::Fault) {
        findings_.ending = ReplayEnding::Unreadable;
        findings_.message = name_ + ": " + reader_->fault;
        return unreadableStatus;
    }
    if (readOutcome_ == ReadOutcome::Cut)
        return endOfCutRecording(status);
    findings_.ending = ReplayEnding::Whole;
    return status;
}
