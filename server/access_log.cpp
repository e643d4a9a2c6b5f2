// access_log.cpp -- lines made by the JSON library, so that no byte of a request reaches the log
// unescaped
#include "server/access_log.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "server/api.h"

namespace {

// Turns an exchange into one JSON line and appends it to a named file or to stdout. write takes
// the current time and the next request number, has accessLine format them, and flushes the line
// at once. One mutex covers the stream and the counter, so write and reopen may run on different
// threads.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string accessLine(const HttpExchange& exchange, int64_t timeMs, uint64_t requestId) {
    // The time is rounded to whole microseconds, then given in milliseconds: 0.0123456 s becomes
    // 12346, then 12.346.
    const nlohmann::json line = {{"time", isoTime(timeMs)},
                                 {"request", requestId},
                                 {"method", exchange.request.method},
                                 {"route", std::string(exchange.route)},
                                 {"status", exchange.status},
                                 {"bytes", exchange.bytes},
                                 {"ms", std::round(exchange.seconds * 1e6) / 1e3}};
    // Bytes that are not UTF-8 are replaced, never passed on.
    return line.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

AccessLog::AccessLog(std::string path) : path_(std::move(path)) {
    file_ = path_.empty() ? stdout : std::fopen(path_.c_str(), "a");
    if (!file_)
        throw std::runtime_error("cannot open the access log " + path_);
}

AccessLog::~AccessLog() {
    if (file_ && file_ != stdout)
        std::fclose(file_);
}

void AccessLog::write(const HttpExchange& exchange) {
    std::lock_guard lock(mutex_);
    // The number is taken under the lock, so lines stand in the log in the order of their numbers.
    const std::string line = accessLine(exchange, nowMs(), nextId_++) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

bool AccessLog::reopen() {
    if (path_.empty())
        return true;
    // Opening comes before the lock and the close, so a failure leaves file_ untouched and writers
    // wait only for the swap.
    FILE* fresh = std::fopen(path_.c_str(), "a");
    if (!fresh)
        return false;
    std::lock_guard lock(mutex_);
    std::fclose(file_);
    file_ = fresh;
    return true;
}
