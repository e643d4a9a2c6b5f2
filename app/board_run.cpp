// board_run.cpp -- which board, the board printed, and a game played for it
#include "app/board_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/pending_games.h"
#include "recording/recording_reader.h"

namespace {

// Counts the first request too: three attempts with two pauses between them.
constexpr int sessionEndAttempts = 3;

// Binary mode keeps the recording's bytes as they are. A file that cannot be opened reads as an
// empty string, not as an error.
std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), {}};
}

void printLines(const std::vector<std::string>& lines) {
    // The text goes through "%s" because it can hold a board's own words, in which a percent sign
    // must not act as a format.
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    // Flushed so that a line such as "Sending a game..." is seen before the request that follows
    // it blocks.
    std::fflush(stdout);
}

// Each game kept for `board` sent; those it still cannot take stay, and expired ones go.
void sendKeptGames(const BoardAddress& board, const std::string& pending) {
    // Only games kept for this board's API address are asked for; a session is of use only to the
    // board that opened it.
    for (const PendingGame& game : keptGames(pending, board.api)) {
        // Checked before sending, to spare an upload for a session that has run out. In the very
        // second of expiresAt the game is still tried.
        if (std::time(nullptr) > game.expiresAt) {
            forgetGame(pending, game.session);
            printLines(
                {"A game kept for the board was not sent in time: its session has "
                 "expired."});
            continue;
        }
        printLines({"Sending a game kept for the board..."});
        const SubmitOutcome outcome = submitGame(board, game.session, game.name, game.recording);
        // Later is the one outcome that leaves the game in `pending` for the next start; the loop
        // goes on with the other games.
        if (outcome.kind == SubmitOutcome::Kind::Later) {
            printLines({"The board still cannot take it: " + outcome.reason + "."});
            continue;
        }
        // On the board and refused are both final, so the game is dropped and will not be sent
        // again.
        forgetGame(pending, game.session);
        printLines(outcomeLines(board, outcome));
    }
}

// The game's session ended on the board, asked again a moment later when it cannot be reached.
SessionEnd endedSession(const BoardGame& game) {
    // Needs game.session to be set; endBoardSession sees to that.
    SessionEnd end = endSession(game.board, game.session->id);
    // Repeats only while no answer came at all. A board that answered with a refusal would be
    // asked in vain, so that ends the loop at once.
    for (int attempt = 1; !end.ended && !end.answered && attempt < sessionEndAttempts; ++attempt) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        end = endSession(game.board, game.session->id);
    }
    return end;
}

// Whether the recording's game got past the title: the board has nothing to rank otherwise.
bool reachedARound(const std::string& path) {
    const Result<FileHandle> file = openRecordingFile(path);
    if (!file)
        return false;
    const Result<RecordingSummary> summary = summarizeRecording(file->get());
    // A recording without a checkpoint passes, since it cannot show which round was reached. With
    // one, round 0 fails and round 1 or later passes; a file that cannot be opened or summarized
    // fails too.
    return summary && (!summary->hasCheckpoint || summary->lastCheckpoint.round >= 1);
}

// Sends the game once and stores it when the board answers Later. Needs an open session in `game`
// and the recording file still in place.
std::vector<std::string> sent(BoardGame& game, const std::string& name,
                              const std::string& pending) {
    const std::string recording = readWhole(game.recordingPath);
    SubmitOutcome outcome = submitGame(game.board, game.session->id, name, recording);
    if (outcome.kind == SubmitOutcome::Kind::Later) {
        // The kept copy holds all that a later sendKeptGames needs: the address it is found by,
        // session, name, expiry and the recording's bytes. It does not depend on the recording
        // file, which finishBoardGame may remove.
        const PendingGame kept{game.board.api, game.session->id, name, game.session->expiresAt,
                               recording};
        if (const Status keptNow = keepGame(pending, kept); !keptNow) {
            return {"The board cannot take it now: " + outcome.reason + ".",
                    "It cannot be kept either: " + keptNow.error() + "."};
        }
    }
    return outcomeLines(game.board, outcome);
}

}  // namespace

std::optional<BoardAddress> chosenBoard(const CommandLine& options, const Settings& settings) {
    // An empty option means --board was not given. An explicit "none" is not empty, so it wins
    // over the settings and ends in no board below.
    const std::string named = options.board.empty() ? settings.board.value_or("") : options.board;
    if (named.empty() || named == "none")
        return std::nullopt;
    Result<BoardAddress> address = boardAddress(named);
    // takeBoard has already refused a bad address from the command line, so a failure here comes
    // from the settings and only costs the board, not the run.
    if (!address) {
        std::fprintf(stderr, "skyward: the settings' board: %s\n", address.error().c_str());
        return std::nullopt;
    }
    return address.value();
}

