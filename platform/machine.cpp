// machine.cpp -- the machine's one wait routine: time, events and presenting
#include "platform/machine.h"

#include <algorithm>
#include <cstring>

#include "platform/fatal.h"

namespace {

// A wait that finds the schedule this many refreshes behind has stalled (a window move, a
// slow first present): the schedule restarts instead of catching up.
constexpr double stallRefreshes = 3;

size_t viewBytes(const ScreenView& view) {
    return size_t(view.width) * size_t(view.height);
}

// The picture as the host last got it: size, pixels, colour registers and attributes.
void rememberPresented(std::vector<uint8_t>& presented, const ScreenView& view) {
    const size_t pixels = viewBytes(view);
    // Eight bytes of size, one byte per pixel, 256 colour registers of three bytes and 16
    // attributes: 320 by 200 takes 64792 bytes.
    presented.resize(8 + pixels + 768 + 16);
    uint8_t* out = presented.data();
    std::memcpy(out, &view.width, 4);
    std::memcpy(out + 4, &view.height, 4);
    std::memcpy(out + 8, view.pixels, pixels);
    std::memcpy(out + 8 + pixels, view.dac, 768);
    if (view.attribute) {
        std::memcpy(out + 8 + pixels + 768, view.attribute, 16);
    } else {
        std::memset(out + 8 + pixels + 768, 0, 16);
    }
}

bool samePicture(const std::vector<uint8_t>& presented, const ScreenView& view) {
    const size_t pixels = viewBytes(view);
    // Covers the first call too, when nothing is remembered yet, and keeps the reads below inside
    // the buffer.
    if (presented.size() != 8 + pixels + 768 + 16)
        return false;
    const uint8_t* old = presented.data();
    int width = 0, height = 0;
    std::memcpy(&width, old, 4);
    std::memcpy(&height, old + 4, 4);
    // 320 by 200 and 200 by 320 give records of equal length, so the length alone does not settle
    // it.
    if (width != view.width || height != view.height)
        return false;
    if (std::memcmp(old + 8, view.pixels, pixels) != 0)
        return false;
    if (std::memcmp(old + 8 + pixels, view.dac, 768) != 0)
        return false;
    static constexpr uint8_t noAttributes[16] = {};
    return std::memcmp(old + 8 + pixels + 768, view.attribute ? view.attribute : noAttributes,
                       16) == 0;
}

// The flag says only that the picture may have changed; the comparison then drops writes that left
// it the same.
void presentIfChanged(Machine& pc) {
    if (!pc.screenTouched)
        return;
    pc.screenTouched = false;
    const ScreenView view = screenView(pc);
    if (samePicture(pc.presented, view))
        return;
    rememberPresented(pc.presented, view);
    pc.host.present(view);
}

}  // namespace

Machine::Machine(Host& hostToUse) : host(hostToUse) {
    // The refresh times are worked out from vga, so the display is set up before them.
    resetDisplay(vga);
    const double now = host.monotonicSeconds();
    restartRefresh(vga, now);
    nextRefresh = nextRetraceStart(vga, now);
}

double machineTime(Machine& pc) {
    return pc.host.monotonicSeconds();
}

void pumpHost(Machine& pc) {
    // Holds the events of this pump alone; waitForInput tells by it whether input came.
    pc.events.clear();
    pc.host.pumpEvents(screenView(pc), pc.events);
    for (const HostEvent& event : pc.events) {
        if (event.type == HostEventType::Quit)
            endProgram(pc, 0);
        handleKeyEvent(pc.keyboard, event);
    }
    const double now = machineTime(pc);
    if (now < pc.nextRefresh)
        return;
    if (now > pc.nextRefresh + stallRefreshes * refreshPeriod(pc.vga)) {
        restartRefresh(pc.vga, now);
    }
    presentIfChanged(pc);
    // Moves on even when nothing was presented. It counts from now, so missed refreshes are
    // skipped, not presented one after another.
    pc.nextRefresh = nextRetraceStart(pc.vga, now);
}

void waitForInput(Machine& pc, double until) {
    pumpHost(pc);
    while (pc.events.empty() && machineTime(pc) < until) {
        // A pending change is due at the next refresh, so the sleep ends there at the latest; with
        // none, only input or `until` ends it.
        pc.host.awaitInput(pc.screenTouched ? std::min(until, pc.nextRefresh) : until);
        pumpHost(pc);
    }
}

void waitUntil(Machine& pc, double when) {
    for (;;) {
        pumpHost(pc);
        if (machineTime(pc) >= when)
            return;
        // Wakes for each refresh on the way, so that the next pump can present it; input is queued
        // but does not end this wait.
        pc.host.sleepUntil(std::min(when, pc.nextRefresh));
    }
}
