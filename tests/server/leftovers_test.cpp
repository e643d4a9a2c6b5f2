// leftovers_test.cpp -- a server test killed midway, as a runner's timeout kills it, leaves no
// process and no folder behind: its servers die with it, its PostgreSQL server is stopped and
// its folder removed
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/server/server_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The test killed: one that has a PostgreSQL server and a skyward-server up for long.
constexpr const char* victimTest = "Databases/Crash.EveryAcknowledgedGameOutlivesAKill/Postgres";

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    unsigned long long start = 0;  // since boot, in clock ticks: tells a reused pid apart
};

std::optional<ProcessInfo> processInfo(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The name in parentheses may hold spaces and parentheses of its own.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    ProcessInfo info;
    info.pid = pid;
    fields >> info.state >> info.parent;
    std::string skipped;
    for (int field = 5; field < 22; ++field)
        fields >> skipped;
    fields >> info.start;
    return fields ? std::optional(info) : std::nullopt;
}

std::vector<ProcessInfo> allProcesses() {
    std::vector<ProcessInfo> all;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (const std::optional<ProcessInfo> info = processInfo(std::stoi(name)))
            all.push_back(*info);
    }
    return all;
}

// Neither gone nor a zombie, nor its pid taken by another.
bool running(const ProcessInfo& process) {
    const std::optional<ProcessInfo> now = processInfo(process.pid);
    return now && now->start == process.start && now->state != 'Z' && now->state != 'X';
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), {}};
}

std::string commandLineOf(pid_t pid) {
    std::string line = fileText("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

std::string programOf(pid_t pid) {
    std::error_code failed;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", failed).filename().string();
}

// `roots` and every process below them.
std::vector<ProcessInfo> withDescendants(const std::set<pid_t>& roots) {
    const std::vector<ProcessInfo> all = allProcesses();
    std::set<pid_t> found = roots;
    std::vector<ProcessInfo> tree;
    for (bool grew = true; grew;) {
        grew = false;
        for (const ProcessInfo& process : all) {
            if (found.count(process.parent) && !found.count(process.pid)) {
                found.insert(process.pid);
                grew = true;
            }
        }
    }
    for (const ProcessInfo& process : all) {
        if (found.count(process.pid))
            tree.push_back(process);
    }
    return tree;
}

// The postmaster of the one PostgreSQL folder in `temporary`, once it says it is ready.
std::optional<pid_t> readyPostmaster(const std::string& temporary) {
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
        std::istringstream lines(fileText((entry.path() / "data" / "postmaster.pid").string()));
        std::vector<std::string> fields;
        for (std::string line; std::getline(lines, line);)
            fields.push_back(line);
        if (fields.size() >= 8 && fields[7].starts_with("ready"))
            return std::stoi(fields[0]);
    }
    return std::nullopt;
}

// The inodes of the IPv4 TCP sockets that listen.
std::set<std::string> listeningSockets() {
    std::istringstream table(fileText("/proc/net/tcp"));
    std::set<std::string> inodes;
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, user, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> user >>
            timeout >> inode;
        if (state == "0A")
            inodes.insert(inode);
    }
    return inodes;
}

bool listens(pid_t pid, const std::set<std::string>& listening) {
    // The process may end while its descriptors are read: that is an answer too, not an error.
    std::error_code failed;
    fs::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", failed);
    for (; !failed && fd != fs::directory_iterator(); fd.increment(failed)) {
        const std::string target = fs::read_symlink(fd->path(), failed).string();
        if (target.starts_with("socket:[") && listening.count(target.substr(8, target.size() - 9)))
            return true;
    }
    return false;
}

bool aServerListens(const std::vector<ProcessInfo>& processes) {
    const std::set<std::string> listening = listeningSockets();
    for (const ProcessInfo& process : processes) {
        if (programOf(process.pid) == "skyward-server" && listens(process.pid, listening))
            return true;
    }
    return false;
}

