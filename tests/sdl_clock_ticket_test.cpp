// sdl_clock_ticket_test.cpp -- the window host's time of day started at a board's ticket: it
// goes on from there with the host's own clock and over midnight, on SDL's dummy driver
#include <gtest/gtest.h>

#include <cstdlib>

#include "hosts/sdl/sdl_host.h"

namespace {

constexpr double day = 24 * 3600;

std::unique_ptr<Host> hostWithTicket(double ticket) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlSettings settings;
    settings.mute = true;
    Result<std::unique_ptr<Host>> host = makeSdlHost(settings);
    EXPECT_TRUE(host) << (host ? "" : host.error());
    if (!host)
        return nullptr;
    startClockAt(*host.value(), ticket);
    return std::move(host.value());
}

// The time of day, and the host's own clock just before and just after reading it.
struct Reading {
    double before, timeOfDay, after;
};

Reading readClocks(Host& host) {
    Reading reading;
    reading.before = host.monotonicSeconds();
    reading.timeOfDay = host.timeOfDaySeconds();
    reading.after = host.monotonicSeconds();
    return reading;
}

TEST(SdlClockTicket, TheTimeOfDayIsTheTicketPlusTheHostsClock) {
    const double ticket = 8 * 3600 + 0.25;
    std::unique_ptr<Host> host = hostWithTicket(ticket);
    ASSERT_TRUE(host);
    const Reading reading = readClocks(*host);
    EXPECT_GE(reading.timeOfDay, ticket + reading.before - 1e-5);
    EXPECT_LE(reading.timeOfDay, ticket + reading.after + 1e-5);
}

TEST(SdlClockTicket, MidnightComesAsOnTheWall) {
    const double ticket = day - 0.05;
    std::unique_ptr<Host> host = hostWithTicket(ticket);
    ASSERT_TRUE(host);
    host->sleepUntil(0.1);
    const Reading reading = readClocks(*host);
    EXPECT_GE(reading.timeOfDay, ticket + reading.before - day - 1e-5);
    EXPECT_LE(reading.timeOfDay, ticket + reading.after - day + 1e-5);
}

}  // namespace
