// playback_control_test.cpp -- a watched replay paused, stepped, sped up and sent forward: the
// viewer's clock, pictures and sound follow, and the game replayed is still the recorded one
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/play.h"
#include "app/program_origin.h"
#include "hosts/headless/headless_host.h"
#include "hosts/replay/playback_host.h"
#include "hosts/replay/recording_host.h"
#include "tests/game_runs.h"
#include "tests/test_support.h"

namespace {

// Into play and into the wall, whose hits sound, until the energy is gone.
const std::string playScript =
    "wait 1\nkey a\nwait 1\nkey Enter\nwait 2\n"
    "key Space\nwait 0.4\nkey Space\nwait 0.3\ndown Space\nwait 1.2\nup Space\nwait 3\n"
    "key Space\nwait 0.6\nkey Space\nwait 0.25\nkey Space\nwait 20\n"
    "key Escape\nwait 1\nkey Enter\nwait 2\n";

// The viewer's side: a virtual clock that sleeps move, pictures and notes counted with the
// recording's clock when they came, and `atPump` called at each pump to work the control.
class Viewer : public Host {
  public:
    double monotonicSeconds() override { return now; }
    double timeOfDaySeconds() override { return 0; }
    void sleepUntil(double when) override { now = std::max(now, when); }
    void awaitInput(double until) override {
        if (control->paused)
            waitedAt.push_back(control->position);
        sleepUntil(until);
    }
    void pumpEvents(const ScreenView&, std::vector<HostEvent>&) override {
        if (atPump)
            atPump();
    }
    void present(const ScreenView&) override {
        pictures.push_back(control->position);
        picturesPaused += control->paused ? 1 : 0;
    }
    void playNote(double, double, double) override { notes.push_back(control->position); }
    void silence() override {}

    double now = 100;
    ReplayControl* control = nullptr;
    std::function<void()> atPump;
    std::vector<double> pictures;
    int picturesPaused = 0;
    std::vector<double> notes;
    std::vector<double> waitedAt;  // the recording's clock at each wait while paused
};

struct Watched {
    ReplayFindings findings;
    double viewerSeconds = 0;
    std::vector<double> pictures;
    int picturesPaused = 0;
    std::vector<double> notes;
    std::vector<double> waitedAt;
};

std::string recordedGame() {
    static const std::string path = [] {
        const std::string folder = testFolder("watched");
        copyDataFiles(folder);
        writeTextFile(folder + "/play.txt", playScript);
        EXPECT_EQ(runSkyward("--headless --script play.txt --record game.rec", folder).status, 0);
        return folder + "/game.rec";
    }();
    return path;
}

// A machine too slow for its display: every reading of the clock finds it 5 ms later, so a
// frame takes longer than a refresh and the game never waits between two frames.
class Laggard : public Host {
  public:
    explicit Laggard(Host& inner) : inner_(inner) {}
    double monotonicSeconds() override {
        late_ += 0.005;
        return inner_.monotonicSeconds() + late_;
    }
    double timeOfDaySeconds() override { return inner_.timeOfDaySeconds() + late_; }
    void sleepUntil(double when) override { inner_.sleepUntil(when - late_); }
    void awaitInput(double until) override { inner_.awaitInput(until - late_); }
    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override {
        inner_.pumpEvents(screen, events);
    }
    void present(const ScreenView& screen) override { inner_.present(screen); }
    void playNote(double start, double pitchHz, double seconds) override {
        inner_.playNote(start - late_, pitchHz, seconds);
    }
    void silence() override { inner_.silence(); }

