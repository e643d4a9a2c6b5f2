// palette_test_support.h -- a host that keeps every picture's colour registers, and fatal
// errors caught with the registers their report showed
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_support.h"

using RegisterTable = std::array<uint8_t, 768>;

// Keeps the colour registers as the machine hands them over at every pump of its waits: a
// fade pumps while it waits for each retrace, and a fatal error report while it waits for
// its key, so the copies show what the screen held at those moments.
class WatchingHost : public HeadlessHost {
  public:
    // A key comes after a second, for the fatal error report to end on.
    WatchingHost() : HeadlessHost(testScript("wait 1\nkey Enter\nwait 30\n"), 12 * 3600.0) {}

    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override {
        RegisterTable dac;
        std::copy_n(screen.dac, dac.size(), dac.begin());
        seen.push_back(dac);
        seenAt.push_back(monotonicSeconds());
        HeadlessHost::pumpEvents(screen, events);
    }

    // Clears both records.
    void forget() {
        seen.clear();
        seenAt.clear();
    }

    std::vector<RegisterTable> seen;
    // The host's time of each copy in `seen`.
    std::vector<double> seenAt;
};

struct FatalReport {
    int status = -1;
    std::string printed;
    // The registers when the report went up (the program's end may reset them afterwards).
    RegisterTable registers{};
};

// Runs an action that is to fail before it waits for anything.
template <typename Action>
FatalReport fatalReport(Machine& pc, WatchingHost& host, Action&& action) {
    host.forget();
    testing::internal::CaptureStderr();
    FatalReport report;
    report.status = programEndStatus(pc, action);
    report.printed = testing::internal::GetCapturedStderr();
    report.registers = host.seen.empty() ? pc.vga.dac : host.seen.front();
    return report;
}
