// access_log.h -- one JSON object a line for every request: no addresses, no session ids, every
// string escaped; reopened on SIGHUP so that the log can be rotated
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "server/http_server.h"

// {"time", "request", "method", "route", "status", "bytes", "ms"}: the route is its pattern
// ("/api/games/{id}"), "site" for the page's files, "" for a request refused unread.
std::string accessLine(const HttpExchange& exchange, int64_t timeMs, uint64_t requestId);

class AccessLog {
  public:
    // To `path`, or to stdout when it is empty. Throws std::runtime_error when it cannot open.
    explicit AccessLog(std::string path);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    void write(const HttpExchange& exchange);
    // The file again by its name (a rotated one is let go); false when it cannot be opened,
    // when the old one is kept.
    bool reopen();

  private:
    std::string path_;
    std::mutex mutex_;
    FILE* file_ = nullptr;
    uint64_t nextId_ = 1;
};
