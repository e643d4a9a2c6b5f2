// rate_limits.h -- how often one client may ask for something, in memory only
//
// A client is known by a keyed hash of its address (the key made anew at each start), so no
// address is kept, not even in memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct RateLimit {
    double perMinute = 10;  // the pace a client may keep up
    double burst = 10;      // how many at once after a quiet time
};

struct Admission {
    bool allowed = true;
    // When refused: the whole seconds until one more is allowed, at least 1.
    int retryAfterSeconds = 0;
};

class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    // Keeps at most `clientLimit` clients; past that the idle ones are forgotten first.
    explicit RateLimiter(RateLimit limit, size_t clientLimit = 100000);

    // Takes one request of `client` (its address) at `now`.
    Admission admit(std::string_view client, Clock::time_point now = Clock::now());
    size_t clientsKept();

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };

    uint64_t keyOf(std::string_view client) const;
    void refill(Bucket& bucket, Clock::time_point now) const;
    void forgetIdle(Clock::time_point now);

    RateLimit limit_;
    size_t clientLimit_;
    std::string salt_;
    std::mutex mutex_;
    std::unordered_map<uint64_t, Bucket> buckets_;
};
