// board_run.cpp -- which board, and the board printed
#include "app/board_run.h"

#include <cstdio>

std::optional<BoardAddress> chosenBoard(const CommandLine& options, const Settings& settings) {
    const std::string named = options.board.empty() ? settings.board.value_or("") : options.board;
    if (named.empty() || named == "none")
        return std::nullopt;
    Result<BoardAddress> address = boardAddress(named);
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
        if (!json.value().ends_with('\n'))
            std::fputc('\n', stdout);
        return 0;
    }
    std::fputs(boardTable(parseBoard(json.value()).value()).c_str(), stdout);
    return 0;
}
