// board_growth_bench.cpp -- the board's reads as it grows: one entry and the board's top with 8
// entries and with 100,000 while 20 clients submit, and a second client's reads beside 4,000
// idle connections of one client
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// `count` games put in the database as the server would, spread over rounds and progress as
// players spread, with their counts; ids from 1.
void fillBoard(const std::string& database, int count) {
    // One transaction for the whole fill, so SQLite commits once and not after each INSERT. The
    // tables must already be there, which is why callers start their server first.
    std::string sql = "BEGIN;";
    // The fixed seed gives every run the same sequence of draws.
    std::mt19937 random(7);
    for (int at = 1; at <= count; ++at) {
        const std::string id = std::to_string(at);
        // The id doubles as the recording's hash, which keeps the hashes distinct, and the
        // recording itself is a single zero byte. Rounds come out as 1 to 12, progress as 0 to 299
        // and play time as 10.25 to 509.25 seconds. Each submitted_at is one more than the last,
        // so no two entries share one.
        sql += "INSERT INTO recordings (sha256, size, bytes) VALUES ('" + id + "', 1, x'00');" +
               "INSERT INTO games (id, recording_sha256, name, round, progress, play_seconds, "
               "program_version, submitted_at) VALUES (" +
               id + ", '" + id + "', 'Filler', " + std::to_string(1 + random() % 12) + ", " +
               std::to_string(random() % 300) + ", " + std::to_string(10 + random() % 500) +
               ".25, 'skyward 1.0.0', " + std::to_string(1700000000000 + at) + ");";
    }
    executeSql(database, sql + "COMMIT;");
    // The board's counts, where its schema has them (an earlier build's has none).
    try {
        // The counts are taken over the whole games table and inserted as new rows, so this has to
        // follow the COMMIT above and expects both count tables to be empty.
        executeSql(database,
                   "INSERT INTO board_rounds SELECT round, COUNT(*) FROM games GROUP BY "
                   "round; INSERT INTO board_progress SELECT round, progress, COUNT(*) "
                   "FROM games GROUP BY round, progress;");
    } catch (const std::runtime_error&) {
    }
}

// What one run of reads comes to. Failed requests are in `rate` and `p99` too, so those two mean
// little unless `failures` is 0.
struct Figures {
    double rate = 0;
    double p99 = 0;  // ms
    int failures = 0;
};

// Sorts the caller's vector in place, so the order in which the requests were made is lost.
Figures summary(std::vector<double>& latencies, double seconds, int failures) {
    std::sort(latencies.begin(), latencies.end());
    Figures figures;
    figures.rate = double(latencies.size()) / seconds;
    // The index stays below the size: 200 latencies give index 198, the second slowest, and a
    // single one gives index 0. With none at all the p99 is 0.
    figures.p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
    figures.failures = failures;
    return figures;
}

