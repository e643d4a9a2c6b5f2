// sdl_audio_test.cpp -- the SDL host's speaker, recorded by SDL's disk audio driver
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/common/square_wave.h"
#include "hosts/sdl/sdl_host.h"
#include "tests/test_support.h"
#include "tests/wave_measure.h"

namespace {

// What the host requests: 16-bit signed mono at this rate.
constexpr int rate = 44100;

// Runs a host with its sound going to a raw file; returns the file's path.
class SdlAudio : public testing::Test {
  protected:
    void SetUp() override {
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        recording = freshDirectory("sdl-audio-" + test) + "/sound.raw";
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    }

    // Plays one note from now and keeps the host up until the recording holds a good deal
    // more than the note. SDL's disk driver writes in real time, later on a busy machine: it
    // gets a minute; a muted host, which records nothing, a second.
    void playOneNote(const SdlSettings& settings, double pitchHz, double seconds) {
        Result<std::unique_ptr<Host>> opened = makeSdlHost(settings);
        ASSERT_TRUE(opened) << opened.error();
        Host* host = opened.value().get();
        const double now = host->monotonicSeconds();
        host->playNote(now, pitchHz, seconds);
        const auto wantedBytes = std::uintmax_t((seconds + 0.2) * rate * sizeof(int16_t));
        const double giveUp = now + (settings.mute ? 1.0 : 60.0);
        for (double at = now; at < giveUp; at = host->monotonicSeconds()) {
            std::error_code noFile;
            if (std::filesystem::file_size(recording, noFile) >= wantedBytes && !noFile)
                break;
            host->sleepUntil(at + 0.05);
        }
    }

    std::vector<int16_t> recorded() const {
        std::ifstream file(recording, std::ios::binary);
        std::vector<int16_t> samples;
        int16_t sample = 0;
        while (file.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
            samples.push_back(sample);
        }
        return samples;
    }

    std::string recording;
};

TEST_F(SdlAudio, NoteReachesTheDeviceAtItsPitchForItsLength) {
    playOneNote(SdlSettings{}, 800, 0.4);
    const std::vector<int16_t> samples = recorded();
    const std::vector<LoudSpan> spans = loudSpans(samples, squareWaveAmplitude / 2);
    ASSERT_EQ(spans.size(), 1u) << samples.size() << " samples recorded";
    const LoudSpan note = spans[0];
    EXPECT_NEAR(double(note.last - note.first) / rate, 0.4, 0.005);
    EXPECT_NEAR(crossingsPerSecond(samples, note.first, note.last, rate), 1600, 16);
}

TEST_F(SdlAudio, MuteOpensNoDevice) {
    SdlSettings settings;
    settings.mute = true;
    playOneNote(settings, 800, 0.1);
    EXPECT_FALSE(std::filesystem::exists(recording));
}

}  // namespace
