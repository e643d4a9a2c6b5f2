// wave_measure.h -- measuring rendered sound: where it is loud, and at what pitch
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

// Samples [first, last) whose magnitude exceeds a threshold.
struct LoudSpan {
    int64_t first = 0;
    int64_t last = 0;
};

// The loud stretches of `samples`. Quiet gaps of up to `bridge` samples (an edge of the
// square wave that falls mid-sample) do not split a stretch.
inline std::vector<LoudSpan> loudSpans(const std::vector<int16_t>& samples, int threshold,
                                       int64_t bridge = 2) {
    std::vector<LoudSpan> spans;
    for (int64_t at = 0; at < int64_t(samples.size()); ++at) {
        if (std::abs(samples[size_t(at)]) <= threshold)
            continue;
        if (!spans.empty() && at - spans.back().last <= bridge) {
            spans.back().last = at + 1;
        } else {
            spans.push_back({at, at + 1});
        }
    }
    return spans;
}

// Sign changes per second in samples [first, last), zero samples skipped, timed from the first
// change to the last: twice the pitch of a square wave.
inline double crossingsPerSecond(const std::vector<int16_t>& samples, int64_t first, int64_t last,
                                 int sampleRate) {
    int previousSign = 0;
    int64_t crossings = 0, firstCrossing = 0, lastCrossing = 0;
    for (int64_t at = first; at < last; ++at) {
        const int16_t sample = samples[size_t(at)];
        const int sign = (sample > 0) - (sample < 0);
        if (sign == 0)
            continue;
        if (previousSign != 0 && sign != previousSign) {
            if (crossings++ == 0)
                firstCrossing = at;
            lastCrossing = at;
        }
        previousSign = sign;
    }
    if (crossings < 2)
        return 0;
    return double(crossings - 1) * sampleRate / double(lastCrossing - firstCrossing);
}
