// board_bench.cpp -- the score board's figures: minutes of play verified per core-second beside
// the plain headless replay of the same recordings; board reads a second and their 99th
// percentile with 200 readers while 20 clients submit, on SQLite and on PostgreSQL; and the
// server's resident memory after 10,000 submissions
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/host_stack.h"
#include "app/play.h"
#include "app/program_origin.h"
#include "tests/server/server_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// CPU time summed over all threads of this process: two threads busy for one second add 2, and
// sleeping adds nothing. Work done in other processes is not in it. Only differences between two
// calls are used.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A game whose ship is steered every 0.3 s, which keeps it flying for a while.
std::string steeredGame(int variant) {
    std::string script = "wait 0.5\nkey a\nwait 0.5\nkey Enter\nwait 1\n";
    // 200 presses 0.3 s apart give 60 s of steering in the script.
    for (int at = 0; at < 200; ++at)
        script += "key Space\nwait 0.3\n";
    script += "key Escape\nwait 1\nkey Enter\nwait 0.5\n";
    char startTime[32];
    // The variant sets the start time in minutes after 09:00, so 75 gives 10:15. The hour stays
    // below 24 for variants up to 899; this benchmark uses 0 to 59.
    std::snprintf(startTime, sizeof startTime, "%02d:%02d:00.00", 9 + variant / 60, variant % 60);
    return recordGame("bench-steered-" + std::to_string(variant), script, startTime);
}

// Runs `work(index)` for every index below `count` on `threads` threads.
template <typename Work>
void inParallel(int count, int threads, Work&& work) {
    // The shared counter hands out each index once, whichever thread asks. With 3 items and 2
    // threads, 0, 1 and 2 are worked on, and the values 3 and 4 end the threads. `work` runs on
    // several threads at once, so callers let each index write only its own slot or an atomic.
    std::atomic<int> next = 0;
    std::vector<std::thread> pool;
    for (int thread = 0; thread < threads; ++thread)
        pool.emplace_back([&] {
            for (int at = next++; at < count; at = next++)
                work(at);
        });
    // Joining before the return keeps `next` and `work` alive for as long as the threads refer to
    // them.
    for (std::thread& thread : pool)
        thread.join();
}

// The length of play comes from the first and last clock of each verdict, in seconds: 90 s in all
// returns 1.5. This verifies every recording once, so it is called outside the timed stretches.
double playMinutes(const std::vector<std::string>& recordings) {
    double seconds = 0;
    for (const std::string& recording : recordings) {
        const ReplayVerdict verdict = verdictOf(recording);
        seconds += verdict.lastClock - verdict.firstClock;
    }
    return seconds / 60;
}

// skyward --headless --replay FILE, in this process, as the command runs it.
void plainReplay(const std::string& path) {
    // Goes through the command's own parsing and host stack, so the CPU time measured for a plain
    // replay includes that setup and the reading of the file.
    const Result<CommandLine> options = parseCommandLine({"--headless", "--replay", path});
    HostStack stack =
        buildHostStack(options.value(), thisProgramOrigin(SKYWARD_VERSION, dataFolder()));
    PlayHooks hooks;
    hooks.dataFolder = dataFolder();
    if (!stack.host || endOfRun(stack, playGame(*stack.host, hooks)) != 0)
        std::fprintf(stderr, "board_bench: the plain replay of %s failed\n", path.c_str());
}

void verificationThroughput() {
    constexpr int games = 60;
    // Sized in advance, so that the threads fill separate elements without a lock and no element
    // moves.
    std::vector<std::string> recordings(games);
    inParallel(games, int(std::thread::hardware_concurrency()),
               [&](int at) { recordings[size_t(at)] = steeredGame(at); });
    const std::string folder = scratchFolder("bench-verify");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the first replay opens them.
    for (int at = 0; at < games; ++at)
        std::ofstream(folder + "/" + std::to_string(at) + ".rec", std::ios::binary)
            << recordings[size_t(at)];
    const double minutes = playMinutes(recordings);
    // The data files from the current folder, as the command finds them.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it changes only now that the recording
    // threads have been joined, and it is put back after the rounds.
    fs::current_path(dataFolder());
    constexpr int rounds = 3;
    double plainCpu = 0;
    double verifiedCpu = 0;
    // Plain replays and verifications alternate, so a slow stretch of the machine is less likely
    // to fall on one kind alone.
    for (int round = 0; round < rounds; ++round) {
        double start = processCpuSeconds();
        for (int at = 0; at < games; ++at)
            plainReplay(folder + "/" + std::to_string(at) + ".rec");
        plainCpu += processCpuSeconds() - start;
        start = processCpuSeconds();
        for (const std::string& recording : recordings) {
            if (verdictOf(recording).fault != VerdictFault::None)
                std::fprintf(stderr, "board_bench: a recording did not verify\n");
        }
        verifiedCpu += processCpuSeconds() - start;
    }
    fs::current_path(before);
    // The same games are played in each round, so the play time counts `rounds` times: 3 rounds of
    // 60 minutes in 90 CPU seconds make 2 minutes per core-second.
    const double plain = rounds * minutes / plainCpu;
    const double verified = rounds * minutes / verifiedCpu;
    std::printf(
        "verification: %.1f minutes of play per core-second; plain headless replay: %.1f "
        "(%d games, %.1f minutes of play)\n",
        verified, plain, games, minutes);
    std::printf("verification / plain headless replay: %.2f (target 0.8)\n", verified / plain);
}

