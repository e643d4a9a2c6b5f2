// verify_pool.cpp -- the workers replay at a lower priority than the threads that answer
// requests, so that reading the board stays quick while games are verified
#include "server/verify_pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int workerNiceness = 10;
// How much of the mean each new replay time makes up.
constexpr double meanWeight = 0.1;

void lowerThisThreadsPriority() {
    // Linux gives each thread its own nice value; failing to lower it is harmless.
    const auto thread = id_t(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, workerNiceness);
}

}  // namespace

VerifyPool::VerifyPool(VerifyPoolSettings settings) : settings_(std::move(settings)) {
    for (int at = 0; at < std::max(1, settings_.threads); ++at)
        threads_.emplace_back([this] { work(); });
}

VerifyPool::~VerifyPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::optional<std::future<ReplayVerdict>> VerifyPool::submit(std::string recording) {
    std::unique_lock lock(mutex_);
    if (jobs_.size() >= settings_.queueLength)
        return std::nullopt;
    jobs_.push_back(Job{std::move(recording), {}});
    std::future<ReplayVerdict> verdict = jobs_.back().verdict.get_future();
    lock.unlock();
    queued_.notify_one();
    return verdict;
}

int VerifyPool::retryAfterSeconds() {
    std::lock_guard lock(mutex_);
    const double seconds =
        double(jobs_.size() + threads_.size()) * meanSeconds_ / double(threads_.size());
    return std::max(1, int(std::ceil(seconds)));
}

VerifyLoad VerifyPool::load() {
    std::lock_guard lock(mutex_);
    return {jobs_.size(), replaying_, settings_.queueLength, int(threads_.size())};
}

void VerifyPool::work() {
    lowerThisThreadsPriority();
    for (;;) {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++replaying_;
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        std::optional<ReplayVerdict> verdict;
        std::exception_ptr failure;
        try {
            verdict = verifyRecording(reinterpret_cast<const uint8_t*>(job.recording.data()),
                                      job.recording.size(), settings_.dataFolder, settings_.limits);
        } catch (...) {
            failure = std::current_exception();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Counted before the submitter hears of it, so that its answer finds it counted.
        if (settings_.replayed)
            settings_.replayed(seconds);
        if (verdict)
            job.verdict.set_value(std::move(*verdict));
        else
            job.verdict.set_exception(failure);
        lock.lock();
        --replaying_;
        meanSeconds_ += meanWeight * (seconds - meanSeconds_);
    }
}
