// pending_games.h -- games kept for a board that could not take them, until their session ends
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// At most this many games are kept; a game beyond them is not.
inline constexpr size_t mostPendingGames = 50;

// A kept game: the board's API it is for, its session and name, and its recording.
struct PendingGame {
    std::string api;
    std::string session;
    std::string name;
    int64_t expiresAt = 0;  // seconds since 1970, when its session no longer takes it
    std::string recording;
};

// Writes the game into `folder` (made when missing) as SESSION.rec and SESSION.json.
Status keepGame(const std::string& folder, const PendingGame& game);
// The games kept in `folder` for the board at `api`, oldest first; a pair of files that cannot
// be read, or that is not a kept game, is left alone.
std::vector<PendingGame> keptGames(const std::string& folder, const std::string& api);
// Removes the game of `session` from `folder`.
void forgetGame(const std::string& folder, const std::string& session);