// The two lists run in step: `recordings[i]` is submitted with `sessions[i]`.
struct Submissions {
    std::vector<std::string> recordings;
    std::vector<std::string> sessions;
};

// `count` games, each with a session of its own made through `server` and lasting as long.
Submissions readySubmissions(const ServerProcess& server, const std::string& database, int count,
                             int firstVariant) {
    // `firstVariant` keeps the batches apart: the callers use 50000 to 50299, 60000 to 64999 and
    // 100000 to 109999.
    Submissions ready;
    ready.recordings.resize(size_t(count));
    inParallel(count, int(std::thread::hardware_concurrency()),
               [&](int at) { ready.recordings[size_t(at)] = shortGame(firstVariant + at); });
    const ReplayVerdict verdict = verdictOf(ready.recordings[0]);
    // Half a second more than the play time: 12 s of play gives 12.5, which the statement below
    // subtracts as 12,500 ms.
    const double wall = verdict.lastClock - verdict.firstClock + 0.5;
    ready.sessions.resize(size_t(count));
    inParallel(count, 16, [&](int at) {
        const std::string id = newSession(server);
        httplib::Client client = server.client();
        // The session is ended at once, so that the statement below has an end time to count back
        // from.
        client.Post(("/api/sessions/" + id + "/end").c_str());
        ready.sessions[size_t(at)] = id;
    });
    // Every short game has the same play time: one statement moves every start back.
    executeSql(database, "UPDATE sessions SET started_at = ended_at - " +
                             std::to_string(int64_t(wall * 1000)));
    // Pairs each session with the recording of the same index, so both lists must be complete by
    // now.
    setTickets(database, ready.sessions, ready.recordings);
    return ready;
}

// `rate` is in requests a second and counts failed ones too; `p99` is in milliseconds.
struct ReadFigures {
    double rate = 0;
    double p99 = 0;
    int failures = 0;
};