Settings playerSettings(const Environment& environment) {
    Result<Settings> settings = readSettings(settingsPath(environment));
    if (!settings) {
        std::fprintf(stderr, "skyward: %s (the settings are not used)\n", settings.error().c_str());
        // Default settings stand in, so a broken file does not keep the game from starting.
        return {};
    }
    return settings.value();
}

int printTop(const BoardAddress& board, const CommandLine& options) {
    const Result<std::string> json = fetchBoardJson(board, options.topPeriod);
    if (!json) {
        std::fprintf(stderr, "skyward: %s\n", json.error().c_str());
        return 1;
    }
    if (options.json) {
        std::fputs(json.value().c_str(), stdout);
        // Adds the final newline only when the board sent none, leaving the JSON itself unchanged.
        if (!json.value().ends_with('\n'))
            std::fputc('\n', stdout);
        return 0;
    }
    // Both value() calls rest on earlier checks: `json` was tested above, and fetchBoardJson
    // returns only text that parseBoard accepts.
    std::fputs(boardTable(parseBoard(json.value()).value()).c_str(), stdout);
    return 0;
}

BoardGame startBoardGame(const BoardAddress& board, const std::string& recordPath,
                         const std::string& pending) {
    // An empty `pending` means there is no place for kept games. The sending happens here, before
    // the session is opened, so slow uploads do not use up the new session's time.
    if (!pending.empty())
        sendKeptGames(board, pending);
    BoardGame game;
    game.board = board;
    game.recordingPath = recordPath;
    if (recordPath.empty()) {
        // The process id in the name keeps two running games from writing to the same file.
        game.recordingPath = (std::filesystem::temp_directory_path() /
                              ("skyward-game-" + std::to_string(getpid()) + ".rec"))
                                 .string();
        game.scratchRecording = true;
    }
    return game;
}

// Sets exactly one of session and refusal; finishBoardGame quotes the refusal when there is no
// session.
void openBoardSession(BoardGame& game) {
    Result<BoardSession> session = openSession(game.board);
    if (session)
        game.session = session.value();
    else
        game.refusal = session.error();
}

void endBoardSession(BoardGame& game) {
    // Does nothing without a session or once an end is recorded, even a failed one. It can
    // therefore be called right after the game and again from finishBoardGame without a second
    // round of requests.
    if (game.session && !game.end)
        game.end = endedSession(game);
}

std::string playerName(const CommandLine& options, const Settings& settings) {
    // Not checked again: takeName has already applied isBoardName to it. The settings' name is
    // tested below, and a bad one is passed over.
    if (!options.playerName.empty())
        return options.playerName;
    if (settings.name && isBoardName(*settings.name))
        return *settings.name;
    // Both ends must be a terminal: otherwise the question would land in redirected output or the
    // answer would be read from piped data.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return "";
    std::printf(
        "Your name on the score board (1 to 16 letters, digits, spaces and .-_; "
        "nothing: not sent): ");
    std::fflush(stdout);
    std::string name;
    std::getline(std::cin, name);
    // Asked once only. End of input leaves the name empty, and an empty or unfit name gives "",
    // which means the game is not sent.
    return isBoardName(name) ? name : "";
}

std::vector<std::string> finishBoardGame(BoardGame& game, int status,
                                         const std::function<std::string()>& nameOf,
                                         const std::string& pending) {
    // The chain below stops at the first reason not to send. The session is ended ahead of the
    // other checks, so a game that is not sent does not leave it open, and the player is asked for
    // a name only when nothing else stands in the way.
    std::vector<std::string> lines;
    std::string name;
    if (!game.session) {
        lines = {"This game cannot go on the board: " + game.refusal + "."};
    } else if (endBoardSession(game); !game.end->ended) {
        lines = {"This game cannot go on the board: its session did not end: " + game.end->reason +
                 "."};
    } else if (status != 0) {
        lines = {"This game ended with a fault: it is not sent to the board."};
    } else if (!reachedARound(game.recordingPath)) {
        lines = {"This game did not get past the title: it is not sent to the board."};
    } else if (name = nameOf(); name.empty()) {
        lines = {
            "Not sent to the board: it wants a name (--name NAME, or name = NAME in the "
            "settings)."};
    } else {
        lines = sent(game, name, pending);
    }
    // Has to come after sent(), which reads the file; a game kept for later has its own copy of
    // the bytes. A recording the player asked for is left in place.
    if (game.scratchRecording)
        std::filesystem::remove(game.recordingPath);
    return lines;
}
