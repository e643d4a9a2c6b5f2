// board_service.cpp -- each rule once: the order of a submission's checks, the sessions' life,
// the board's neighbours, the admin token
#include "server/board_service.h"

#include <algorithm>

#include "server/digest.h"
#include "server/names.h"
#include "server/sessions.h"
#include "server/tickets.h"

namespace {

// Carries out the board's operations as free functions over one Board, which supplies the storage,
// the verifier, the limiters, the settings and the metrics. Refusals travel back as the Refused
// side of an Outcome, so a caller has to look at which alternative it holds before using the
// value. A session's ticket is stored when the session starts and read back in submitGame, where
// the replayed clocks are held against it. Submission runs its checks from cheap to costly,
// replaying the recording only once the lookups have not settled the answer.
const Refused sessionUnknown{RefusalKind::Unknown, {"session_unknown", "session unknown"}};
const Refused noSuchGame{RefusalKind::Unknown, {"no_such_game", "no such game on the board"}};
const Refused removedRecording{RefusalKind::Unacceptable,
                               {"removed", "this recording was removed from the board"}};

// The retry delay keeps its default of 0, since waiting does not help here.
Refused unacceptable(Refusal refusal) {
    return {RefusalKind::Unacceptable, std::move(refusal)};
}

// Nothing means the client was admitted. Asking is what counts the request, so call this once per
// request and before any work that the limit is there to bound.
std::optional<Refused> rateLimited(RateLimiter& limiter, const std::string& client) {
    const Admission admission = limiter.admit(client);
    if (admission.allowed)
        return std::nullopt;
    return Refused{RefusalKind::RateLimited,
                   {"rate_limited", "too many requests: try again later"},
                   admission.retryAfterSeconds};
}

// Answers for a game that storage already holds. A removed game is refused here, so sending its
// recording again cannot bring it back.
Outcome<Entry> known(Board& board, const GameRow& game, bool added) {
    if (game.removed)
        return removedRecording;
    return Entry{game, board.storage.rankOf(game), added};
}

}  // namespace

// The limiter comes first, so a refused client leaves no session row behind.
Outcome<NewSession> startSession(Board& board, const std::string& client, bool daily) {
    if (std::optional<Refused> limited = rateLimited(board.sessionLimiter, client))
        return *limited;
    NewSession session{newSessionId(), 0, std::nullopt};
    if (daily) {
        // The day comes from the storage's clock, the same one recordingToWatch uses to decide
        // when that day is over.
        session.dailyDate = utcDate(board.storage.clockNow());
        // Drawn from the date and not from the session id, so sessions of one day share a ticket,
        // while the other branch ties the ticket to its own session.
        session.ticket = dailyTicketOf(board.settings.ticketSecret, *session.dailyDate);
    } else {
        session.ticket = ticketOf(board.settings.ticketSecret, session.id);
    }
    board.storage.createSession(session.id, session.ticket, session.dailyDate);
    return session;
}

Outcome<std::monostate> endSession(Board& board, const std::string& id) {
    // A malformed id gets the same answer as one that storage does not know, without a query.
    if (!isSessionId(id))
        return sessionUnknown;
    switch (board.storage.endSession(id, sessionLifetimeMs)) {
        case EndStatus::Ended:
            return std::monostate{};
        case EndStatus::Unknown:
            return sessionUnknown;
        case EndStatus::AlreadyEnded:
            return Refused{RefusalKind::Conflict, {"session_ended", "session already ended"}};
        case EndStatus::Expired:
            break;
    }
    return Refused{RefusalKind::Expired,
                   {"session_expired", "session expired (a session lasts 3 hours)"}};
}

