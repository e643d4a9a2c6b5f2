// watch.cpp -- the recording had into memory, checked, and replayed in the window as its
// viewer asks, started again for a jump back
#include "app/watch.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host_stack.h"
#include "app/play.h"
#include "game/trace.h"
#include "hosts/replay/playback_host.h"
#include "platform/data_files.h"
#include "platform/fatal.h"
#include "recording/recording_reader.h"
#if SKYWARD_WINDOW
#include "hosts/sdl/replay_viewer.h"
#include "hosts/sdl/sdl_host.h"
#endif

#if SKYWARD_WINDOW

namespace {

constexpr int badUsage = 2;
constexpr size_t cardWidth = 56;

// A recording held in memory, named for messages, and whose game it is.
struct Watched {
    std::string bytes;
    std::string name;
    std::string who;
};

Result<std::string> readRecordingBytes(const std::string& path) {
    Result<FileHandle> file = openRecordingFile(path);
    if (!file)
        return Failure{file.error()};
    std::string bytes;
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file->get())) > 0;)
        bytes.append(chunk, got);
    return bytes;
}

// Whose game the download is: the board entry's name and rank, else the recording's name.
std::string whoseGame(const std::string& url) {
    if (const Result<BoardEntry> entry = fetchEntryOf(url); entry)
        return entry->name + " (rank " + std::to_string(entry->rank) + ")";
    return std::filesystem::path(url.substr(0, url.find_first_of("?#"))).filename().string();
}

Result<Watched> watchedRecording(const CommandLine& options,
                                 const std::optional<BoardAddress>& board) {
    if (options.watch.empty()) {
        Result<std::string> bytes = readRecordingBytes(options.replayPath);
        if (!bytes)
            return Failure{bytes.error()};
        return Watched{std::move(bytes.value()), options.replayPath,
                       std::filesystem::path(options.replayPath).filename().string()};
    }
    const Result<std::string> url = recordingUrl(options.watch, board ? &*board : nullptr);
    if (!url)
        return Failure{url.error()};
    Result<std::string> bytes = fetchRecording(url.value());
    if (!bytes)
        return Failure{bytes.error()};
    return Watched{std::move(bytes.value()), options.watch, whoseGame(url.value())};
}

// The bytes as a file to read, without a copy; they must outlive it.
Result<FileHandle> memoryFile(std::string& bytes) {
    FileHandle file(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!file)
        return Failure{"cannot read the recording in memory"};
    return file;
}

// `text` cut into lines of at most `width` characters, at spaces where it has them.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (rest.size() > width) {
        size_t cut = rest.rfind(' ', width);
        if (cut == std::string::npos || cut == 0)
            cut = width;
        lines.push_back(rest.substr(0, cut));
        rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(rest);
    return lines;
}

// One replay of the recording to its end, or to the viewer's restart or end; its status.
int replayOnce(const CommandLine& options, Watched& watched, Host& window, ReplayViewer& viewer) {
    Result<FileHandle> file = memoryFile(watched.bytes);
    if (!file)
        return fatalErrorStatus;
    Result<std::unique_ptr<PlaybackHost>> playback = PlaybackHost::open(
        std::move(file.value()), window, ReplayPace::Recorded, watched.name, &viewer.control);
    if (!playback) {
        std::fprintf(stderr, "skyward: %s\n", playback.error().c_str());
        return badUsage;
    }
    // Each run traces anew: the trace is of the replay's last run.
    FileHandle trace;
    if (!options.tracePath.empty()) {
        Result<FileHandle> opened = openTrace(options.tracePath);
        if (opened)
            trace = std::move(opened.value());
    }
    PlaybackHost& replay = *playback.value();
    viewer.findings = &replay.findings();
    PlayHooks hooks;
    hooks.trace = trace.get();
    hooks.dataFolder = installedDataFolder();
    const int status = replay.finishReplay(playGame(replay, hooks));
    viewer.lastMessage = replay.findings().message;
    viewer.findings = nullptr;
    return status;
}

}  // namespace

int watchInWindow(const CommandLine& options, const std::optional<BoardAddress>& board,
                  const RecordingOrigin& origin) {
    // A recording file's fault is told as the headless replay tells it: "FILE: reason".
    const char* prefix = options.watch.empty() ? "" : "skyward: ";
    Result<Watched> watched = watchedRecording(options, board);
    if (!watched) {
        std::fprintf(stderr, "%s%s\n", prefix, watched.error().c_str());
        return badUsage;
    }
    Result<FileHandle> file = memoryFile(watched->bytes);
    if (!file) {
        std::fprintf(stderr, "%s%s: %s\n", prefix, watched->name.c_str(), file.error().c_str());
        return badUsage;
    }
    const Result<OpenedReplay> opened =
        checkedReplay(options, watched->name, std::move(file.value()), origin);
    if (!opened) {
        std::fprintf(stderr, "%s%s\n", prefix, opened.error().c_str());
        return badUsage;
    }
    const RecordingSummary& summary = opened->summary;
    Result<std::unique_ptr<Host>> window = makeSdlHost(options.window);
    if (!window) {
        std::fprintf(stderr, "skyward: %s\n", window.error().c_str());
        return fatalErrorStatus;
    }
    ReplayViewer viewer;
    viewer.first = summary.firstClock;
    viewer.last = summary.lastClock;
    viewer.who = watched->who;
    watchWith(*window.value(), &viewer);
    int status = replayOnce(options, watched.value(), *window.value(), viewer);
    while (viewer.restartWanted && !windowClosed(*window.value())) {
        restartViewer(viewer);
        status = replayOnce(options, watched.value(), *window.value(), viewer);
    }
    watchWith(*window.value(), nullptr);
    if (viewer.endWanted || windowClosed(*window.value()))
        return normalEndStatus;
    if (!viewer.lastMessage.empty())
        std::fprintf(stderr, "skyward: %s\n", viewer.lastMessage.c_str());
    if (status != normalEndStatus) {
        std::vector<std::string> lines = {"The replay went otherwise than the game:"};
        for (const std::string& line : wrapped(viewer.lastMessage, cardWidth))
            lines.push_back(line);
        lines.push_back("(exit status " + std::to_string(status) + ")");
        showCard(*window.value(), lines, true);
    }
    return status;
}

#else

int watchInWindow(const CommandLine&, const std::optional<BoardAddress>&, const RecordingOrigin&) {
    std::fprintf(stderr, "skyward: this build has no window; run it with --headless\n");
    return fatalErrorStatus;
}

#endif
