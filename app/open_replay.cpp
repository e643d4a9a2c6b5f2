// open_replay.cpp -- read through, compared with this program's rules and data, rewound
#include "app/open_replay.h"

#include <cstdio>
#include <utility>

namespace {

// Reads a recording to its end, compares its origin with this program's and hands it back rewound,
// or refused with a reason. When several things differ, the first difference decides both the kind
// of refusal and its text.
ReplayRefusal refusalOf(OriginDifferenceKind kind) {
    return kind == OriginDifferenceKind::OtherRules ? ReplayRefusal::OtherRules
                                                    : ReplayRefusal::OtherData;
}

}  // namespace

OpenedReplay openReplay(FileHandle file, const RecordingOrigin& here, ReplayPolicy policy) {
    OpenedReplay opened;
    Result<RecordingSummary> summary = summarizeRecording(file.get());
    if (!summary) {
        opened.refusal = ReplayRefusal::Unreadable;
        opened.reason = summary.error();
        return opened;
    }
    opened.summary = std::move(summary.value());
    opened.differences = originDifferences(opened.summary.header.origin, here);
    if (!opened.differences.empty() && policy == ReplayPolicy::SameGame) {
        opened.refusal = refusalOf(opened.differences.front().kind);
        opened.reason = opened.differences.front().text;
        return opened;
    }
    // summarizeRecording has moved the file position, and playback must start at the beginning. A
    // refused recording is returned without its file.
    std::rewind(file.get());
    opened.file = std::move(file);
    return opened;
}
