// program_origin.cpp -- the fingerprint, the data files' digests, and what differs from a
// recording's
#include "app/program_origin.h"

#include <array>
#include <ctime>

#include "game/game_flow.h"
#include "game/rules.h"
#include "platform/data_files.h"
#include "platform/digest.h"
#include "platform/file_handle.h"
#include "recording/recording_text.h"

namespace {

// Its bytes' digest; not present when it cannot be opened.
DataFileDigest digestOfFile(const std::string& name, const std::string& path) {
    // An empty file keeps digestStart as its digest and still counts as present, so it is told
    // apart from a missing one.
    DataFileDigest file{name, false, digestStart};
    const FileHandle opened(std::fopen(path.c_str(), "rb"));
    if (!opened)
        return file;
    std::array<uint8_t, 8192> buffer{};
    size_t got = 0;
    // Each chunk carries on from the digest of those before it: a file of 20000 bytes goes in as
    // 8192, 8192 and 3616 bytes, in order.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), opened.get())) > 0)
        file.digest = digestBytes(file.digest, buffer.data(), got);
    // fread gives 0 at the end and on an error alike. A file that fails midway counts as not
    // present, since its digest covers only the part that was read.
    file.present = !std::ferror(opened.get());
    return file;
}

// Empty when the two agree. The null test must come first, as the later ones look into `current`.
std::string dataDifference(const DataFileDigest& recorded, const DataFileDigest* current) {
    const std::string name = shownText(recorded.name);
    if (!current)
        return "made with the data file " + name + ", which this program does not read";
    if (recorded.present && !current->present)
        return "made with the data file " + name + ", which is missing here";
    if (!recorded.present && current->present)
        return "made without the data file " + name + ", which is here";
    // Once the tests above have passed, a recorded file that was present is present here too, so
    // both digests are of whole files. Two missing files agree whatever their digests hold.
    if (recorded.present && recorded.digest != current->digest)
        return "made with another " + name;
    return "";
}

}  // namespace

// The pointer leads into `origin.dataFiles`, so it holds only while that origin lives and its list
// is not changed.
const DataFileDigest* findDataFile(const RecordingOrigin& origin, const std::string& name) {
    for (const DataFileDigest& file : origin.dataFiles) {
        if (file.name == name)
            return &file;
    }
    return nullptr;
}

RecordingOrigin thisProgramOrigin(const std::string& version, const std::string& dataFolder) {
    RecordingOrigin origin;
    origin.rulesVersion = gameRulesVersion;
    origin.programVersion = version;
    origin.fingerprint = programFingerprint;
    // A missing file gets an entry as well, marked not present. Without it originDifferences would
    // say that the program does not read the file, rather than that it is missing here.
    for (const std::string& name : gameDataFileNames())
        origin.dataFiles.push_back(digestOfFile(name, dataFilePath(dataFolder, name)));
    origin.startedAt = int64_t(std::time(nullptr));
    return origin;
}

std::vector<OriginDifference> originDifferences(const RecordingOrigin& recorded,
                                                const RecordingOrigin& current) {
    std::vector<OriginDifference> differences;
    // Other rules do not end the comparison: differences in the data files are added after this
    // one.
    if (recorded.rulesVersion != current.rulesVersion) {
        differences.push_back({OriginDifferenceKind::OtherRules,
                               "made by rules " + std::to_string(recorded.rulesVersion) +
                                   " of the game, this program plays rules " +
                                   std::to_string(current.rulesVersion)});
    }
    // A version 1 file names no build and no data files.
    if (recorded.fingerprint.empty())
        return differences;
    const auto otherData = [&](const std::string& text) {
        differences.push_back({OriginDifferenceKind::OtherData, text});
    };
    for (const DataFileDigest& file : recorded.dataFiles) {
        const std::string difference = dataDifference(file, findDataFile(current, file.name));
        if (!difference.empty())
            otherData(difference);
    }
    // The walk above cannot see names that only this program has. With A and B recorded and B and
    // C here, it reports A and compares B, and this one reports C, even when C is missing from the
    // disk.
    for (const DataFileDigest& file : current.dataFiles) {
        if (!findDataFile(recorded, file.name))
            otherData("made without knowing the data file " + file.name);
    }
    return differences;
}
