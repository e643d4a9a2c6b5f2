// tickets.cpp -- tickets drawn from the server's secret, and the clocks of a game held to them
#include "server/tickets.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "server/digest.h"

namespace {

constexpr double secondsPerDay = 24 * 3600.0;

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

std::string timeOfDayText(double secondsSinceMidnight) {
    // fmod keeps its argument's sign, so a day is added before wrapping again: -1 becomes 86399,
    // shown as 23:59:59.00.
    const double wrapped =
        std::fmod(std::fmod(secondsSinceMidnight, secondsPerDay) + secondsPerDay, secondsPerDay);
    return clockText(int64_t(std::floor(wrapped * 100)) % hundredthsPerDay);
}

}  // namespace

// Nothing is stored or random here: the same secret and id give the same ticket again, and any
// change to the hashed text changes every ticket.
int64_t ticketOf(std::string_view secret, std::string_view sessionId) {
    std::string keyed = "skyward ticket\n";
    keyed.append(secret).append("\n").append(sessionId);
    const std::string digest = sha256Hex(keyed);
    // Sixteen hex digits are 64 bits, which just fit; one more could make stoull throw.
    const uint64_t drawn = std::stoull(digest.substr(0, 16), nullptr, 16);
    return int64_t(drawn % uint64_t(hundredthsPerDay));
}

// Puts the date where ticketOf takes a session id, so all sessions of one date share a ticket.
int64_t dailyTicketOf(std::string_view secret, std::string_view date) {
    return ticketOf(secret, "the flight of " + std::string(date));
}

std::string utcDate(int64_t milliseconds) {
    const std::time_t seconds = std::time_t(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday);
    return text;
}

std::optional<int64_t> dayEndOf(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return std::nullopt;
    // Digits are checked first because stoi would accept a sign or leading spaces, and throws on
    // text without a number.
    for (size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (date[at] < '0' || date[at] > '9')
            return std::nullopt;
    }
    std::tm day{};
    day.tm_year = std::stoi(std::string(date.substr(0, 4))) - 1900;
    day.tm_mon = std::stoi(std::string(date.substr(5, 2))) - 1;
    day.tm_mday = std::stoi(std::string(date.substr(8, 2)));
    // A day before 1970 comes out negative, which the next check turns away along with timegm's -1
    // for failure.
    const std::time_t start = timegm(&day);
    // timegm carries a 31st of February on into March: such a day is none.
    if (start < 0 || utcDate(int64_t(start) * 1000) != date)
        return std::nullopt;
    return (int64_t(start) + 24 * 3600) * 1000;
}

// Expects 0 to hundredthsPerDay - 1, as the hours are not wrapped. 4530125 gives 12 hours, 755 %
// 60 = 35 minutes, 1 second and 25 hundredths: 12:35:01.25.
std::string clockText(int64_t hundredths) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", int(hundredths / 360000),
                  int(hundredths / 6000 % 60), int(hundredths / 100 % 60), int(hundredths % 100));
    return text;
}

std::optional<Refusal> paceRefusal(const ClockPairing& clocks) {
    if (!clocks.timeOfDayRead)
        return Refusal{"no_time_of_day", "the game never read its time of day"};
    // The difference is signed: zero or less passes, and so does an excess up to the tolerance,
    // while 0.25 is refused as "0.250 s".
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
    // remainder gives the shortest way round the day, so midnight does no harm: a ticket at
    // 23:59:59 and a first reading of 2 s differ by -86397, which becomes 3.
    const double sinceTicket =
        std::remainder(clocks.firstTimeOfDay - double(*ticket) / 100, secondsPerDay);
    // The window is lopsided: a start may be early only by the clocks' rounding, but late by the
    // whole slack. A time of day that was never read is refused here too.
    if (clocks.timeOfDayRead && sinceTicket >= -clockPaceToleranceSeconds &&
        sinceTicket <= ticketStartSlackSeconds)
        return std::nullopt;
    return Refusal{"not_at_ticket_time",
                   "the game did not start at its ticket's time (its clock started at " +
                       timeOfDayText(clocks.firstTimeOfDay) + ", its ticket says " +
                       clockText(*ticket) + ")"};
}