// 16 readers flat out for 5 s, each asking for what `target` gives it.
template <typename Target>
Figures reads(const ServerProcess& server, Target&& target) {
    constexpr int readers = 16;
    std::atomic<bool> going = true;
    std::atomic<int> failures = 0;
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int at = 0; at < readers; ++at) {
        // `at` is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined before the function returns.
        threads.emplace_back([&, at] {
            httplib::Client client = server.client();
            client.set_keep_alive(true);
            // Seeded with the reader's number, so the readers ask for different sequences of
            // paths, and for the same ones in the next run.
            std::mt19937 random{uint32_t(at)};
            // Latencies gather in the thread's own vector and are merged once at the end, so the
            // readers don't wait for each other's lock while they are being timed.
            std::vector<double> mine;
            while (going) {
                const std::string path = target(random);
                // The clock starts after the path has been made, so only the request is timed.
                const auto asked = Clock::now();
                const httplib::Result answer = client.Get(path.c_str());
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
                // Adds 1 when no answer came or its status was not 200.
                failures += !answer || answer->status != 200;
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // Readers look at the flag between requests only, so a request under way is finished and
    // counted. The elapsed time is therefore taken after the joins and not assumed to be 5 s.
    going = false;
    for (std::thread& thread : threads)
        thread.join();
    return summary(latencies, std::chrono::duration<double>(Clock::now() - start).count(),
                   failures);
}

struct BoardFigures {
    Figures entry;
    Figures top;
    Figures around;
};

BoardFigures boardFigures(const ServerProcess& server, int entries) {
    // Asks for ids 1 to `entries`, the ones fillBoard gives out: with 8 entries a draw of 15
    // becomes 1 + 15 % 8 = 8. `entries` must be above 0.
    const auto anyEntry = [entries](std::mt19937& random) {
        return "/api/games/" + std::to_string(1 + random() % uint32_t(entries));
    };
    const auto aroundAny = [entries](std::mt19937& random) {
        return "/api/board?around=" + std::to_string(1 + random() % uint32_t(entries));
    };
    // A braced list is evaluated from left to right, so the three runs follow one another, in the
    // order of BoardFigures' fields, and never overlap.
    return {reads(server, anyEntry),
            reads(server, [](std::mt19937&) { return std::string("/api/board?limit=10"); }),
            reads(server, aroundAny)};
}

void print(const char* label, const Figures& figures) {
    std::printf("%s: %.0f requests a second, p99 %.3f ms, %d failed\n", label, figures.rate,
                figures.p99, figures.failures);
}

// Limits for the servers that face the submitters or the idle connections; the connection limit
// has to stay above the 4,000 that idleConnections holds open.
std::vector<std::string> extraArguments() {
    return {"--sessions-per-minute", "1000000", "--games-per-minute", "1000000", "--queue", "1000",
            "--connections",         "8000"};
}

// 20 clients submitting real games (each its own session) until told to stop: how many.
class Submitters {
  public:
    // Returns once the threads are submitting. They use `server` until they end, so stop() must be
    // called while it is alive, and before this object goes, since destroying a joinable
    // std::thread ends the program.
    Submitters(const ServerProcess& server, const std::string& database) {
        constexpr int count = 400;
        // Sized before the makers start: each writes only the slots it has claimed from `next`, so
        // no lock is needed and nothing is reallocated under them.
        recordings_.resize(count);
        std::atomic<int> next = 0;
        std::vector<std::thread> makers;
        for (unsigned thread = 0; thread < std::thread::hardware_concurrency(); ++thread)
            makers.emplace_back([&] {
                for (int at = next++; at < count; at = next++)
                    recordings_[size_t(at)] = shortGame(70000 + at);
            });
        for (std::thread& maker : makers)
            maker.join();
        const ReplayVerdict verdict = verdictOf(recordings_[0]);
        for (int at = 0; at < count; ++at) {
            const std::string id = newSession(server);
            // Ended here so that ended_at is set for the UPDATE below to count back from.
            server.client().Post(("/api/sessions/" + id + "/end").c_str());
            sessions_.push_back(id);
        }
        // The sessions were opened and ended within moments, so their start is moved back to span
        // a game: first recording's length plus half a second, in milliseconds. Clocks of 2 and 12
        // seconds give (10 + 0.5) * 1000 = 10500. There is no WHERE, so every session in the
        // database is changed.
        executeSql(
            database,
            "UPDATE sessions SET started_at = ended_at - " +
                std::to_string(int64_t((verdict.lastClock - verdict.firstClock + 0.5) * 1000)));
        setTickets(database, sessions_, recordings_);
        // Started last, when sessions and recordings are complete; from here on both are only
        // read.
        for (int at = 0; at < 20; ++at)
            threads_.emplace_back([this, &server] {
                httplib::Client client = server.client();
                client.set_keep_alive(true);
                // next_++ hands each game to one thread, so none is submitted twice. A thread ends
                // when told to stop or when the games run out; only answers of 201 are counted.
                for (int next = next_++; going_ && next < int(recordings_.size()); next = next_++)
                    added_ +=
                        submit(client, sessions_[size_t(next)], "Writer", recordings_[size_t(next)])
                            ->status == 201;
            });
    }
    // Joins before reading the count, so submissions still under way are in it.
    int stop() {
        going_ = false;
        for (std::thread& thread : threads_)
            thread.join();
        return added_;
    }

  private:
    std::vector<std::string> recordings_;
    std::vector<std::string> sessions_;
    std::atomic<bool> going_ = true;
    std::atomic<int> next_ = 0;
    std::atomic<int> added_ = 0;
    std::vector<std::thread> threads_;
};

// A second client's reads of the board from 127.0.0.2 for 5 s, a connection each: p99 in ms.
double secondClientP99(int port) {
    std::vector<double> latencies;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
        // Taken before the connection is opened, so each latency includes connecting.
        const auto asked = Clock::now();
        RawClient once(port, "127.0.0.2");
        // "Connection: close" has the server close after its answer, which is what ends
        // receiveUntilClosed.
        once.sendAll("GET /api/board?limit=10 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // One bad answer gives up the measurement; -1 cannot be mistaken for a latency.
        if (statusOf(once.receiveUntilClosed().bytes) != 200)
            return -1;
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    }
    return summary(latencies, 5, 0).p99;
}

void idleConnections() {
    const std::string folder = scratchFolder("bench-idle");
    std::vector<std::string> arguments = {"--database", folder + "/board.sqlite", "--site",
                                          dataFolder(), "--request-seconds",      "600"};
    const std::vector<std::string> extra = extraArguments();
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ServerProcess server(arguments);
    fillBoard(folder + "/board.sqlite", 1000);
    // Measured before any idle connection exists, as the baseline for the second measurement.
    const double alone = secondClientP99(server.port());
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int at = 0; at < 4000; ++at) {
        idle.push_back(std::make_unique<RawClient>(server.port()));
        // The blank line that ends the headers is never sent, so each request stays unfinished and
        // its connection waits. `idle` keeps them open until the function returns, past the second
        // measurement.
        idle.back()->sendAll("GET / HTTP/1.1\r\n");
    }
    const double beside = secondClientP99(server.port());
    std::printf(
        "a second client's reads: p99 %.3f ms alone, %.3f ms beside 4,000 idle "
        "connections of one client\n",
        alone, beside);
    std::printf("second client's p99 alone / beside 4,000 idle connections: %.2f (target 0.5)\n",
                alone / beside);
}

}  // namespace

// One entry at 100,000 entries on the server `program`, without writers, beside this build's.
void againstEarlierBuild(const std::string& program, const BoardFigures& small,
                         const BoardFigures& large) {
    const std::string folder = scratchFolder("bench-earlier");
    const std::string database = folder + "/board.sqlite";
    ServerProcess server({"--database", database, "--site", dataFolder()}, {}, program);
    fillBoard(database, 100000);
    const auto anyEntry = [](std::mt19937& random) {
        return "/api/games/" + std::to_string(1 + random() % 100000u);
    };
    const Figures entry = reads(server, anyEntry);
    print("the earlier build: one entry, 100,000 on the board", entry);
    // Compares the earlier build's full board with this build's nearly empty one; the next ratio
    // sets both at 100,000, where above 1 means this build is faster even with its writers.
    std::printf("entry reads at 100,000, the earlier build / this build at 8: %.2f\n",
                entry.rate / small.entry.rate);
    std::printf("entry reads at 100,000, this build (with 20 writers) / the earlier build: %.2f\n",
                large.entry.rate / entry.rate);
}

int main(int argc, char** argv) {
    // --earlier PROGRAM: an earlier build's skyward-server, measured the same way.
    std::string earlier;
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument.starts_with("--benchmark_"))
            continue;
        // Without a program after it, --earlier falls through to the usage message and exit status
        // 2.
        if (argument == "--earlier" && at + 1 < argc) {
            earlier = argv[++at];
            continue;
        }
        std::fprintf(stderr, "usage: board_growth_bench [--earlier SKYWARD-SERVER]\n");
        return 2;
    }
    // Raises the soft limit on open files to the hard one, which needs no privilege: the idle
    // connections alone take 4,000 descriptors here. It comes before any server is started because
    // child processes inherit the limit.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // Line buffering shows each result as it is printed, even into a pipe; it has to be set before
    // the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    BoardFigures small, large;
    {
        const std::string folder = scratchFolder("bench-small");
        std::vector<std::string> arguments = {"--database", folder + "/board.sqlite", "--site",
                                              dataFolder()};
        ServerProcess server(arguments);
        fillBoard(folder + "/board.sqlite", 8);
        small = boardFigures(server, 8);
    }
    {
        const std::string folder = scratchFolder("bench-large");
        const std::string database = folder + "/board.sqlite";
        std::vector<std::string> arguments = {"--database", database, "--site", dataFolder()};
        const std::vector<std::string> extra = extraArguments();
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ServerProcess server(arguments);
        fillBoard(database, 100000);
        // Comes after fillBoard, whose fixed ids from 1 would clash with games already submitted.
        Submitters submitters(server, database);
        large = boardFigures(server, 100000);
        std::printf("while 20 clients submitted %d games\n", submitters.stop());
    }
    print("one entry, 8 on the board", small.entry);
    print("one entry, 100,000 on the board", large.entry);
    print("the board's top 10, 8 on the board", small.top);
    print("the board's top 10, 100,000 on the board", large.top);
    print("the board around an entry, 8 on the board", small.around);
    print("the board around an entry, 100,000 on the board", large.around);
    std::printf("entry reads at 100,000 / at 8: %.2f (target 0.5)\n",
                large.entry.rate / small.entry.rate);
    // Latencies are divided the other way round from rates, so that higher is better in every
    // ratio: 1 ms at 8 and 2 ms at 100,000 give 0.50.
    std::printf("entry p99 at 8 / at 100,000: %.2f (target 0.5)\n",
                small.entry.p99 / large.entry.p99);
    std::printf("board reads at 100,000 / at 8: %.2f (target 0.5)\n",
                large.top.rate / small.top.rate);
    std::printf("around reads at 100,000 / at 8: %.2f (target 0.5)\n",
                large.around.rate / small.around.rate);
    idleConnections();
    if (!earlier.empty())
        againstEarlierBuild(earlier, small, large);
    return 0;
}
