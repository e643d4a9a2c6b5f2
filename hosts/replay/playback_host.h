// playback_host.h -- a host that answers the machine from a recording, to replay its game
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "hosts/replay/replay_pacing.h"
#include "platform/file_handle.h"
#include "platform/host.h"
#include "platform/result.h"
#include "recording/recording_reader.h"

enum class ReplayPace : uint8_t {
    Unpaced,   // every answer at once: a replay as fast as the CPU allows
    Recorded,  // each time reading given when as much real time has passed as it says
};

enum class ReplayEnding : uint8_t {
    Running,     // the program has not ended, or ended without finishReplay
    Whole,       // the program ended where its recording does, every checkpoint matched
    Cut,         // the recording of a stopped program ran out right after a matched checkpoint
    Unproven,    // it ran out with calls after its last checkpoint, which nothing proves
    Diverged,    // the program left the recording
    Unreadable,  // the recording turned out to be corrupted past its first check
};

// What a replay found, for the caller to tell when the program has ended.
struct ReplayFindings {
    ReplayEnding ending = ReplayEnding::Running;
    // The line to show: why it diverged, where a cut recording ends, or the reader's fault.
    std::string message;
    uint64_t checkpointsMatched = 0;
    // The program's own last checkpoint, as the replay computed it.
    bool hasCheckpoint = false;
    Checkpoint lastCheckpoint;
    // The recording's time at the last reading given.
    double clock = 0;
    // The recording's time at the last checkpoint matched, which proves the play up to it,
    // and the calls given since.
    double provenClock = 0;
    uint64_t callsSinceCheckpoint = 0;
};

// A host whose time readings, times of day and pumped events are those of the recording it
// reads, in its order, and which compares each checkpoint the program hands it with the
// recorded one. `outputs` shows what the machine presents and sounds (notes moved to its own
// clock) and is pumped at each pump with its clock brought to the recording's, so that its
// own requests fall due on the recording's clock (a headless script's screenshots and text
// dumps); of its events only a quit is passed on, and ends the replay as it would a game.
// A call or a checkpoint that differs from the recording's ends the program at once, with
// status 1 (`findings` says how); the recording of a stopped program running out ends it
// with status 0. After the end every call is answered with the last readings and pumps give
// a quit. A paced replay follows `control` when it is given (it must outlive the host), as its
// pacing layer has it.
class PlaybackHost : public Host {
  public:
    // Reads the recording in `file` from its start; the reader's fault when it cannot.
    static Result<std::unique_ptr<PlaybackHost>> open(FileHandle file,
                                                      std::unique_ptr<Host> outputs,
                                                      ReplayPace pace, std::string name,
                                                      ReplayControl* control = nullptr);
    // The same on `outputs` that are not handed over: they must outlive the host.
    static Result<std::unique_ptr<PlaybackHost>> open(FileHandle file, Host& outputs,
                                                      ReplayPace pace, std::string name,
                                                      ReplayControl* control = nullptr);

    double monotonicSeconds() override;
    double timeOfDaySeconds() override;
    // The recording's readings say when it is: a paced replay waits, where the program
    // waits, until the outputs' clock reaches the next one (or the viewer goes on).
    void sleepUntil(double) override;
    void awaitInput(double) override;
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;
    void present(const ScreenView& screen) override;
    void playNote(double start, double pitchHz, double seconds) override;
    void silence() override { outputs_.silence(); }
    void checkpoint(const Checkpoint& checkpoint) override;

    // The program has ended with `status`: a recording with calls left that the program did
    // not ask for is a divergence. Returns the status to end with.
    int finishReplay(int status);
    const ReplayFindings& findings() const { return findings_; }

  private:
    PlaybackHost(FileHandle file, std::unique_ptr<RecordingReader> reader, Host& outputs,
                 std::unique_ptr<Host> owned, ReplayPace pace, std::string name,
                 ReplayControl* control);

    // The recorded call `index` places ahead, read on as far as needed; null past the
    // recording's end.
    const RecordedCall* peekAt(size_t index);
    // The next call, which must be of `kind`; null once the replay ended.
    const RecordedCall* take(RecordedKind kind);
    [[noreturn]] void diverge(const std::string& why);
    // Ends the replay where the recording ends or cannot be read on.
    [[noreturn]] void endAtRecordingEnd(const std::string& what);
    // The findings of a recording that stops without its end record, and the status to end
    // with: the program's `status` when its checkpoints prove the play to the cut, else 1.
    int endOfCutRecording(int status);
    // The recording's next clock reading: the time of the pump about to be answered.
    double nextRecordedClock();
    void pumpOutputs(const ScreenView& screen, std::vector<HostEvent>& events);
    // The outputs' clock when the recording's shows `recorded`.
    double outputsTime(double recorded) const;
    // The recording's clock `recorded` taken as the outputs' clock now.
    void anchor(double recorded);
    // At a wait of the program: waits while the viewer has paused; whether to pace on.
    bool paceToNextReading();
    // While the viewer has paused, waits for input a while at a time, watching for a quit.
    void waitOutPause();
    // The outputs' events, of which a quit is kept for the program.
    void takeOutputEvents(const ScreenView& screen);

    FileHandle file_;
    std::unique_ptr<RecordingReader> reader_;
    std::unique_ptr<Host> ownedOutputs_;  // null when `outputs_` is borrowed
    Host& outputs_;
    bool paced_;
    ReplayControl ownControl_;
    ReplayPacing pacing_;  // on `ownControl_` when the viewer gave no control
    std::string name_;
    bool checkpointed_;    // the recording's format has checkpoints
    bool endCoversClock_;  // its end checkpoint covers the clock (coveredEndCheckpoint)
    std::deque<RecordedCall> ahead_;
    std::vector<HostEvent> aheadEvents_;
    ReadOutcome readOutcome_ = ReadOutcome::Call;
    RecordedCall taken_;
    bool ended_ = false;
    double lastTimeOfDay_ = 0;
    std::vector<HostEvent> outputEvents_;
    bool quitCame_ = false;  // the outputs asked to end: the next pump passes it on
    ScreenView lastScreen_;  // the picture the last pump saw, for the outputs' pumps
    ReplayFindings findings_;
};