// The test binary running `victimTest` in `folder`, its PostgreSQL folders in `temporary`.
pid_t startVictim(const std::string& folder, const std::string& temporary) {
    std::vector<std::string> arguments = {SKYWARD_CRASH_TEST_BINARY,
                                          std::string("--gtest_filter=") + victimTest};
    std::vector<std::string> settings = {"TMPDIR=" + temporary};
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string(*entry).starts_with("TMPDIR="))
            settings.push_back(*entry);
    }
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/output.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

std::string described(const std::vector<ProcessInfo>& processes) {
    std::string text;
    for (const ProcessInfo& process : processes)
        text += std::to_string(process.pid) + " " + commandLineOf(process.pid) + "\n";
    return text;
}

std::vector<ProcessInfo> stillRunning(const std::vector<ProcessInfo>& processes) {
    std::vector<ProcessInfo> left;
    for (const ProcessInfo& process : processes) {
        if (running(process))
            left.push_back(process);
    }
    return left;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(Leftovers, AServerTestKilledMidwayLeavesNoProcessAndNoFolder) {
    const std::string folder = scratchFolder("killed");
    char pattern[] = "/tmp/skyward-killed-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string temporary = pattern;
    // PostgreSQL runs as nobody, who must reach its folder in here.
    fs::permissions(temporary, fs::perms(0755));
    const pid_t victim = startVictim(folder, temporary);
    ASSERT_GT(victim, 0);

    // Up: its PostgreSQL server ready and a skyward-server of its listening. A loaded machine
    // may take long to get there, but the victim stays there for long too.
    std::vector<ProcessInfo> started;
    bool up = false, victimEnded = false;
    const Clock::time_point giveUp = Clock::now() + std::chrono::minutes(5);
    while (!up && !victimEnded && Clock::now() < giveUp) {
        victimEnded = waitpid(victim, nullptr, WNOHANG) == victim;
        // The postmaster left the victim's tree when pg_ctl started it in the background.
        const std::optional<pid_t> postmaster = readyPostmaster(temporary);
        std::set<pid_t> roots = {victim};
        if (postmaster)
            roots.insert(*postmaster);
        started = withDescendants(roots);
        up = postmaster && aServerListens(started);
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!victimEnded) {
        kill(victim, SIGKILL);
        waitpid(victim, nullptr, 0);
    }
    const Clock::time_point killedAt = Clock::now();
    ASSERT_TRUE(up) << "the victim never had both up; its output:\n"
                    << fileText(folder + "/output.txt");

    std::vector<ProcessInfo> left = stillRunning(started);
    std::vector<std::string> files = entriesOf(temporary);
    while ((!left.empty() || !files.empty()) && Clock::now() < killedAt + std::chrono::minutes(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = stillRunning(started);
        files = entriesOf(temporary);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - killedAt).count();
    EXPECT_TRUE(left.empty()) << "still running:\n" << described(left);
    EXPECT_TRUE(files.empty()) << "left in " << temporary << ": " << files.front();
    std::printf("%zu processes were up at the kill; %zu left and %zu files after %.2f s\n",
                started.size(), left.size(), files.size(), seconds);
    RecordProperty("ProcessesAtTheKill", int(started.size()));
    RecordProperty("ClearedAfterMs", int(seconds * 1000));

    // Whatever a failure left goes now, for the next run's sake.
    for (const ProcessInfo& process : left)
        kill(process.pid, SIGKILL);
    fs::remove_all(temporary);
    if (!HasFailure())
        fs::remove_all(folder);
}

TEST(Leftovers, PostgresFoldersGoInTmpdirWhenItsPathLeavesRoomForTheSocket) {
    const std::string longest = "/" + std::string(63, 'a');
    const std::string tooLong = longest + "a";
    struct Case {
        const char* temporary;
        std::string parent;
    };
    const Case cases[] = {
        {nullptr, "/tmp"},          {"", "/tmp"},
        {"relative/tmp", "/tmp"},   {"/var/tmp", "/var/tmp"},
        {longest.c_str(), longest}, {tooLong.c_str(), "/tmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(postgresParentFolder(c.temporary), c.parent)
            << (c.temporary ? c.temporary : "unset");
}

}  // namespace
