// api.h -- the board's JSON API: sessions, submissions verified by replay, the board, entries,
// their recordings and their removal
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/board_service.h"
#include "server/http_server.h"
#include "server/refusal.h"
#include "server/storage.h"

// A recording's body, whatever its framing.
inline constexpr size_t largestRecording = 2u << 20;

void addApiRoutes(HttpRoutes& routes, Board& board);

// A handler that threw: 503, and whether the database's disk is full.
void answerFailure(const std::exception& error, HttpResponse& response);
// {"error": message, "code": code}
std::string errorJson(const Refusal& refusal);
// A board entry: id, name, round, progress, playSeconds, rank and the rest of the game.
nlohmann::json entryJson(const GameRow& game, int64_t rank);
// Milliseconds since 1970 as an ISO 8601 UTC time, to the millisecond.
std::string isoTime(int64_t milliseconds);
