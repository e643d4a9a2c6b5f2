// end_signals_test.cpp -- SIGINT and SIGTERM end the binary as a window close does, in both hosts
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game_runs.h"
#include "tests/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Only a guard against a program that never ends; no test measures how long anything takes.
constexpr auto hangGuard = std::chrono::seconds(60);
constexpr auto pollPause = std::chrono::milliseconds(10);

struct Ended {
    bool exited = false;
    int status = -1;  // the exit status, or the signal that stopped the program
};

// Starts the binary in `folder` with SIGINT and SIGTERM at their default action whatever this
// test inherited, its output going to log.txt there.
pid_t startSkyward(const std::vector<std::string>& arguments, const std::string& folder,
                   const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> words = {SKYWARD_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "log.txt", O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const int failed =
        posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : child;
}

// Reads what a FIFO holds, without waiting.
void drain(int fifo) {
    char bytes[65536];
    while (fifo >= 0 && read(fifo, bytes, sizeof bytes) > 0) {
    }
}

// Waits for the program to end, reading what it writes to `fifo` (when not -1) meanwhile;
// kills it (and says so) if it outlives the guard.
Ended waitForEnd(pid_t child, int fifo = -1) {
    const auto giveUp = std::chrono::steady_clock::now() + hangGuard;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        drain(fifo);
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the program did not end";
            return {};
        }
        std::this_thread::sleep_for(pollPause);
    }
    if (WIFEXITED(status))
        return {true, WEXITSTATUS(status)};
    return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

// True once `ready` holds; false if the program ended first or the guard ran out.
template <typename Ready>
bool waitUntilReady(pid_t child, Ready&& ready) {
    const auto giveUp = std::chrono::steady_clock::now() + hangGuard;
    while (!ready()) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) != 0)
            return false;
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(pollPause);
    }
    return true;
}

// Whether the process has a handler for `signal` (the SigCgt mask of /proc/PID/status).
bool catches(pid_t child, int signal) {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        }
    }
    return false;
}

struct SignalCase {
    const char* name;
    bool headless;
    std::vector<int> signals;  // sent one right after the other
};

void PrintTo(const SignalCase& test, std::ostream* out) {
    *out << test.name;
}

const std::string traceHeader =
    "round,frame,clock,key,pendingKey,heading,shipX,shipY,speed,timeStep,energy,progress,"
    "timeScale,frameRate,secondsCounted\n";

class EndSignal : public testing::TestWithParam<SignalCase> {};

// The headless game sits on the first briefing, with hours of waiting still ahead in its
// script, writing a screenshot into a FIFO that nobody reads until the signals are sent (a
// headless wait takes no real time, so it would be done with its hours at once); the window's
// game sits on its title screen.
TEST_P(EndSignal, EndsTheProgramAsAWindowCloseDoes) {
    const SignalCase& test = GetParam();
    const std::string folder = freshDirectory(std::string("signal-") + test.name);
    copyDataFiles(folder);
    writeTextFile(folder + "/play.txt",
                  "wait 0.5\nkey a\nwait 0.5\ntext briefing.txt\n"
                  "screenshot held.ppm\nwait 86400\ntext late.txt\n");
    const std::string fifoPath = folder + "/held.ppm";
    ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
    const pid_t child =
        test.headless
            ? startSkyward({"--headless", "--script", "play.txt", "--trace", "trace.csv"}, folder)
            : startSkyward({"--mute"}, folder, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    ASSERT_GT(child, 0);
    const bool ready = waitUntilReady(child, [&] {
        return test.headless ? fs::exists(folder + "/briefing.txt")
                             : catches(child, SIGINT) && catches(child, SIGTERM);
    });
    if (!ready) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "never got ready: " << readTextFile(folder + "/log.txt");
    }
    for (const int signal : test.signals)
        kill(child, signal);
    // Read, the FIFO lets a screenshot that the signals did not stop finish.
    const int fifo = open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK);
    const Ended ended = waitForEnd(child, fifo);
    close(fifo);
    const std::string log = readTextFile(folder + "/log.txt");

    if (test.signals.size() == 1) {
        EXPECT_TRUE(ended.exited) << "stopped by signal " << ended.status << "\n" << log;
        EXPECT_EQ(ended.status, 0) << log;
    } else {
        // The second signal may find the program gone already, or stop it while it ends.
        const bool stoppedBySecond = !ended.exited && ended.status == test.signals.back();
        EXPECT_TRUE((ended.exited && ended.status == 0) || stoppedBySecond)
            << (ended.exited ? "exit status " : "signal ") << ended.status << "\n"
            << log;
    }
    if (test.headless) {
        EXPECT_FALSE(fs::exists(folder + "/late.txt"));
        if (ended.exited) {
            EXPECT_EQ(readTextFile(folder + "/trace.csv"), traceHeader);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndSignal,
    testing::Values(SignalCase{"headless_SIGTERM", true, {SIGTERM}},
                    SignalCase{"headless_SIGINT", true, {SIGINT}},
                    SignalCase{"headless_SIGINT_then_SIGTERM", true, {SIGINT, SIGTERM}},
                    SignalCase{"headless_SIGTERM_twice", true, {SIGTERM, SIGTERM}},
                    SignalCase{"window_SIGTERM", false, {SIGTERM}},
                    SignalCase{"window_SIGINT", false, {SIGINT}},
                    SignalCase{"window_SIGINT_then_SIGTERM", false, {SIGINT, SIGTERM}}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
