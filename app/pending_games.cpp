// pending_games.cpp -- a kept game as a recording and a small JSON file beside it
#include "app/pending_games.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <system_error>

#include "recording/recording_reader.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Keeps games in a folder as pairs of files named by session: a .rec with the recording and a
// .json that describes it. The .json is what makes a game count: keepGame writes it last,
// keptGames starts from it, and forgetGame removes it first. A pair that is damaged or does not
// fit together is passed over rather than reported, so one bad file does not hide the other games.
constexpr size_t largestDescription = 4096;

// Only a session id as the board makes them names a file.
bool isSessionName(const std::string& session) {
    static const std::regex pattern("[0-9a-f]{32}");
    // regex_match wants the whole string to fit, so a name with a slash, a dot or a capital letter
    // is refused and cannot lead out of the folder.
    return std::regex_match(session, pattern);
}

Result<std::string> readBounded(const fs::path& path, uint64_t limit) {
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    // The error is tested first, because file_size then returns the largest possible number rather
    // than a real size.
    if (error || size > limit)
        return Failure{path.string() + ": unreadable or too large"};
    std::ifstream file(path, std::ios::binary);
    std::string bytes(size, '\0');
    // A file that shrank since its size was taken fails here instead of giving a tail of zero
    // bytes.
    if (!file.read(bytes.data(), std::streamsize(size)))
        return Failure{path.string() + ": unreadable"};
    return bytes;
}

Status writeFileAtomically(const fs::path& path, const std::string& bytes) {
    const fs::path partial = path.string() + ".partial";
    {
        // The inner block closes the stream before the rename, as some systems refuse to rename an
        // open file. Readers see the final name with whole contents, never a half-written file.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!file.write(bytes.data(), std::streamsize(bytes.size())) || !file.flush())
            return Failure{partial.string() + ": cannot be written"};
    }
    std::error_code error;
    fs::rename(partial, path, error);
    if (error)
        return Failure{path.string() + ": " + error.message()};
    return {};
}

}  // namespace

Status keepGame(const std::string& folder, const PendingGame& game) {
    if (!isSessionName(game.session))
        return Failure{"not a session of the board: " + game.session};
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return Failure{folder + ": " + error.message()};
    size_t kept = 0;
    // Counting descriptions counts games, and a .rec left alone takes up no place.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        kept += entry.path().extension() == ".json";
    if (kept >= mostPendingGames)
        return Failure{folder + " holds " + std::to_string(mostPendingGames) + " games already"};
    // The recording first: a description is only ever beside a whole recording.
    if (Status written =
            writeFileAtomically(fs::path(folder) / (game.session + ".rec"), game.recording);
        !written)
        return written;
    const json description = {{"board", game.api},
                              {"session", game.session},
                              {"name", game.name},
                              {"expiresAt", game.expiresAt}};
    return writeFileAtomically(fs::path(folder) / (game.session + ".json"), description.dump());
}

std::vector<PendingGame> keptGames(const std::string& folder, const std::string& api) {
    std::vector<std::pair<fs::file_time_type, PendingGame>> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const fs::path path = entry.path();
        if (path.extension() != ".json" || !isSessionName(path.stem().string()))
            continue;
        const Result<std::string> text = readBounded(path, largestDescription);
        // Neither case throws here: text that is not JSON gives a discarded value and an
        // unreadable file a null one. The first at() below then throws, and the game is skipped.
        const json description = text ? json::parse(text.value(), nullptr, false) : json();
        PendingGame game;
        try {
            game.api = description.at("board").get<std::string>();
            game.session = description.at("session").get<std::string>();
            game.name = description.at("name").get<std::string>();
            game.expiresAt = description.at("expiresAt").get<int64_t>();
        } catch (const json::exception&) {
            continue;
        }
        // Games for another board stay on disk untouched. The session inside must match the file
        // name, since it names the .rec to read next.
        if (game.api != api || game.session != path.stem().string())
            continue;
        Result<std::string> recording =
            readBounded(fs::path(folder) / (game.session + ".rec"), maxRecordingBytes);
        if (!recording)
            continue;
        game.recording = std::move(recording.value());
        found.emplace_back(entry.last_write_time(error), std::move(game));
    }
    // Oldest first, by the time the description was written. expiresAt is handed on without being
    // checked here.
    std::sort(found.begin(), found.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<PendingGame> games;
    for (auto& [time, game] : found)
        games.push_back(std::move(game));
    return games;
}

void forgetGame(const std::string& folder, const std::string& session) {
    if (!isSessionName(session))
        return;
    std::error_code error;
    // The description goes first: if the second removal fails, the .rec left behind is ignored,
    // whereas a .json left alone would still count towards mostPendingGames. A file already gone
    // is no error.
    fs::remove(fs::path(folder) / (session + ".json"), error);
    fs::remove(fs::path(folder) / (session + ".rec"), error);
}