  private:
    Host& inner_;
    double late_ = 0;
};

std::string recordedLateGame() {
    static const std::string path = [] {
        const std::string file = testFolder("watched-late") + "/game.rec";
        Result<Script> script = parseScript(playScript);
        EXPECT_TRUE(script) << (script ? "" : script.error());
        HeadlessHost headless(script.value(), 36000);
        Laggard late(headless);
        Result<std::unique_ptr<Host>> recording =
            makeRecordingHost(late, file, thisProgramOrigin("test", SKYWARD_DATA_DIR));
        EXPECT_TRUE(recording) << (recording ? "" : recording.error());
        PlayHooks hooks;
        hooks.dataFolder = SKYWARD_DATA_DIR;
        EXPECT_EQ(playGame(*recording.value(), hooks), 0);
        return file;
    }();
    return path;
}

// The recorded game watched with the viewer's hand on the control at every pump.
Watched watch(const std::function<void(ReplayControl&)>& hand,
              const std::string& recording = recordedGame()) {
    ReplayControl control;
    auto viewer = std::make_unique<Viewer>();
    Viewer& seen = *viewer;
    viewer->control = &control;
    viewer->atPump = [&] { hand(control); };
    Result<std::unique_ptr<PlaybackHost>> host =
        PlaybackHost::open(FileHandle(std::fopen(recording.c_str(), "rb")), std::move(viewer),
                           ReplayPace::Recorded, "game.rec", &control);
    EXPECT_TRUE(host) << (host ? "" : host.error());
    const double start = seen.now;
    PlayHooks hooks;
    hooks.dataFolder = SKYWARD_DATA_DIR;
    host.value()->finishReplay(playGame(*host.value(), hooks));
    return {host.value()->findings(), seen.now - start, seen.pictures,
            seen.picturesPaused,      seen.notes,       seen.waitedAt};
}

TEST(PlaybackControl, AnUntouchedReplayTakesTheRecordedTime) {
    const Watched plain = watch([](ReplayControl&) {});
    EXPECT_EQ(plain.findings.ending, ReplayEnding::Whole) << plain.findings.message;
    EXPECT_NEAR(plain.viewerSeconds, plain.findings.clock, 0.05);
}

TEST(PlaybackControl, NotesSoundOnlyAtTheRecordedSpeed) {
    struct Case {
        const char* what;
        void (*set)(ReplayControl&);
        bool sounds;
    };
    const Case cases[] = {
        {"as recorded", [](ReplayControl&) {}, true},
        {"twice as fast", [](ReplayControl& control) { control.speed = 2; }, false},
        {"at half speed", [](ReplayControl& control) { control.speed = 0.5; }, false},
        {"paused", [](ReplayControl& control) { control.paused = true; }, false},
        {"on the way of a seek", [](ReplayControl& control) { control.seekTo = 1e9; }, false},
    };
    for (const Case& c : cases) {
        ReplayControl control;
        auto viewer = std::make_unique<Viewer>();
        Viewer& seen = *viewer;
        viewer->control = &control;
        Result<std::unique_ptr<PlaybackHost>> host =
            PlaybackHost::open(FileHandle(std::fopen(recordedGame().c_str(), "rb")),
                               std::move(viewer), ReplayPace::Recorded, "game.rec", &control);
        ASSERT_TRUE(host);
        c.set(control);
        host.value()->playNote(0.5, 800, 0.1);
        EXPECT_EQ(seen.notes.size(), c.sounds ? 1u : 0u) << c.what;
    }
}

TEST(PlaybackControl, FourTimesTheSpeedTakesAQuarterOfTheTime) {
    const Watched plain = watch([](ReplayControl&) {});
    const Watched fast = watch([](ReplayControl& control) { control.speed = 4; });
    EXPECT_EQ(fast.findings.ending, ReplayEnding::Whole) << fast.findings.message;
    EXPECT_NEAR(fast.viewerSeconds, plain.viewerSeconds / 4, 0.05);
    EXPECT_EQ(fast.pictures, plain.pictures);
}

TEST(PlaybackControl, ASeekShowsNothingOnTheWayAndThePictureOfItsEnd) {
    const Watched plain = watch([](ReplayControl&) {});
    bool asked = false;
    const Watched sought = watch([&](ReplayControl& control) {
        if (!asked)
            control.seekTo = 5.0;
        asked = true;
    });
    EXPECT_EQ(sought.findings.ending, ReplayEnding::Whole) << sought.findings.message;
    ASSERT_FALSE(sought.pictures.empty());
    EXPECT_GE(sought.pictures.front(), 5.0);
    EXPECT_LT(sought.pictures.front(), 5.1);
    // From the seek's end on, the time it took is the recorded time from there.
    EXPECT_NEAR(sought.viewerSeconds, plain.viewerSeconds - 5.0, 0.1);
}

TEST(PlaybackControl, APauseStopsTheReplayAndAStepShowsOnePicture) {
    const Watched plain = watch([](ReplayControl&) {});
    int pausedPumps = 0;
    double pausedAt = -1;
    const Watched paused = watch([&](ReplayControl& control) {
        if (control.position < 4.5 || pausedPumps >= 40)
            return;
        if (!control.paused) {
            control.paused = true;
            pausedAt = control.position;
            return;
        }
        if (++pausedPumps == 10)
            control.framesToStep = 1;
        if (pausedPumps == 40)
            control.paused = false;
    });
    EXPECT_EQ(paused.findings.ending, ReplayEnding::Whole) << paused.findings.message;
    EXPECT_EQ(paused.pictures, plain.pictures) << "the game shown is the recorded one";
    // Pictures while paused: the one the step showed.
    EXPECT_EQ(paused.picturesPaused, 1);
    // The replay waited, a quarter of a second at a time on the viewer's clock, where it was
    // paused and where the step left it, and nowhere else.
    ASSERT_GE(paused.waitedAt.size(), 10u);
    EXPECT_NEAR(paused.viewerSeconds - plain.viewerSeconds, 0.25 * double(paused.waitedAt.size()),
                0.05);
    std::vector<double> places = paused.waitedAt;
    places.erase(std::unique(places.begin(), places.end()), places.end());
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], pausedAt);
    EXPECT_GT(places[1], pausedAt);
    EXPECT_LT(places[1], pausedAt + 0.05) << "a step goes on one picture";
}

// Steps are for a paused replay: asked for while it plays, they wait for the pause and are
// shown then, one picture each.
TEST(PlaybackControl, StepsAskedForInPlayAreShownOnceItIsPaused) {
    bool asked = false;
    int pausedPumps = 0;
    const Watched stepped = watch([&](ReplayControl& control) {
        if (control.position >= 4.5 && !asked) {
            asked = true;
            control.framesToStep = 2;
        }
        if (control.position < 6 || pausedPumps >= 40)
            return;
        control.paused = true;
        if (++pausedPumps == 40)
            control.paused = false;
    });
    EXPECT_EQ(stepped.findings.ending, ReplayEnding::Whole) << stepped.findings.message;
    EXPECT_EQ(stepped.picturesPaused, 2) << "the two steps asked for in play";
}

// A game that ran behind its display never waited between frames: a step still shows one.
TEST(PlaybackControl, AStepShowsOnePictureOfAGameThatRanBehind) {
    int pausedPumps = 0;
    const Watched paused = watch(
        [&](ReplayControl& control) {
            if (control.position < 4.5 || pausedPumps >= 40)
                return;
            control.paused = true;
            ++pausedPumps;
            if (pausedPumps % 10 == 0)
                control.framesToStep = 1;
            if (pausedPumps == 40)
                control.paused = false;
        },
        recordedLateGame());
    EXPECT_EQ(paused.findings.ending, ReplayEnding::Whole) << paused.findings.message;
    EXPECT_EQ(paused.picturesPaused, 3) << "three steps, a picture each";
}

}  // namespace
