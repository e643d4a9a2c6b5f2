// playback_host.cpp -- the recorded answers given back in order, the outputs passed on
#include "hosts/replay/playback_host.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/fatal.h"

namespace {

class PlaybackHost : public Host {
  public:
    PlaybackHost(Recording recording, std::unique_ptr<Host> outputs, ReplayPace pace,
                 std::string name);

    double monotonicSeconds() override;
    double timeOfDaySeconds() override;
    // The recording's readings say when it is: pacing happens as they are given.
    void sleepUntil(double) override {}
    void awaitInput(double) override {}
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;
    void present(const ScreenView& screen) override { outputs_->present(screen); }
    void playNote(double start, double pitchHz, double seconds) override {
        outputs_->playNote(start + clockOffset_, pitchHz, seconds);
    }
    void silence() override { outputs_->silence(); }

  private:
    // The next call of the recording, which must be of `kind`; null once the replay ended.
    const RecordedCall* take(RecordedKind kind);
    [[noreturn]] void endReplay();
    // The recording's clock at the pump about to be answered.
    double clockAtNextPump() const;
    void pumpOutputs(const ScreenView& screen, std::vector<HostEvent>& events);

    Recording recording_;
    std::unique_ptr<Host> outputs_;
    // What the outputs' clock shows when the recording's shows 0.
    double clockOffset_ = 0;
    bool paced_;
    std::string name_;
    size_t next_ = 0;
    bool ended_ = false;
    double lastMonotonic_ = 0;
    double lastTimeOfDay_ = 0;
    std::vector<HostEvent> outputEvents_;
};

double firstReading(const Recording& recording) {
    for (const RecordedCall& call : recording.calls) {
        if (call.kind == RecordedKind::Monotonic)
            return call.value;
    }
    return 0;
}

PlaybackHost::PlaybackHost(Recording recording, std::unique_ptr<Host> outputs, ReplayPace pace,
                           std::string name)
    : recording_(std::move(recording)),
      outputs_(std::move(outputs)),
      paced_(pace == ReplayPace::Recorded),
      name_(std::move(name)) {
    if (paced_)
        clockOffset_ = outputs_->monotonicSeconds() - firstReading(recording_);
}

void PlaybackHost::endReplay() {
    ended_ = true;
    if (recording_.complete) {
        std::fprintf(stderr, "skyward: Replay diverges from the recording at %.3f s\n",
                     lastMonotonic_);
        throw ProgramEnd{fatalErrorStatus};
    }
    std::fprintf(stderr, "skyward: %s ends at %.3f s, where its program was stopped\n",
                 name_.c_str(), lastMonotonic_);
    throw ProgramEnd{normalEndStatus};
}

const RecordedCall* PlaybackHost::take(RecordedKind kind) {
    if (ended_)
        return nullptr;
    if (next_ >= recording_.calls.size() || recording_.calls[next_].kind != kind)
        endReplay();
    return &recording_.calls[next_++];
}

double PlaybackHost::monotonicSeconds() {
    if (const RecordedCall* call = take(RecordedKind::Monotonic)) {
        lastMonotonic_ = call->value;
        if (paced_)
            outputs_->sleepUntil(lastMonotonic_ + clockOffset_);
    }
    return lastMonotonic_;
}

double PlaybackHost::timeOfDaySeconds() {
    if (const RecordedCall* call = take(RecordedKind::TimeOfDay))
        lastTimeOfDay_ = call->value;
    return lastTimeOfDay_;
}

double PlaybackHost::clockAtNextPump() const {
    for (size_t at = next_; at < recording_.calls.size(); ++at) {
        if (recording_.calls[at].kind == RecordedKind::Monotonic)
            return recording_.calls[at].value;
    }
    return lastMonotonic_;
}

void PlaybackHost::pumpOutputs(const ScreenView& screen, std::vector<HostEvent>& events) {
    outputs_->sleepUntil(clockAtNextPump() + clockOffset_);
    outputEvents_.clear();
    outputs_->pumpEvents(screen, outputEvents_);
    for (const HostEvent& event : outputEvents_) {
        if (event.type == HostEventType::Quit)
            events.push_back(event);
    }
}

void PlaybackHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    const RecordedCall* pump = take(RecordedKind::Pump);
    if (!pump) {
        events.push_back(keyEvent(HostEventType::Quit, 0, false));
        return;
    }
    const auto first = recording_.events.begin() + pump->firstEvent;
    events.insert(events.end(), first, first + pump->eventCount);
    pumpOutputs(screen, events);
}

}  // namespace

std::unique_ptr<Host> makePlaybackHost(Recording recording, std::unique_ptr<Host> outputs,
                                       ReplayPace pace, const std::string& name) {
    return std::make_unique<PlaybackHost>(std::move(recording), std::move(outputs), pace, name);
}