// The order of the steps matters: the recording's hash is looked up before the session, so a
// repeat succeeds even with an unknown or expired session, and the replay comes after both because
// it is the costly part.
Outcome<Entry> submitGame(Board& board, const std::string& client, const std::string& name,
                          const std::string& sessionId, const std::string& recording) {
    if (std::optional<Refused> limited = rateLimited(board.gameLimiter, client))
        return *limited;
    const std::optional<std::string> boardName = ::boardName(name);
    if (!boardName)
        return unacceptable(
            {"bad_name", "bad name: 1 to 16 letters, digits, spaces and .-_ are a name"});
    if (recording.empty())
        return unacceptable({"empty_body", "not a recording: the body is empty"});
    const std::string sha256 = sha256Hex(recording);
    // The same recording again is the same entry, whatever session comes with it.
    if (const std::optional<GameRow> game = board.storage.findGameByRecording(sha256))
        return known(board, *game, false);
    const std::optional<SessionRow> session =
        isSessionId(sessionId) ? board.storage.findSession(sessionId) : std::nullopt;
    // Same code and text as in endSession, but the kind is Unacceptable: the session is part of
    // the submission here, not the thing being asked for.
    if (!session)
        return unacceptable(sessionUnknown.refusal);
    // A used session may bring its own game again in another file: that is known once replayed.
    const std::optional<Refusal> sessionFault = sessionRefusal(*session);
    const bool usedUp = sessionFault && sessionFault->code == "session_used";
    // Only a used session goes on to the replay; its refusal is held back until the game's digest
    // has been looked up.
    if (sessionFault && !usedUp)
        return unacceptable(*sessionFault);

    // No future means the verifier did not take the job, and the client is told when to retry.
    std::optional<std::future<ReplayVerdict>> pending = board.verifier.submit(recording);
    if (!pending)
        return Refused{RefusalKind::Busy,
                       {"verifiers_busy", "busy verifying other games: try again later"},
                       board.verifier.retryAfterSeconds()};
    // Blocks this request's thread until the replay is done; an exception stored in the future is
    // thrown again here.
    const ReplayVerdict verdict = pending->get();
    // Counted before the refusals below, so failed verdicts are in the metrics too. Submissions
    // answered by hash or turned away as busy are not.
    board.metrics.verdict(std::string(verdictCode(verdict.fault)));
    if (std::optional<Refusal> refusal = verdictRefusal(verdict))
        return unacceptable(std::move(*refusal));
    if (std::optional<Refusal> refusal = paceRefusal(verdict.clocks))
        return unacceptable(std::move(*refusal));
    if (std::optional<Refusal> refusal = ticketRefusal(verdict.clocks, session->ticket))
        return unacceptable(std::move(*refusal));
    const double playSeconds = verdict.lastClock - verdict.firstClock;
    if (std::optional<Refusal> refusal = clockRefusal(*session, playSeconds))
        return unacceptable(std::move(*refusal));

    // The same game again, re-encoded or re-dated, is the same entry.
    if (const std::optional<GameRow> game = board.storage.findGameByPlay(verdict.gameDigest))
        return known(board, *game, false);
    // Has to follow the lookup by play: before it, a used session sending its own game in another
    // file would be refused instead of getting its entry.
    if (usedUp)
        return unacceptable(*sessionFault);

    // Holds a pointer to the caller's recording, not a copy, so the recording must stay alive
    // until addGame returns.
    const NewGame game{sessionId,
                       *boardName,
                       verdict.round,
                       verdict.progress,
                       playSeconds,
                       verdict.programVersion,
                       sha256,
                       &recording,
                       verdict.gameDigest,
                       session->dailyDate.value_or("")};
    const AddResult added = board.storage.addGame(game);
    // Another request may have added this game or used this session during the replay, so the
    // lookups above do not settle it; the status from addGame does.
    switch (added.status) {
        case AddStatus::Added:
            return known(board, added.game, true);
        case AddStatus::Duplicate:
            return known(board, added.game, false);
        case AddStatus::SessionTaken:
            break;
    }
    return unacceptable({"session_used", "session already used for a game"});
}

Outcome<Entry> entryOf(Board& board, int64_t id) {
    const std::optional<GameRow> game = board.storage.findGame(id);
    if (!game)
        return noSuchGame;
    return Entry{*game, board.storage.rankOf(*game), false};
}

std::vector<Entry> topOfBoard(Board& board, Period period, int limit) {
    std::vector<Entry> entries;
    // The rank is the position in the returned list, taken before the push: the first game finds
    // size 0 and gets rank 1. It is therefore a place within the period, not on the all-time
    // board.
    for (const GameRow& game : board.storage.board(period, limit))
        entries.push_back({game, int64_t(entries.size()) + 1, false});
    return entries;
}

Outcome<std::vector<Entry>> dailyTop(Board& board, std::string_view date, int limit) {
    // Only whether the date can be read matters here; the time itself is not used.
    if (!dayEndOf(date))
        return Refused{RefusalKind::BadRequest, {"bad_date", "date is a day, YYYY-MM-DD"}};
    std::vector<Entry> entries;
    for (const GameRow& game : board.storage.dailyBoard(std::string(date), limit))
        entries.push_back({game, int64_t(entries.size()) + 1, false});
    return entries;
}

Outcome<std::string> recordingToWatch(Board& board, int64_t id) {
    const std::optional<GameRow> game = board.storage.findGame(id);
    if (!game)
        return noSuchGame;
    // Nobody learns a day's field from its leaders' games before the day is over.
    if (game->dailyDate && board.storage.clockNow() < dayEndOf(*game->dailyDate).value_or(0))
        return Refused{RefusalKind::Forbidden,
                       {"flight_not_over", "today's flight can be watched from 00:00 UTC"}};
    std::optional<std::string> bytes = board.storage.recordingOf(id);
    if (!bytes)
        return noSuchGame;
    // Moved so that a recording, which may be megabytes, is not copied into the outcome.
    return std::move(*bytes);
}

