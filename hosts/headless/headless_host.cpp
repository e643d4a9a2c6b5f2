// headless_host.cpp -- virtual time, scripted keys, screenshots, text dumps and a tone log
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

#include "hosts/capture/image_file.h"
#include "hosts/common/screen_image.h"
#include "hosts/headless/end_signals.h"
#include "platform/pc_scan_codes.h"

namespace {

// Answers the host calls from a virtual clock and a script instead of real devices. The clock now_
// moves only in sleepUntil, which awaitInput calls with the earliest of its limit, the next script
// step and the next key repeat. pumpEvents then runs what has fallen due, as key events, files or
// a quit. Notes and pictures are only noted down, in the tone log and in a count.
constexpr double secondsPerDay = 86400;
constexpr double repeatDelay = 0.5;
constexpr double repeatInterval = 0.1;

}  // namespace

HeadlessHost::HeadlessHost(Script script, double startTimeOfDay)
    : script_(std::move(script)), startTimeOfDay_(startTimeOfDay) {}

double HeadlessHost::timeOfDaySeconds() {
    // Wraps at midnight: a start of 86390 with 20 virtual seconds gone gives 10.
    return std::fmod(startTimeOfDay_ + now_, secondsPerDay);
}

void HeadlessHost::sleepUntil(double when) {
    // A time already past changes nothing, so the clock never runs backwards.
    if (when > now_)
        now_ = when;
}

void HeadlessHost::awaitInput(double until) {
    if (endSignalled())
        return;
    double next = until;
    if (nextStep_ < script_.steps().size())
        next = std::min(next, script_.steps()[nextStep_].time);
    if (repeating_)
        next = std::min(next, nextRepeat_);
    sleepUntil(next);
}

void HeadlessHost::pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) {
    if (endSignalled()) {
        events.push_back(keyEvent(HostEventType::Quit, 0, false));
        return;
    }
    for (;;) {
        const bool stepDue =
            nextStep_ < script_.steps().size() && script_.steps()[nextStep_].time <= now_;
        const bool repeatDue = repeating_ && nextRepeat_ <= now_;
        // At equal times the step goes first, so a key pressed at 0 and released at 0.5 sends no
        // repeat.
        if (repeatDue && (!stepDue || nextRepeat_ < script_.steps()[nextStep_].time)) {
            addRepeats(events);
        } else if (stepDue) {
            // The index moves on before the step runs, so a Quit step can set it to the end for
            // good.
            runStep(script_.steps()[nextStep_++], screen, events);
        } else {
            return;
        }
    }
}

void HeadlessHost::reportWriteError(const std::string& error) {
    std::fprintf(stderr, "skyward: %s\n", error.c_str());
    writeErrors_.push_back(error);
}

void HeadlessHost::addRepeats(std::vector<HostEvent>& out) {
    HostEvent repeat = repeatKey_;
    repeat.repeat = true;
    out.push_back(repeat);
    // Counted from the due time, not from now_: after a jump from 0 to 0.75 a held key still gives
    // its repeats of 0.5, 0.6 and 0.7.
    nextRepeat_ += repeatInterval;
}

void HeadlessHost::runStep(const ScriptStep& step, const ScreenView& screen,
                           std::vector<HostEvent>& out) {
    switch (step.action) {
        case ScriptAction::KeyDown:
            if (step.shifted)
                out.push_back(keyEvent(HostEventType::KeyDown, scanLeftShift, false));
            out.push_back(keyEvent(HostEventType::KeyDown, step.scanCode, step.extended));
            repeating_ = true;
            // The last event is the key itself, not its Shift; a newly pressed key takes the
            // repeat over from an older one.
            repeatKey_ = out.back();
            nextRepeat_ = step.time + repeatDelay;
            break;
        case ScriptAction::KeyUp:
            out.push_back(keyEvent(HostEventType::KeyUp, step.scanCode, step.extended));
            if (step.shifted)
                out.push_back(keyEvent(HostEventType::KeyUp, scanLeftShift, false));
            // Releasing some other key leaves the repeat running.
            if (repeating_ && repeatKey_.scanCode == step.scanCode &&
                repeatKey_.extended == step.extended) {
                repeating_ = false;
            }
            break;
        case ScriptAction::Screenshot: {
            if (const Status written = writeImageFile(renderScreen(screen), step.path); !written)
                reportWriteError(written.error());
            break;
        }
        case ScriptAction::TextDump: {
            std::ofstream file(step.path, std::ios::binary);
            file << screenText(screen);
            if (!file)
                reportWriteError(step.path + ": cannot write the text dump");
            break;
        }
        case ScriptAction::Quit:
            // As a window close: nothing of the script runs after it.
            out.push_back(keyEvent(HostEventType::Quit, 0, false));
            nextStep_ = script_.steps().size();
            // Otherwise the loop in pumpEvents could add repeats behind the Quit.
            repeating_ = false;
            break;
    }
}

void HeadlessHost::present(const ScreenView&) {
    ++presents_;
}

void HeadlessHost::playNote(double start, double pitchHz, double seconds) {
    toneLog_.push_back({start, pitchHz, seconds});
}

void HeadlessHost::silence() {
    toneLog_.push_back({now_, 0, 0});
}
