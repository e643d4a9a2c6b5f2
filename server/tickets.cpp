// tickets.cpp -- tickets drawn from the server's secret, and the clocks of a game held to them
#include "server/tickets.h"

#include <cmath>
#include <cstdio>

#include "server/digest.h"

namespace {

constexpr double secondsPerDay = 24 * 3600.0;

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

std::string timeOfDayText(double secondsSinceMidnight) {
    const double wrapped =
        std::fmod(std::fmod(secondsSinceMidnight, secondsPerDay) + secondsPerDay, secondsPerDay);
    return clockText(int64_t(std::floor(wrapped * 100)) % hundredthsPerDay);
}

}  // namespace

int64_t ticketOf(std::string_view secret, std::string_view sessionId) {
    std::string keyed = "skyward ticket\n";
    keyed.append(secret).append("\n").append(sessionId);
    const std::string digest = sha256Hex(keyed);
    const uint64_t drawn = std::stoull(digest.substr(0, 16), nullptr, 16);
    return int64_t(drawn % uint64_t(hundredthsPerDay));
}

std::string clockText(int64_t hundredths) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", int(hundredths / 360000),
                  int(hundredths / 6000 % 60), int(hundredths / 100 % 60), int(hundredths % 100));
    return text;
}

std::optional<Refusal> paceRefusal(const ClockPairing& clocks) {
    if (!clocks.timeOfDayRead)
        return Refusal{"no_time_of_day", "the game never read its time of day"};
    const double apart = clocks.lowestOffset - clocks.highestOffset;
    if (apart <= clockPaceToleranceSeconds)
        return std::nullopt;
    return Refusal{"clocks_apart",
                   "the time of day did not keep pace with the monotonic clock (they drew " +
                       seconds(apart) + " apart)"};
}

std::optional<Refusal> ticketRefusal(const ClockPairing& clocks, std::optional<int64_t> ticket) {
    if (!ticket)
        return Refusal{"no_ticket", "the session has no ticket: it was opened before tickets"};
    const double sinceTicket =
        std::remainder(clocks.firstTimeOfDay - double(*ticket) / 100, secondsPerDay);
    if (clocks.timeOfDayRead && sinceTicket >= -clockPaceToleranceSeconds &&
        sinceTicket <= ticketStartSlackSeconds)
        return std::nullopt;
    return Refusal{"not_at_ticket_time",
                   "the game did not start at its ticket's time (its clock started at " +
                       timeOfDayText(clocks.firstTimeOfDay) + ", its ticket says " +
                       clockText(*ticket) + ")"};
}
