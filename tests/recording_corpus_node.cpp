// recording_corpus_node.cpp -- the recordings of tests/recordings replayed by the page's build
// of the game (WebAssembly, its own inflater) under node: each to its program's status, every
// checkpoint matched, to the trace kept beside it. Usage: recording_corpus_node CORPUS DATA
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/open_replay.h"
#include "app/play.h"
#include "app/program_origin.h"
#include "game/game_flow.h"
#include "hosts/replay/playback_host.h"
#include "platform/file_handle.h"
#include "recording/recording_reader.h"

namespace {

namespace fs = std::filesystem;

// What a replay shows and sounds goes nowhere.
class NoOutputs : public Host {
  public:
    double monotonicSeconds() override { return 0; }
    double timeOfDaySeconds() override { return 0; }
    void sleepUntil(double) override {}
    void awaitInput(double) override {}
    void pumpEvents(const ScreenView&, std::vector<HostEvent>&) override {}
    void present(const ScreenView&) override {}
    void playNote(double, double, double) override {}
    void silence() override {}
};

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A folder of the data files of `data` but `missing`.
std::string dataFolder(const std::string& data, const std::string& missing) {
    const fs::path folder = fs::temp_directory_path() / "skyward-corpus-data";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& name : gameDataFileNames()) {
        if (name != missing)
            fs::copy_file(fs::path(data) / name, folder / name);
    }
    return folder.string();
}

// Why the replay of `name` is not as the corpus has it; empty when it is.
std::string replayFault(const std::string& corpus, const std::string& name, int status,
                        const std::string& folder) {
    const std::string path = corpus + "/" + name + ".rec";
    Result<FileHandle> file = openRecordingFile(path);
    if (!file)
        return file.error();
    OpenedReplay replay =
        openReplay(std::move(file.value()), thisProgramOrigin(SKYWARD_VERSION, folder),
                   ReplayPolicy::SameGame);
    if (replay.refusal != ReplayRefusal::None)
        return replay.reason;
    NoOutputs outputs;
    Result<std::unique_ptr<PlaybackHost>> playback =
        PlaybackHost::open(std::move(replay.file), outputs, ReplayPace::Unpaced, name);
    if (!playback)
        return playback.error();
    const std::string tracePath = folder + "/replay.csv";
    int ended = 0;
    {
        const FileHandle trace(std::fopen(tracePath.c_str(), "wb"));
        PlayHooks hooks;
        hooks.trace = trace.get();
        hooks.dataFolder = folder;
        ended = playback.value()->finishReplay(playGame(*playback.value(), hooks));
    }
    const ReplayFindings& findings = playback.value()->findings();
    const bool proven =
        findings.ending == ReplayEnding::Whole || findings.ending == ReplayEnding::Cut ||
        (findings.ending == ReplayEnding::Unproven && !replay.summary.header.rulesStated);
    if (!proven || ended != status)
        return "status " + std::to_string(ended) + ": " + findings.message;
    if (fileText(tracePath) != fileText(corpus + "/" + name + ".csv"))
        return "the replay's trace differs from the stored one";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: recording_corpus_node CORPUS DATA\n");
        return 2;
    }
    const std::string corpus = argv[1];
    std::istringstream list(fileText(corpus + "/corpus.txt"));
    std::string line;
    int replayed = 0, failed = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name, missing;
        int status = 0;
        fields >> name >> status >> missing;
        const std::string folder = dataFolder(argv[2], missing == "-" ? "" : missing);
        // A killed program's status is the signal's; its replay ends as the recording does.
        const std::string fault = replayFault(corpus, name, status == 137 ? 0 : status, folder);
        ++replayed;
        if (!fault.empty()) {
            ++failed;
            std::printf("%s: %s\n", name.c_str(), fault.c_str());
        }
    }
    std::printf("%d recordings replayed, %d as recorded\n", replayed, replayed - failed);
    return failed == 0 && replayed >= 30 ? 0 : 1;
}
