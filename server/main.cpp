// main.cpp -- skyward-server: the page and the score board on one port
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server/api.h"
#include "server/connections.h"
#include "server/options.h"
#include "server/reverify.h"
#include "server/sessions.h"
#include "server/static_site.h"
#include "server/storage.h"
#include "server/verify_pool.h"

namespace {

constexpr size_t largestBody = 2u << 20;
constexpr int listenBacklog = 1024;
constexpr auto pruneEvery = std::chrono::minutes(10);

std::string programFolder(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::absolute(argv0) : self).parent_path().string();
}

// Idle connections each hold a descriptor: take all that the system allows.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int fail(const std::string& message) {
    std::fprintf(stderr, "skyward-server: %s\n", message.c_str());
    return 1;
}

void addSite(httplib::Server& server, StaticSite& site) {
    const auto serve = [&site](const httplib::Request& request, httplib::Response& response) {
        if (request.path.starts_with("/api/") || request.path == "/api") {
            response.status = 404;
            response.set_content(errorJson("no such API"), "application/json");
            return;
        }
        site.serve(request, response);
    };
    server.Get(".*", serve);
}

std::string statusText(int status) {
    switch (status) {
        case 400:
            return "bad request";
        case 404:
            return "not found";
        case 413:
            return "the body is larger than 2 MB";
        case 414:
            return "the address is too long";
        default:
            return "HTTP status " + std::to_string(status);
    }
}

// Errors the routes did not word themselves (a body too large, a path that matches no route)
// and failures of the database.
void addErrorAnswers(httplib::Server& server) {
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            if (!response.body.empty() || response.content_length_ > 0)
                return httplib::Server::HandlerResponse::Unhandled;
            const std::string message = statusText(response.status);
            if (request.path.starts_with("/api"))
                response.set_content(errorJson(message), "application/json");
            else
                response.set_content(message + "\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
            std::string reason = "unknown";
            try {
                std::rethrow_exception(thrown);
            } catch (const std::exception& error) {
                reason = error.what();
            } catch (...) {
            }
            std::fprintf(stderr, "skyward-server: %s\n", reason.c_str());
            response.status = 503;
            response.set_header("Retry-After", "5");
            response.set_content(errorJson("the board cannot answer now: try again later"),
                                 "application/json");
        });
}

// Waits for SIGINT or SIGTERM (blocked in every thread) and stops the server.
std::thread stopOnSignal(httplib::Server& server, const std::atomic<bool>& stopped) {
    return std::thread([&server, &stopped] {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        const timespec pause{0, 200'000'000};
        while (!stopped) {
            if (sigtimedwait(&signals, nullptr, &pause) > 0) {
                server.stop();
                return;
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const Result<ServerOptions> parsed =
        parseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "skyward-server: %s\n%s", parsed.error().c_str(),
                     serverUsage().c_str());
        return 2;
    }
    ServerOptions options = parsed.value();
    if (options.help) {
        std::fputs(serverUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("skyward-server " SKYWARD_VERSION);
        return 0;
    }
    const std::string folder = programFolder(argv[0]);
    if (options.site.empty())
        options.site = defaultSiteFolder(folder);
    if (options.data.empty())
        options.data = defaultDataFolder(folder);
    if (!std::filesystem::exists(std::filesystem::path(options.data) / "title.gif"))
        return fail("no game data files in " + options.data + " (--data)");

    // Every thread made from here on has them blocked: the signal thread takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    std::unique_ptr<Storage> storage;
    try {
        storage = openStorage(options.database, options.databaseConnections);
        if (options.check) {
            const std::vector<std::string> problems = storage->integrityProblems();
            for (const std::string& problem : problems)
                std::printf("%s\n", problem.c_str());
            std::printf("%s\n", problems.empty() ? "clean" : "not clean");
            return problems.empty() ? 0 : 1;
        }
        if (options.reverify) {
            const ReverifyReport report = reverifyBoard(
                *storage, options.data, {options.maxPlayMinutes * 60, options.replayCpuSeconds});
            for (const std::string& problem : report.problems)
                std::printf("%s\n", problem.c_str());
            std::printf("%d entries replayed, %zu no longer as ranked\n", report.checked,
                        report.problems.size());
            return report.problems.empty() ? 0 : 1;
        }
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    std::unique_ptr<StaticSite> site;
    try {
        site = std::make_unique<StaticSite>(options.site);
    } catch (const std::exception& error) {
        return fail(std::string(error.what()) + " (--site)");
    }

    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = options.workers > 0 ? options.workers : cores;
    VerifyPoolSettings verifying{
        workers,
        size_t(options.queueLength > 0 ? options.queueLength : 4 * workers),
        options.data,
        {options.maxPlayMinutes * 60, options.replayCpuSeconds}};
    VerifyPool verifier(verifying);
    RateLimiter sessionLimiter(
        {options.sessionsPerMinute, std::max(1.0, options.sessionsPerMinute)});
    RateLimiter gameLimiter({options.gamesPerMinute, std::max(1.0, options.gamesPerMinute)});
    ApiSettings settings;
    if (const char* token = std::getenv("SKYWARD_ADMIN_TOKEN"); token && *token)
        settings.adminToken = token;
    settings.clientHeader = options.clientHeader;
    Board board{*storage, verifier, sessionLimiter, gameLimiter, settings};

    BoardHttpServer server({options.requestSeconds, options.idleSeconds, options.responseSeconds,
                            size_t(options.connectionLimit), 1000});
    server.set_payload_max_length(largestBody);
    server.set_tcp_nodelay(true);
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Content-Security-Policy", sitePolicy({})},
                                {"Referrer-Policy", "same-origin"}});
    addApiRoutes(server, board);
    addSite(server, *site);
    addErrorAnswers(server);
    if (options.accessLog) {
        server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::printf("%s %s %d\n", request.method.c_str(), request.path.c_str(),
                        response.status);
            std::fflush(stdout);
        });
    }

    int port = options.listenPort;
    if (port == 0)
        port = server.bind_to_any_port(options.listenHost);
    else if (!server.bind_to_port(options.listenHost, port))
        port = -1;
    if (port <= 0)
        return fail("cannot listen on " + options.listenHost + ":" +
                    std::to_string(options.listenPort));
    server.widenBacklog(listenBacklog);
    const bool ipv6 = options.listenHost.find(':') != std::string::npos;
    std::printf("skyward-server: listening on http://%s%s%s:%d/ (%s)\n", ipv6 ? "[" : "",
                options.listenHost.c_str(), ipv6 ? "]" : "", port,
                isPostgresUrl(options.database) ? "PostgreSQL" : options.database.c_str());
    std::fflush(stdout);

    std::atomic<bool> stopped = false;
    std::thread signalThread = stopOnSignal(server, stopped);
    std::mutex pruneMutex;
    std::condition_variable pruneWake;
    std::thread pruner([&] {
        std::unique_lock lock(pruneMutex);
        while (!pruneWake.wait_for(lock, pruneEvery, [&] { return stopped.load(); })) {
            try {
                storage->pruneSessions(sessionKeptMs);
            } catch (const StorageError& error) {
                std::fprintf(stderr, "skyward-server: %s\n", error.what());
            }
        }
    });

    const bool listened = server.listen_after_bind();
    {
        std::lock_guard lock(pruneMutex);
        stopped = true;
    }
    pruneWake.notify_all();
    pruner.join();
    signalThread.join();
    std::printf("skyward-server: stopped\n");
    return listened ? 0 : 1;
}
