// headless_host.h -- a host with no window and no sound, on a virtual clock, run by a script
//
// Virtual time moves only when the machine sleeps: a retrace wait jumps to the next retrace,
// an empty key poll takes 1 ms, a tone its length. The same script gives the same outputs.
// Once catchEndSignals has seen SIGINT or SIGTERM, the next event pump is a quit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/script.h"
#include "platform/host.h"

struct ToneLogEntry {
    double start = 0;
    double pitchHz = 0;
    double seconds = 0;  // 0 marks a silence
};

class HeadlessHost : public Host {
  public:
    // `startTimeOfDay` is the time of day, in seconds since midnight, at virtual time 0.
    HeadlessHost(Script script, double startTimeOfDay);

    double monotonicSeconds() override { return now_; }
    double timeOfDaySeconds() override;
    void sleepUntil(double when) override;
    // Moves the clock to the next step or key repeat of the script, when it comes before `until`.
    void awaitInput(double until) override;
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override;
    void present(const ScreenView& screen) override;
    void playNote(double start, double pitchHz, double seconds) override;
    void silence() override;

    const std::vector<ToneLogEntry>& toneLog() const { return toneLog_; }
    int presentCount() const { return presents_; }
    // Screenshot and text files that could not be written, as "path: reason".
    const std::vector<std::string>& writeErrors() const { return writeErrors_; }

  private:
    void runStep(const ScriptStep& step, const ScreenView& screen, std::vector<HostEvent>& out);
    void addRepeats(std::vector<HostEvent>& out);
    void reportWriteError(const std::string& error);

    Script script_;
    size_t nextStep_ = 0;
    double now_ = 0;
    double startTimeOfDay_;
    // The held key that repeats, and when its next repeat is due.
    bool repeating_ = false;
    HostEvent repeatKey_;
    double nextRepeat_ = 0;
    std::vector<ToneLogEntry> toneLog_;
    std::vector<std::string> writeErrors_;
    int presents_ = 0;
};