// 200 readers of the week's board for 10 s, each flat out (`perReaderRate` 0) or paced; a
// paced read's latency counts from when it was due, so a late start counts too.
ReadFigures readBoard(const ServerProcess& server, double perReaderRate) {
    constexpr int readers = 200;
    const auto span = std::chrono::seconds(10);
    std::atomic<bool> going = true;
    std::atomic<int> failures = 0;
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int at = 0; at < readers; ++at) {
        threads.emplace_back([&, at] {
            httplib::Client client = server.client();
            client.set_keep_alive(true);
            std::vector<double> mine;
            const auto interval = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(perReaderRate > 0 ? 1 / perReaderRate : 0));
            // Spread over the first interval, so that the readers do not ask all at once.
            auto due = start + interval * at / readers;
            while (going) {
                // When the due time has already passed, the sleep returns at once, so a reader
                // that fell behind asks again without a pause until it has caught up.
                if (perReaderRate > 0)
                    std::this_thread::sleep_until(due);
                const auto asked = perReaderRate > 0 ? due : Clock::now();
                const httplib::Result answer = client.Get("/api/board?period=week&limit=10");
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
                // Counts both a request without an answer and an answer other than 200; its
                // latency is kept either way.
                failures += !answer || answer->status != 200;
                // Advances from the due time, not from when the answer came, so a slow answer does
                // not lower the rate asked for. At 30 a second the step is about 33 ms; flat out
                // it is zero.
                due += interval;
            }
            // Each reader gathers its own latencies and takes the lock once, at its end, so the
            // readers do not wait for each other while measuring.
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    std::this_thread::sleep_for(span);
    going = false;
    for (std::thread& thread : threads)
        thread.join();
    // Taken after the joins: requests still under way when the 10 s ran out are counted, and so is
    // the time they needed.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    ReadFigures figures;
    figures.rate = double(latencies.size()) / seconds;
    // With 1,000 sorted latencies this is index 990, which leaves 9 above it. The index stays
    // below the size for any list that is not empty.
    figures.p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    figures.failures = failures;
    return figures;
}

void boardReads(const std::string& label, const std::string& database) {
    ServerProcess server({"--database", database, "--site", dataFolder(), "--sessions-per-minute",
                          "1000000", "--games-per-minute", "1000000", "--queue", "1000"});
    // A board to read: 300 games on it before the readers start.
    const Submissions first = readySubmissions(server, database, 300, 50000);
    inParallel(300, 20, [&](int at) {
        httplib::Client client = server.client();
        submit(client, first.sessions[size_t(at)], "Reader", first.recordings[size_t(at)]);
    });
    // Recorded and given sessions before the readers start, so that playing these games does not
    // compete with the reads being measured.
    const Submissions more = readySubmissions(server, database, 5000, 60000);

    // 20 clients submit all the while.
    constexpr int submitters = 20;
    std::atomic<bool> going = true;
    std::atomic<int> submitted = 0;
    std::atomic<int> nextSubmission = 0;
    std::vector<std::thread> threads;
    for (int at = 0; at < submitters; ++at) {
        threads.emplace_back([&] {
            httplib::Client client = server.client();
            client.set_keep_alive(true);
            // A submission is used once. A client stops when both readings are over or the 5,000
            // have run out, whichever comes first.
            for (int next = nextSubmission++; going && next < int(more.recordings.size());
                 next = nextSubmission++) {
                const httplib::Result answer = submit(client, more.sessions[size_t(next)], "Writer",
                                                      more.recordings[size_t(next)]);
                submitted += answer && answer->status == 201;
            }
        });
    }
    const ReadFigures flatOut = readBoard(server, 0);
    // Reads and resets the count in one step, so a game added at this moment falls into one phase
    // or the other and is not lost.
    const int submittedFlatOut = submitted.exchange(0);
    // 30 a second each: 6,000 a second in all, above the 5,000 asked for.
    const ReadFigures paced = readBoard(server, 30);
    going = false;
    for (std::thread& thread : threads)
        thread.join();
    std::printf(
        "board reads (%s), 200 readers flat out: %.0f requests a second, p99 %.2f ms, "
        "%d failed, while 20 clients submitted %d games\n",
        label.c_str(), flatOut.rate, flatOut.p99, flatOut.failures, submittedFlatOut);
    std::printf(
        "board reads (%s), 200 readers at 6000 a second: %.0f requests a second, p99 "
        "%.2f ms, %d failed, while 20 clients submitted %d games\n",
        label.c_str(), paced.rate, paced.p99, paced.failures, submitted.load());
    // In both closing ratios 1 or more meets the target, so this one divides the measurement by
    // the target and the next the target by the measurement: 10,000 reads give 2.00, and a p99 of
    // 5 ms gives 4.00.
    std::printf("board reads flat out (%s) / 5000 a second target: %.2f\n", label.c_str(),
                flatOut.rate / 5000);
    std::printf("20 ms target / p99 board read at 6000 a second (%s): %.2f\n", label.c_str(),
                20 / paced.p99);
}

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is 6 characters long; std::stol skips the blanks after it and stops before the
        // unit. If the file or the line is not there, the result is -1.
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    }
    return -1;
}

void memoryAfterSubmissions() {
    const std::string folder = scratchFolder("bench-memory");
    const std::string database = folder + "/board.sqlite";
    ServerProcess server({"--database", database, "--site", dataFolder(), "--sessions-per-minute",
                          "1000000", "--games-per-minute", "1000000", "--queue", "1000"});
    // Taken before the sessions are made, so the growth printed at the end includes what 10,000
    // sessions cost as well as the submissions.
    const long atStart = residentKilobytes(server.pid());
    constexpr int games = 10000;
    const Submissions ready = readySubmissions(server, database, games, 100000);
    std::atomic<int> added = 0;
    inParallel(games, 20, [&](int at) {
        httplib::Client client = server.client();
        const httplib::Result answer =
            submit(client, ready.sessions[size_t(at)], "M", ready.recordings[size_t(at)]);
        added += answer && answer->status == 201;
    });
    // All submitting threads have been joined, so every request has been answered or has failed,
    // and the server is still running to be measured.
    const long after = residentKilobytes(server.pid());
    std::printf("memory: %.1f MB resident at start, %.1f MB after %d submissions (%d added)\n",
                double(atStart) / 1024, double(after) / 1024, games, added.load());
}

}  // namespace

int main(int argc, char** argv) {
    for (int at = 1; at < argc; ++at) {
        // Flags meant for the benchmark library are accepted and have no effect here; any other
        // argument ends the program with status 2.
        if (std::string(argv[at]).starts_with("--benchmark_"))
            continue;
        std::fprintf(stderr, "usage: board_bench\n");
        return 2;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft limit on open files to the hard one, since hundreds of connections are open
    // at once. Child processes inherit limits, so this comes before any server is started.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // Line buffering shows each figure as soon as its line is complete, even through a pipe. It
    // has to be set before anything is written to stdout.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    verificationThroughput();
    boardReads("SQLite", scratchFolder("bench-sqlite") + "/board.sqlite");
    {
        // The block ends this object's life before the memory measurement begins.
        ScratchPostgres postgres;
        boardReads("PostgreSQL", postgres.newDatabase("bench"));
    }
    memoryAfterSubmissions();
    return 0;
}
