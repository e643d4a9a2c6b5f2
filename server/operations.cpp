// operations.cpp -- the health, readiness and metrics routes; never cached, never rate limited
#include "server/operations.h"

#include <nlohmann/json.hpp>

#include "server/api.h"

namespace {

using nlohmann::json;

void answer(HttpResponse& response, int status, const json& body) {
    response.status = status;
    response.setHeader("Cache-Control", "no-store");
    response.setContent(body.dump(), "application/json");
}

// Why the server should get no traffic now, or nothing when it may.
std::optional<std::pair<std::string, std::string>> unready(Operations& operations) {
    try {
        operations.storage.schemaVersion();
    } catch (const StorageError&) {
        operations.metrics.databaseError();
        return std::pair<std::string, std::string>{"database_unavailable",
                                                   "the database does not answer"};
    }
    const VerifyLoad load = operations.verifier.load();
    if (load.waiting >= load.queueLength)
        return std::pair<std::string, std::string>{"verifiers_busy",
                                                   "every verifier is busy and the queue full"};
    return std::nullopt;
}

}  // namespace

void addOperationsRoutes(HttpRoutes& routes, Operations& operations) {
    routes.add("GET", "/healthz", "/healthz", [](const HttpRequest&, HttpResponse& response) {
        answer(response, 200, {{"status", "up"}});
    });
    routes.add(
        "GET", "/readyz", "/readyz", [&operations](const HttpRequest&, HttpResponse& response) {
            if (const auto reason = unready(operations)) {
                response.setHeader("Retry-After", "5");
                return answer(response, 503, {{"error", reason->second}, {"code", reason->first}});
            }
            answer(response, 200, {{"status", "ready"}});
        });
    routes.add("GET", "/metrics", "/metrics",
               [&operations](const HttpRequest&, HttpResponse& response) {
                   response.setHeader("Cache-Control", "no-store");
                   response.setContent(operations.metrics.text(),
                                       "text/plain; version=0.0.4; charset=utf-8");
               });
}
