// http_client.h -- one HTTP or HTTPS request over libcurl, bounded in time and in size
#pragma once

#include <cstddef>
#include <string>

#include "platform/result.h"

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::string body;            // sent as application/octet-stream when not empty
    double timeoutSeconds = 30;  // the whole exchange, connecting included
    size_t answerLimit = size_t(1) << 20;
};

struct HttpAnswer {
    long status = 0;
    std::string body;
    int retryAfterSeconds = 0;  // the Retry-After header in seconds, 0 without one
};

// The server's answer whatever its status, or why none came: a plain line naming the URL
// (refused, not found, timed out, too large, a bad certificate). Only http and https URLs are
// asked, with the system's certificate checks.
Result<HttpAnswer> fetchUrl(const HttpRequest& request);
