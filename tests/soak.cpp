// soak.cpp -- many games in a row, with random keys and steering: in process on a headless
// host that plays, and through the binary with generated scripts; one session also sits on a
// briefing for hours first. Reports the figures and every failure; exit status 1 on any.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
// Freed memory stays resident for a while, so the process grows by up to the quarantine's size.
constexpr const char* quarantineNote = ", with freed memory held in AddressSanitizer's quarantine";
#else
#include <malloc.h>
constexpr const char* quarantineNote = "";
#endif

#include "game/game_flow.h"
#include "game/game_state.h"
#include "platform/pc_scan_codes.h"
#include "tests/autopilot.h"
#include "tests/game_runs.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr double playRate = 70.086;  // frames per second of the play screen
constexpr double secondsPerDay = 86400;
constexpr double secondsPerHour = 3600;
// Faults of a trace listed in full; the rest are counted.
constexpr size_t traceFaultsShown = 5;
// Every tenth game runs through the binary.
constexpr int binaryEvery = 10;
// Live heap that may stay behind a game (buffers of the soak's own printing and reports).
constexpr long heapSlack = 64 * 1024;

// splitmix64: the same numbers from the same seed on every machine.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) * 0x1p-53; }
    double between(double low, double high) { return low + (high - low) * unit(); }
    int below(int count) { return int(next() % uint64_t(count)); }
    bool chance(double p) { return unit() < p; }
};

// Keys that do nothing in play, but still use up a frame's key read.
const std::vector<std::string> idleKeys = {"a",         "q",    "Z",      "1",      "!",     "Tab",
                                           "Backspace", "Up",   "Down",   "Left",   "Right", "Home",
                                           "End",       "PgUp", "PgDn",   "Ins",    "Del",   "F1",
                                           "F5",        "F12",  "LShift", "RShift", "LCtrl"};

std::string randomIdleKey(Random& random) {
    return idleKeys[size_t(random.below(int(idleKeys.size())))];
}

// Any key at all, for the title and the fatal report.
std::string randomAnyKey(Random& random) {
    const int pick = random.below(10);
    return pick == 0 ? "Enter" : pick == 1 ? "Escape" : pick == 2 ? "Space" : randomIdleKey(random);
}

// Seconds since midnight; now and then in the last half minute before it, so that play runs
// through midnight.
double randomStartTime(Random& random) {
    return random.chance(0.2) ? random.between(secondsPerDay - 30, secondsPerDay - 0.01)
                              : random.between(0, secondsPerDay - 0.01);
}