Outcome<std::vector<Entry>> afterEntry(Board& board, int64_t id, int limit) {
    const std::optional<GameRow> game = board.storage.findGame(id);
    if (!game)
        return noSuchGame;
    int64_t rank = board.storage.rankOf(*game);
    std::vector<Entry> entries;
    // Counts on near giving the closest game first with no gaps: below an entry of rank 5 come 6,
    // 7 and so on.
    for (const GameRow& below : board.storage.near(*game, true, limit))
        entries.push_back({below, ++rank, false});
    return entries;
}

Outcome<std::vector<Entry>> aroundEntry(Board& board, int64_t id, int limit) {
    const std::optional<GameRow> game = board.storage.findGame(id);
    if (!game)
        return noSuchGame;
    const int64_t rank = board.storage.rankOf(*game);
    const std::vector<GameRow> above = board.storage.near(*game, false, limit - 1);
    const std::vector<GameRow> below = board.storage.near(*game, true, limit - 1);
    // The entry itself takes one of the `limit` places; the rest are shared between the two sides.
    const size_t room = size_t(limit - 1);
    // Half the room goes above, or more when too few games lie below to fill the rest. With limit
    // 10 the room is 9: given plenty on both sides, 4 go above and 5 below; given 20 above and 2
    // below, max(4, 9 - 2) puts 7 above and 2 below. The inner min keeps the unsigned subtraction
    // from wrapping.
    const size_t upper =
        std::min(above.size(), std::max(room / 2, room - std::min(room, below.size())));
    const size_t lower = std::min(below.size(), room - upper);
    std::vector<Entry> entries;
    // `above` runs from the nearest upwards, so it is walked backwards to list the best first. For
    // rank 8 with upper 7, above[6] gets rank 1 and above[0] rank 7.
    for (size_t at = upper; at > 0; --at)
        entries.push_back({above[at - 1], rank - int64_t(at), false});
    entries.push_back({*game, rank, false});
    for (size_t at = 0; at < lower; ++at)
        entries.push_back({below[at], rank + int64_t(at) + 1, false});
    return entries;
}

// The two emptiness checks must precede the comparison, which dereferences both tokens. With
// removal off, that is the answer whatever token was given.
Outcome<int64_t> removeEntry(Board& board, std::optional<std::string_view> token, int64_t id) {
    if (!board.settings.adminToken)
        return Refused{RefusalKind::Forbidden,
                       {"removal_off", "removal is off: the server has no admin token"}};
    if (!token)
        return Refused{RefusalKind::NeedsToken, {"token_needed", "removal needs the admin token"}};
    if (!sameSecret(*token, *board.settings.adminToken))
        return Refused{RefusalKind::Forbidden, {"wrong_token", "wrong admin token"}};
    if (!board.storage.removeGame(id))
        return noSuchGame;
    return id;
}

// These strings are both metrics labels and refusal codes, so changing one changes both. The
// switch has no default; a value outside the enumerators falls through to the last return.
std::string_view verdictCode(VerdictFault fault) {
    switch (fault) {
        case VerdictFault::None:
            return "verified";
        case VerdictFault::NotARecording:
            return "not_a_recording";
        case VerdictFault::Unproven:
            return "unproven";
        case VerdictFault::OtherRules:
            return "other_rules";
        case VerdictFault::OtherData:
            return "other_data";
        case VerdictFault::Diverges:
            return "diverges";
        case VerdictFault::Incomplete:
            return "incomplete";
        case VerdictFault::TooLong:
            return "too_long";
    }
    return "not_verified";
}

std::optional<Refusal> verdictRefusal(const ReplayVerdict& verdict) {
    if (verdict.fault == VerdictFault::None)
        return std::nullopt;
    return Refusal{std::string(verdictCode(verdict.fault)), verdictText(verdict)};
}

std::string verdictText(const ReplayVerdict& verdict) {
    // The reason is appended only when there is one: "bad header" would give "not a recording: bad
    // header", and no reason leaves no trailing colon.
    const std::string because = verdict.reason.empty() ? "" : ": " + verdict.reason;
    switch (verdict.fault) {
        case VerdictFault::None:
            return "verified";
        case VerdictFault::NotARecording:
            return "not a recording" + because;
        case VerdictFault::Unproven:
            return "not proven" + because;
        case VerdictFault::OtherRules:
            return "made by another game" + because;
        case VerdictFault::OtherData:
            return "made with other data files" + because;
        case VerdictFault::Diverges:
            return "the replay diverges from the recording" + because;
        case VerdictFault::Incomplete:
            return "the recording is incomplete: its program did not end" + because;
        case VerdictFault::TooLong:
            return "too long" + because;
    }
    return "not verified" + because;
}
