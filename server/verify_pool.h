// verify_pool.h -- the replays of submitted recordings, on a fixed set of worker threads with a
// queue of bounded length
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_verdict.h"

struct VerifyPoolSettings {
    int threads = 1;
    size_t queueLength = 16;  // recordings waiting for a thread, beyond those being replayed
    std::string dataFolder;
    ReplayLimits limits;
    // Told the seconds of every replay, on its worker.
    std::function<void(double seconds)> replayed;
};

struct VerifyLoad {
    size_t waiting = 0;
    size_t replaying = 0;
    size_t queueLength = 0;
    int threads = 0;
};

class VerifyPool {
  public:
    explicit VerifyPool(VerifyPoolSettings settings);
    // Replays what is queued, then stops the threads.
    ~VerifyPool();
    VerifyPool(const VerifyPool&) = delete;
    VerifyPool& operator=(const VerifyPool&) = delete;

    // The verdict on `recording` to come, or nothing when the queue is full.
    std::optional<std::future<ReplayVerdict>> submit(std::string recording);
    // A guess of the seconds until the queue has room: its length times the mean replay time,
    // spread over the threads; at least 1.
    int retryAfterSeconds();
    VerifyLoad load();

  private:
    struct Job {
        std::string recording;
        std::promise<ReplayVerdict> verdict;
    };

    void work();

    VerifyPoolSettings settings_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    size_t replaying_ = 0;
    double meanSeconds_ = 0;
    std::vector<std::thread> threads_;
};
