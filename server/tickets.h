// tickets.h -- a session's ticket (the time of day its game's clock starts at, which players
// cannot foresee) and the checks that a game's clocks started there and kept one pace
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/replay_verdict.h"
#include "server/refusal.h"

inline constexpr int64_t hundredthsPerDay = int64_t(24) * 3600 * 100;
// How far a time-of-day reading may stand from its monotonic readings' offset: the hosts read
// both clocks in steps of 10 microseconds, so a millisecond is far more than their rounding.
inline constexpr double clockPaceToleranceSeconds = 0.001;
// How long after its ticket's time a game may first read its time of day: a window opens and
// asks for its session before its game starts, with its time of day going from the ticket.
inline constexpr double ticketStartSlackSeconds = 10;

// The ticket of session `sessionId`: hundredths of a second since midnight, from a keyed hash
// of the id under `secret`.
int64_t ticketOf(std::string_view secret, std::string_view sessionId);
// "HH:MM:SS.cc".
std::string clockText(int64_t hundredths);

// Today's flight: one ticket a day (UTC) for every session that asks for it, from the secret
// and the date, so that nobody knows a day's field before the day.
int64_t dailyTicketOf(std::string_view secret, std::string_view date);
// The day, YYYY-MM-DD (UTC), at `milliseconds` since 1970.
std::string utcDate(int64_t milliseconds);
// Milliseconds since 1970 at the end of `date` (the next midnight, UTC); nothing when it is not
// a day written YYYY-MM-DD from 1970 to 9999.
std::optional<int64_t> dayEndOf(std::string_view date);

// Why the time of day did not keep pace with the monotonic clock, or nothing.
std::optional<Refusal> paceRefusal(const ClockPairing& clocks);
// Why the game's first time-of-day reading was not at `ticket` (hundredths; none: a session
// without one) or up to ticketStartSlackSeconds after it, or nothing.
std::optional<Refusal> ticketRefusal(const ClockPairing& clocks, std::optional<int64_t> ticket);