// "HH:MM:SS.cc" for --start-time.
std::string timeOfDayText(double seconds) {
    const long hundredths = long(seconds * 100);
    char text[48];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%02ld", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}

enum class Player { Autopilot, NoisyAutopilot, RandomKeys, HeldSpace, EarlyEscape, Idle };

const char* playerName(Player player) {
    switch (player) {
        case Player::Autopilot:
            return "autopilot";
        case Player::NoisyAutopilot:
            return "noisy autopilot";
        case Player::RandomKeys:
            return "random keys";
        case Player::HeldSpace:
            return "held Space";
        case Player::EarlyEscape:
            return "early Escape";
        case Player::Idle:
            return "idle";
    }
    return "?";
}

struct GamePlan {
    Player player = Player::Idle;
    double startTime = 0;
    double playLimit = 0;     // seconds of play after which the player presses Escape
    double briefingWait = 0;  // on the first briefing; later ones take a random moment
    double meanKeyGap = 0.2;  // between random keys
};

GamePlan randomPlan(Random& random) {
    GamePlan plan;
    const int pick = random.below(20);
    plan.player = pick < 5    ? Player::Autopilot
                  : pick < 9  ? Player::NoisyAutopilot
                  : pick < 14 ? Player::RandomKeys
                  : pick < 17 ? Player::HeldSpace
                  : pick < 19 ? Player::EarlyEscape
                              : Player::Idle;
    const bool steers = plan.player == Player::Autopilot || plan.player == Player::NoisyAutopilot;
    plan.playLimit = steers ? random.between(120, 1200) : random.between(30, 300);
    if (plan.player == Player::EarlyEscape)
        plan.playLimit = random.between(0.05, 20);
    plan.startTime = randomStartTime(random);
    plan.briefingWait = random.between(0, 3);
    plan.meanKeyGap = random.between(0.03, 0.6);
    return plan;
}

struct GameReport {
    std::string how;  // in process or through the binary, the player, the start time
    double virtualSeconds = 0;
    double playSeconds = 0;
    int rounds = 0;
    std::string ending;
    std::vector<std::string> faults;
};

// A headless host that plays the game in process: a key on the title, Enter on the briefings
// and the game-over screen (after other keys now and then), and the plan's player in play.
// It checks every frame as it goes and ends a game that never reaches its end.
class SoakHost : public HeadlessHost {
  public:
    SoakHost(const GamePlan& plan, uint64_t seed)
        : HeadlessHost(idleScript(stuckAfter(plan) + 1), plan.startTime),
          plan_(plan),
          random_{seed} {}

    // Its keys come at pumps, not as script steps a wait could jump to: a wait for input is a
    // refresh's sleep, then the pump that may press one.
    void awaitInput(double until) override {
        constexpr double pollSeconds = 1 / 70.086;
        sleepUntil(std::min(until, monotonicSeconds() + pollSeconds));
    }

    void pumpEvents(const ScreenView& screen, std::vector<HostEvent>& events) override {
        HeadlessHost::pumpEvents(screen, events);
        const double now = monotonicSeconds();
        if (now > stuckAfter(plan_)) {
            if (!stuckReported_)
                faults.push_back("no game over after " + std::to_string(now) + " s");
            stuckReported_ = true;
            events.push_back({HostEventType::Quit});
            return;
        }
        const GameState& state = game->state;
        const bool playScreen = game->pc.vga.mode == Mode320x200x256;
        if (state.roundNumber == 0) {
            if (playScreen)
                onTitle(now, events);
        } else if (playScreen) {
            inPlay(now, events);
        } else if (state.roundNumber > playedRound_) {
            onBriefing(now, events);
        } else {
            onGameOver(now, events);
        }
    }

    Game* game = nullptr;
    std::vector<std::string> faults;
    long playFrames = 0;

  private:
    static constexpr double spareSeconds = 3600;
    static constexpr int32_t tickGapFrames = 35;

    // A game still going then never ends; the script lasts past it, so this host ends it.
    static double stuckAfter(const GamePlan& plan) {
        return plan.briefingWait + plan.playLimit * 2 + spareSeconds;
    }

    void press(const std::string& name, std::vector<HostEvent>& events) {
        ScriptKey key;
        scriptKey(name, key);
        if (key.shifted)
            events.push_back({HostEventType::KeyDown, scanLeftShift});
        events.push_back({HostEventType::KeyDown, key.scanCode, key.extended});
        events.push_back({HostEventType::KeyUp, key.scanCode, key.extended});
        if (key.shifted)
            events.push_back({HostEventType::KeyUp, scanLeftShift});
    }

    // True once per random gap of about the plan's mean.
    bool randomKeyDue(double now) {
        if (now < nextRandomKey_)
            return false;
        nextRandomKey_ = now - plan_.meanKeyGap * std::log(1 - random_.unit());
        return true;
    }

    void onTitle(double now, std::vector<HostEvent>& events) {
        if (now < nextScreenKey_)
            return;
        press(randomAnyKey(random_), events);
        nextScreenKey_ = now + random_.between(0.5, 3);
    }

    void onBriefing(double now, std::vector<HostEvent>& events) {
        if (briefedRound_ != game->state.roundNumber) {
            briefedRound_ = game->state.roundNumber;
            const double wait = briefedRound_ == 1 ? plan_.briefingWait : random_.between(0, 1);
            nextScreenKey_ = now + wait;
        }
        if (now >= nextScreenKey_) {
            press("Enter", events);
            nextScreenKey_ = now + 1;
        } else if (randomKeyDue(now) && random_.chance(0.1)) {
            press(random_.chance(0.3) ? "Escape" : randomIdleKey(random_), events);
        }
    }

    void onGameOver(double now, std::vector<HostEvent>& events) {
        if (!gameOverSeen_) {
            gameOverSeen_ = true;
            nextScreenKey_ = now + random_.between(0, 2);
        }
        if (now >= nextScreenKey_) {
            press("Enter", events);
            nextScreenKey_ = now + 1;
        } else if (randomKeyDue(now) && random_.chance(0.2)) {
            press(random_.chance(0.5) ? "Escape" : randomIdleKey(random_), events);
        }
    }

    void inPlay(double now, std::vector<HostEvent>& events) {
        const GameState& state = game->state;
        if (state.roundNumber != playedRound_) {
            playedRound_ = state.roundNumber;
            lastFrame_ = 0;
        }
        if (state.frameCount == lastFrame_)
            return;
        playFrames += state.frameCount - lastFrame_;
        checkFrame(state);
        lastFrame_ = state.frameCount;
        if (double(playFrames) / playRate > plan_.playLimit) {
            // Again a second later, should the first have found the type-ahead queue full.
            if (now >= nextEscape_)
                press("Escape", events);
            nextEscape_ = std::max(nextEscape_, now + 1);
            return;
        }
        steer(now, events);
    }

    void steer(double now, std::vector<HostEvent>& events) {
        switch (plan_.player) {
            case Player::NoisyAutopilot:
                if (randomKeyDue(now))
                    press(randomIdleKey(random_), events);
                [[fallthrough]];
            case Player::Autopilot:
                if (autopilotWantsSpace(*game))
                    press("Space", events);
                break;
            case Player::RandomKeys:
            case Player::EarlyEscape:
                if (randomKeyDue(now))
                    press(random_.chance(0.7) ? "Space" : randomIdleKey(random_), events);
                break;
            case Player::HeldSpace:
                holdSpace(now, events);
                break;
            case Player::Idle:
                break;
        }
    }

    // Space held down and let go by turns, with the keyboard's repeats while it is held.
    void holdSpace(double now, std::vector<HostEvent>& events) {
        constexpr uint8_t spaceScan = 0x39;
        constexpr double repeatDelay = 0.5, repeatInterval = 0.1;
        if (now >= holdChange_) {
            holding_ = !holding_;
            holdChange_ = now + random_.between(0.1, 2);
            nextRepeat_ = now + repeatDelay;
            events.push_back({holding_ ? HostEventType::KeyDown : HostEventType::KeyUp, spaceScan});
        } else if (holding_ && now >= nextRepeat_) {
            events.push_back({HostEventType::KeyDown, spaceScan, false, true});
            nextRepeat_ += repeatInterval;
        }
    }

    // Each kind of fault once, with the frame it first showed in.
    void fault(const GameState& state, const std::string& kind, const std::string& detail) {
        if (!faultKinds_.insert(kind).second)
            return;
        faults.push_back("round " + std::to_string(state.roundNumber) + " frame " +
                         std::to_string(state.frameCount) + ": " + kind + " " + detail);
    }

    void checkFrame(const GameState& state) {
        if (state.frameRate <= 0)
            fault(state, "frame rate", std::to_string(state.frameRate));
        if (!(state.timeStep > 0))
            fault(state, "time step", std::to_string(state.timeStep));
        if (state.heading < 30 || state.heading > 150 || state.heading % 15 != 0)
            fault(state, "heading", std::to_string(state.heading));
        if (lastFrame_ > 0 && state.shipY > lastShipY_)
            fault(state, "the ship moved back", "from " + std::to_string(lastShipY_));
        lastShipY_ = state.shipY;
        // A steering tick comes every three clock steps, about 12 frames.
        if (lastFrame_ == 0 || state.steerMark != lastSteerMark_) {
            lastSteerMark_ = state.steerMark;
            lastTickFrame_ = state.frameCount;
        } else if (state.frameCount - lastTickFrame_ > tickGapFrames) {
            fault(state, "no steering tick", "since frame " + std::to_string(lastTickFrame_));
        }
    }

    GamePlan plan_;
    std::set<std::string> faultKinds_;
    Random random_;
    int playedRound_ = 0;
    int briefedRound_ = 0;
    int32_t lastFrame_ = 0;
    float lastShipY_ = 0;
    double lastSteerMark_ = 0;
    int32_t lastTickFrame_ = 0;
    double nextEscape_ = 0;
    bool gameOverSeen_ = false;
    bool stuckReported_ = false;
    double nextScreenKey_ = 0;
    double nextRandomKey_ = 0;
    bool holding_ = false;
    double holdChange_ = 0;
    double nextRepeat_ = 0;
};

std::string endingOf(const GameState& state) {
    if (state.energy <= 0)
        return "energy used up";
    if (state.key == "\x1b")
        return "Escape";
    return "no end";
}

GameReport playInProcess(const GamePlan& plan, uint64_t seed) {
    GameReport report;
    report.how = std::string("in process, ") + playerName(plan.player) + ", from " +
                 timeOfDayText(plan.startTime);
    SoakHost host(plan, seed);
    Machine pc(host);
    Game game(pc);
    host.game = &game;
    bool gameOverLeft = false;
    const int status = programEndStatus(pc, [&] {
        runGame(game);
        gameOverLeft = true;
        endProgram(pc);
    });
    if (status != 0)
        report.faults.push_back("exit status " + std::to_string(status));
    if (!gameOverLeft)
        report.faults.push_back("the game-over screen was never left by Enter");
    report.faults.insert(report.faults.end(), host.faults.begin(), host.faults.end());
    report.virtualSeconds = host.monotonicSeconds();
    report.playSeconds = double(host.playFrames) / playRate;
    report.rounds = game.state.roundNumber;
    report.ending = endingOf(game.state);
    return report;
}

// A script of random keys for the binary: the title, the briefing, then play with Space,
// idle keys, held Space and now and then an Enter (for the briefings of the rounds won) or an
// Escape, and at last a way to the game-over screen and out of it from wherever play stands.
std::string randomScript(Random& random, double playSeconds) {
    std::ostringstream script;
    script << "wait " << random.between(0.1, 1.5) << "\nkey " << randomAnyKey(random) << "\n";
    script << "wait " << random.between(0.1, 1) << "\nkey Enter\n";
    for (double played = 0; played < playSeconds;) {
        const double gap = random.between(0.02, 0.5);
        script << "wait " << gap << "\n";
        played += gap;
        const int pick = random.below(100);
        if (pick < 70) {
            script << "key Space\n";
        } else if (pick < 80) {
            const double hold = random.between(0.1, 1.5);
            script << "down Space\nwait " << hold << "\nup Space\n";
            played += hold;
        } else if (pick < 96) {
            script << "key " << randomIdleKey(random) << "\n";
        } else if (pick < 99) {
            script << "key Enter\n";
        } else {
            script << "key Escape\n";
        }
    }
    script << "key Enter\nwait 0.3\nkey Escape\nwait 0.5\nkey Enter\nwait 0.5\nkey Enter\n";
    return script.str();
}

// Runs one scripted session of the binary from the folder of the data files; its script and
// trace live in `scratch`. Its virtual time is counted as its play, which the trace shows.
GameReport runBinary(const std::string& how, const std::string& script, double startTime,
                     const fs::path& scratch) {
    GameReport report;
    report.how = how + ", from " + timeOfDayText(startTime);
    const fs::path scriptPath = scratch / "play.txt", tracePath = scratch / "trace.csv";
    writeTextFile(scriptPath.string(), script);
    const RunResult run =
        runSkyward("--headless --script '" + scriptPath.string() + "' --trace '" +
                       tracePath.string() + "' --start-time " + timeOfDayText(startTime),
                   SKYWARD_DATA_DIR);
    const std::vector<TraceRow> trace = readTrace(tracePath.string());
    if (run.status != 0)
        report.faults.push_back("exit status " + std::to_string(run.status));
    if (!run.output.empty())
        report.faults.push_back("output: " + run.output);
    if (trace.empty() || !endsTheGame(trace.back()))
        report.faults.push_back("the trace does not end the game");
    const std::vector<std::string> traceFaultList = traceFaults(trace);
    for (size_t at = 0; at < traceFaultList.size() && at < traceFaultsShown; ++at)
        report.faults.push_back(traceFaultList[at]);
    if (traceFaultList.size() > traceFaultsShown) {
        report.faults.push_back("and " + std::to_string(traceFaultList.size() - traceFaultsShown) +
                                " more faults in the trace");
    }
    report.playSeconds = double(trace.size()) / playRate;
    report.virtualSeconds = report.playSeconds;
    report.rounds = trace.empty() ? 0 : trace.back().round;
    report.ending = trace.empty()              ? "no play"
                    : trace.back().energy <= 0 ? "energy used up"
                                               : "Escape";
    return report;
}

GameReport playThroughBinary(Random& random, const fs::path& scratch) {
    const double startTime = randomStartTime(random);
    const std::string script = randomScript(random, random.between(10, 240));
    return runBinary("through the binary, random keys", script, startTime, scratch);
}

// One session on the first briefing for `hours`, then a few minutes of play; the briefing
// must read the same at the end of the wait as at its start.
GameReport sitOnTheBriefing(Random& random, double hours, const fs::path& scratch) {
    const double startTime = randomStartTime(random);
    const std::string before = (scratch / "briefing-before.txt").string();
    const std::string after = (scratch / "briefing-after.txt").string();
    fs::remove(after);
    std::ostringstream script;
    script << "wait 0.5\nkey a\nwait 0.5\ntext " << before << "\nwait " << hours * secondsPerHour
           << "\ntext " << after << "\n"
           << randomScript(random, random.between(60, 300));
    std::ostringstream how;
    how << "through the binary, " << hours << " hours on the briefing";
    GameReport report = runBinary(how.str(), script.str(), startTime, scratch);
    const std::string briefing = readTextFile(before);
    if (briefing.find("Press <Enter>") == std::string::npos || readTextFile(after) != briefing) {
        report.faults.push_back("the briefing did not stay on the screen");
    } else {
        report.virtualSeconds += hours * secondsPerHour;
    }
    return report;
}

long liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return long(__sanitizer_get_current_allocated_bytes());
#else
    return long(mallinfo2().uordblks);
#endif
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when there is none.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

struct Options {
    uint64_t seed = 0;
    bool seeded = false;
    int games = 200;
    double briefingHours = 12;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int at = 1; at + 1 < argc; at += 2) {
        const std::string name = argv[at], value = argv[at + 1];
        if (name == "--seed") {
            options.seed = std::stoull(value);
            options.seeded = true;
        } else if (name == "--games") {
            options.games = std::stoi(value);
        } else if (name == "--briefing-hours") {
            options.briefingHours = std::stod(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

struct Totals {
    int games = 0;
    double virtualSeconds = 0;
    double playSeconds = 0;
    double longestGame = 0;
    std::string longestHow;
    int highestRound = 0;
    std::vector<std::string> failures;
    long heapBaseline = -1;
    long heapGrowth = 0;
    long rssAfterFirstKb = 0;
};

void count(Totals& totals, const std::string& name, const GameReport& report) {
    ++totals.games;
    totals.virtualSeconds += report.virtualSeconds;
    totals.playSeconds += report.playSeconds;
    if (report.playSeconds > totals.longestGame) {
        totals.longestGame = report.playSeconds;
        totals.longestHow = name;
    }
    totals.highestRound = std::max(totals.highestRound, report.rounds);
    std::printf("%s (%s): round %d, %.1f s of play, %s%s\n", name.c_str(), report.how.c_str(),
                report.rounds, report.playSeconds, report.ending.c_str(),
                report.faults.empty() ? "" : ", FAILED");
    for (const std::string& fault : report.faults) {
        std::printf("    %s\n", fault.c_str());
        totals.failures.push_back(name + ": " + fault);
    }
    std::fflush(stdout);
}

// The live heap after an in-process game must come back to where the first one left it.
void weighHeap(Totals& totals, const std::string& name) {
    const long heap = liveHeapBytes();
    if (totals.heapBaseline < 0) {
        totals.heapBaseline = heap;
        totals.rssAfterFirstKb = statusKb("VmRSS");
        return;
    }
    totals.heapGrowth = std::max(totals.heapGrowth, heap - totals.heapBaseline);
    if (heap - totals.heapBaseline > heapSlack) {
        totals.failures.push_back(name + ": live heap " + std::to_string(heap) +
                                  " bytes, the first game left " +
                                  std::to_string(totals.heapBaseline));
    }
}

void printSummary(const Totals& totals, const Options& options) {
    std::printf("\nsoak: seed %llu\n", static_cast<unsigned long long>(options.seed));
    std::printf("  games played      %d, each to its game-over screen unless failed below\n",
                totals.games);
    std::printf("  virtual time      %.2f hours in all, %.2f hours of play\n",
                totals.virtualSeconds / secondsPerHour, totals.playSeconds / secondsPerHour);
    std::printf("  longest game      %.1f s of play (%s)\n", totals.longestGame,
                totals.longestHow.c_str());
    std::printf("  highest round     %d\n", totals.highestRound);
    std::printf("  peak memory       %ld kB (VmHWM)%s\n", statusKb("VmHWM"), quarantineNote);
    if (totals.heapBaseline >= 0) {
        std::printf(
            "  memory per game   live heap at most %ld bytes above the first game's; "
            "VmRSS %ld kB after it, %ld kB at the end\n",
            totals.heapGrowth, totals.rssAfterFirstKb, statusKb("VmRSS"));
    }
    std::printf("  failures          %zu\n", totals.failures.size());
    for (const std::string& failure : totals.failures)
        std::printf("    %s\n", failure.c_str());
    std::printf("  again with        scripts/soak --seed %llu --games %d --briefing-hours %g\n",
                static_cast<unsigned long long>(options.seed), options.games,
                options.briefingHours);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: skyward_soak [--seed S] [--games N] [--briefing-hours H]\n");
        return 2;
    }
    if (!options.seeded)
        options.seed = std::random_device{}() | uint64_t(std::random_device{}()) << 32;
    std::printf("soak: seed %llu, %d games\n", static_cast<unsigned long long>(options.seed),
                options.games);
    std::fflush(stdout);
    const fs::path scratch = fs::absolute(freshDirectory("soak"));
    fs::current_path(SKYWARD_DATA_DIR);
    Totals totals;
    Random master{options.seed};
    for (int index = 1; index <= options.games; ++index) {
        Random random{master.next()};
        const std::string name = "game " + std::to_string(index);
        if (index % binaryEvery == 0) {
            count(totals, name, playThroughBinary(random, scratch));
            continue;
        }
        const GamePlan plan = randomPlan(random);
        count(totals, name, playInProcess(plan, random.next()));
        weighHeap(totals, name);
    }
    if (options.briefingHours > 0) {
        Random random{master.next()};
        count(totals, "briefing session", sitOnTheBriefing(random, options.briefingHours, scratch));
    }
    printSummary(totals, options);
    return totals.failures.empty() ? 0 : 1;
}
