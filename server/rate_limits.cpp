// rate_limits.cpp -- a token bucket per client
#include "server/rate_limits.h"

#include <algorithm>
#include <cmath>

#include "server/digest.h"

// Meters requests with token buckets: admit() turns the client into a salted 64-bit key, finds or
// makes its bucket, refills it for the time passed, then takes one token or tells how long to
// wait. A new key that meets a full map sends admit() through forgetIdle() first. The mutex guards
// the buckets, so refill() and forgetIdle() run with it held.
RateLimiter::RateLimiter(RateLimit limit, size_t clientLimit)
    : limit_(limit), clientLimit_(clientLimit), salt_(randomHex(16)) {}

uint64_t RateLimiter::keyOf(std::string_view client) const {
    const std::string digest = sha256Hex(salt_ + std::string(client));
    return std::stoull(digest.substr(0, 16), nullptr, 16);
}

void RateLimiter::refill(Bucket& bucket, Clock::time_point now) const {
    const double minutes = std::chrono::duration<double>(now - bucket.at).count() / 60;
    bucket.tokens =
        std::min(limit_.burst, bucket.tokens + std::max(0.0, minutes) * limit_.perMinute);
    bucket.at = now;
}

void RateLimiter::forgetIdle(Clock::time_point now) {
    for (auto bucket = buckets_.begin(); bucket != buckets_.end();) {
        refill(bucket->second, now);
        // A bucket that has refilled to the burst equals a fresh one, so dropping it changes
        // nothing for its client.
        bucket = bucket->second.tokens >= limit_.burst ? buckets_.erase(bucket) : std::next(bucket);
    }
    // Every client kept is busy: half of them are forgotten, and start afresh.
    if (buckets_.size() >= clientLimit_) {
        size_t drop = buckets_.size() / 2;
        for (auto bucket = buckets_.begin(); bucket != buckets_.end() && drop > 0; --drop)
            bucket = buckets_.erase(bucket);
    }
}

Admission RateLimiter::admit(std::string_view client, Clock::time_point now) {
    const uint64_t key = keyOf(client);
    std::lock_guard lock(mutex_);
    auto found = buckets_.find(key);
    if (found == buckets_.end()) {
        if (buckets_.size() >= clientLimit_)
            forgetIdle(now);
        found = buckets_.emplace(key, Bucket{limit_.burst, now}).first;
    }
    Bucket& bucket = found->second;
    refill(bucket, now);
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return {true, 0};
    }
    // With 0.25 tokens left at 10 a minute: (1 - 0.25) / 10 * 60 = 4.5 s, told as 5.
    const double wait = (1 - bucket.tokens) / limit_.perMinute * 60;
    return {false, std::max(1, int(std::ceil(wait)))};
}

size_t RateLimiter::clientsKept() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}
