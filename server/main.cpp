// main.cpp -- skyward-server: the page and the score board on one port
#include <signal.h>
#include <sys/resource.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server/access_log.h"
#include "server/api.h"
#include "server/digest.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/operations.h"
#include "server/options.h"
#include "server/reverify.h"
#include "server/sessions.h"
#include "server/sqlite_storage.h"
#include "server/static_site.h"
#include "server/storage.h"
#include "server/verify_pool.h"

namespace {

// Builds the server from its options, runs it until a signal and shuts it down in order. Options,
// data folder and database come first, and the one-off modes (backup, check, reverify) return
// before a port is bound. Then the verifier, limiters, log, routes and callbacks are made as
// locals of main, before the HttpServer that uses them, so they are destroyed after it. The main
// thread serves the sockets, one thread takes signals and another prunes sessions. A signal leads
// to server.stop(), run() returns, and the `stopped` flag ends the helpers before they are joined.
constexpr auto pruneEvery = std::chrono::minutes(10);
constexpr size_t ticketSecretBytes = 32;

// SKYWARD_TICKET_SECRET, else the one the database keeps, made by the first server to ask.
std::string chosenTicketSecret(Storage& storage) {
    // A variable that is set but empty counts as unset.
    if (const char* secret = std::getenv("SKYWARD_TICKET_SECRET"); secret && *secret)
        return secret;
    return storage.keptSecret("ticket", randomHex(ticketSecretBytes));
}

// Where the link cannot be read, argv0 is taken relative to the current directory, which gives the
// right folder only if the program was started by a path and not found through PATH.
std::string programFolder(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::absolute(argv0) : self).parent_path().string();
}

// Idle connections each hold a descriptor: take all that the system allows.
void raiseDescriptorLimit() {
    // Raises the soft limit to the hard one, which needs no privilege. A failure is ignored, and
    // the server goes on with the limit it has.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Used both to block the signals in main and to wait for them in takeSignals. The two sets must
// agree, since sigtimedwait can be relied on only for signals that are blocked.
sigset_t handledSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    return signals;
}

// Returns 1 so that main can write `return fail(...)`; wrong options exit with 2 instead.
int fail(const std::string& message) {
    std::fprintf(stderr, "skyward-server: %s\n", message.c_str());
    return 1;
}

// Serves as the fallback, so it sees whatever matched no route. Paths under /api get a JSON error
// instead of a page: "/api/x" is caught, while "/apis" goes on to the site. The site is captured
// by reference and must outlive the handler.
HttpHandler siteHandler(StaticSite& site) {
    return [&site](const HttpRequest& request, HttpResponse& response) {
        if (request.path.starts_with("/api/") || request.path == "/api") {
            response.status = 404;
            response.setContent(errorJson({"no_such_api", "no such API"}), "application/json");
            return;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            response.status = 404;
            response.setContent("not found\n", "text/plain; charset=utf-8");
            return;
        }
        site.serve(request, response);
    };
}

Refusal statusRefusal(int status, const std::string& path) {
    // The sizes in these texts are fixed words, not computed: "16 kB" repeats smallBodyLimit, so a
    // change of a route's limit must be made here too.
    switch (status) {
        case 400:
            return {"bad_request", "bad request"};
        case 404:
            return {"not_found", "not found"};
        case 413:
            return {"body_too_large", path == "/api/games" ? "the body is larger than 2 MB"
                                                           : "the body is larger than 16 kB"};
        case 415:
            return {"compressed_body", "a request's body may not be compressed"};
        case 431:
            return {"headers_too_large", "the request's headers are too large"};
        default:
            return {"http_" + std::to_string(status), "HTTP status " + std::to_string(status)};
    }
}

// Refusals the routes did not word themselves: a bad request, a body too large, a path that
// matches no route.
void wordRefusal(const std::string& path, HttpResponse& response) {
    // The status was put in the response by the server before this call. An unreadable header
    // leaves the path empty, which gives the plain text form.
    const Refusal refusal = statusRefusal(response.status, path);
    if (path.starts_with("/api"))
        response.setContent(errorJson(refusal), "application/json");
    else
        response.setContent(refusal.message + "\n", "text/plain; charset=utf-8");
}

// Waits for SIGINT or SIGTERM (blocked in every thread) and stops the server; SIGHUP reopens
// the access log.
std::thread takeSignals(HttpServer& server, AccessLog* log, const std::atomic<bool>& stopped) {
    return std::thread([&server, log, &stopped] {
        const sigset_t signals = handledSignals();
        const timespec pause{0, 200'000'000};
        // sigtimedwait gives up after 0.2 s and returns -1, which matches no branch, so the loop
        // looks at `stopped` again. Without the timeout, a server that ended for another reason
        // would leave this thread waiting and the join in main stuck.
        while (!stopped) {
            const int signal = sigtimedwait(&signals, nullptr, &pause);
            // With no access log, SIGHUP is taken and has no effect; it does not end the process.
            if (signal == SIGHUP) {
                if (log && !log->reopen())
                    std::fprintf(stderr, "skyward-server: cannot reopen the access log\n");
            } else if (signal > 0) {
                sd_notify(0, "STOPPING=1");
                server.stop();
                return;
            }
        }
    });
}

int backUp(const std::string& database, const std::string& copy) {
    if (isPostgresUrl(database))
        return fail("--backup copies a SQLite board; for PostgreSQL use pg_dump -Fc");
    try {
        backupSqlite(database, copy);
    } catch (const StorageError& error) {
        return fail(error.what());
    }
    std::printf("backed up %s to %s\n", database.c_str(), copy.c_str());
    return 0;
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
    // One known file stands for the whole folder, so a wrong --data is reported at start and not
    // at the first replay.
    if (!std::filesystem::exists(std::filesystem::path(options.data) / "title.gif"))
        return fail("no game data files in " + options.data + " (--data)");

    const Result<DatabaseAccess> access =
        databaseAccess(options, [](const char* name) { return std::getenv(name); });
    if (!access)
        return fail(access.error());
    // libpq reads it from there, and ps shows no environment.
    if (access->password)
        setenv("PGPASSWORD", access->password->c_str(), 1);
    // Runs before the signals are blocked, so an interrupt still ends a long copy in the usual
    // way.
    if (!options.backup.empty())
        return backUp(access->database, options.backup);

    // Every thread made from here on has them blocked: the signal thread takes them.
    const sigset_t signals = handledSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a pipe or socket whose other end is closed then returns an error instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    std::unique_ptr<Storage> storage;
    std::string ticketSecret;
    try {
        storage = openStorage(access->database, options.databaseConnections);
        // Both modes below use the opened storage and leave before any server thread is made here;
        // the exit status, 0 for no problems and 1 otherwise, lets a script act on the result.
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
        ticketSecret = chosenTicketSecret(*storage);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    std::unique_ptr<StaticSite> site;
    try {
        site = std::make_unique<StaticSite>(options.site);
    } catch (const std::exception& error) {
        return fail(std::string(error.what()) + " (--site)");
    }

    // hardware_concurrency may return 0 when the number is unknown.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = options.workers > 0 ? options.workers : cores;
    // On 4 cores with nothing set, this gives 4 workers and a queue of 4 * 4 = 16. The server's
    // handler threads are then 4 + 16 + 2 * 4 = 28, so 20 submissions may wait for replays while 8
    // threads remain for other requests.
    VerifyPoolSettings verifying{
        workers,
        size_t(options.queueLength > 0 ? options.queueLength : 4 * workers),
        options.data,
        {options.maxPlayMinutes * 60, options.replayCpuSeconds},
        {}};
    Metrics metrics;
    // Set before the pool is built from these settings. Metrics is declared ahead of the pool, so
    // it is still there for the callback until the pool is gone.
    verifying.replayed = [&metrics](double seconds) { metrics.replay(seconds); };
    VerifyPool verifier(verifying);
    metrics.gauge("skyward_verify_waiting", "Recordings waiting for a verifier.",
                  [&verifier] { return double(verifier.load().waiting); });
    metrics.gauge("skyward_verify_replaying", "Recordings being replayed.",
                  [&verifier] { return double(verifier.load().replaying); });
    metrics.gauge("skyward_verify_queue_length", "Recordings that may wait before a 503.",
                  [&verifier] { return double(verifier.load().queueLength); });
    // The second value never falls below 1: a rate of 0.5 gives {0.5, 1.0}, and 30 gives {30, 30}.
    RateLimiter sessionLimiter(
        {options.sessionsPerMinute, std::max(1.0, options.sessionsPerMinute)});
    RateLimiter gameLimiter({options.gamesPerMinute, std::max(1.0, options.gamesPerMinute)});
    ApiSettings settings;
    if (const char* token = std::getenv("SKYWARD_ADMIN_TOKEN"); token && *token)
        settings.adminToken = token;
    settings.ticketSecret = ticketSecret;
    settings.clientHeader = options.clientHeader;
    settings.trustedProxies = options.trustedProxies;
    Board board{*storage, verifier, sessionLimiter, gameLimiter, settings, metrics};
    Operations operations{*storage, verifier, metrics};
    std::unique_ptr<AccessLog> log;
    try {
        // Without either option `log` stays null, which the signal thread and the answered
        // callback both check.
        if (options.accessLog || !options.accessLogFile.empty())
            log = std::make_unique<AccessLog>(options.accessLogFile);
    } catch (const std::exception& error) {
        return fail(error.what());
    }

    // Routes are tried in the order added, so the API's come before the operations'. All must be
    // in place before serving, as the server keeps a pointer to this object and reads it without a
    // lock.
    HttpRoutes routes;
    addApiRoutes(routes, board);
    addOperationsRoutes(routes, operations);
    HttpApplication application;
    application.routes = &routes;
    application.fallback = siteHandler(*site);
    application.refusal = wordRefusal;
    application.fallbackName = "site";
    // Runs on the handler's pool thread, so several calls may overlap. The cast picks out storage
    // errors to be counted on their own.
    application.failure = [&metrics](const std::exception& error, HttpResponse& response) {
        std::fprintf(stderr, "skyward-server: %s\n", error.what());
        if (dynamic_cast<const StorageError*>(&error))
            metrics.databaseError();
        answerFailure(error, response);
    };
    // These fill gaps only: a handler that sets one of these names itself, such as a policy of its
    // own for a page, keeps its value.
    application.defaultHeaders = {{"X-Content-Type-Options", "nosniff"},
                                  {"Content-Security-Policy", sitePolicy({})},
                                  {"Referrer-Policy", "same-origin"}};
    // Called on the thread that serves every socket, so slow work here would delay all
    // connections. The exchange holds references and views that are good only during the call.
    application.answered = [&metrics, &log](const HttpExchange& exchange) {
        metrics.request(std::string(exchange.route), exchange.status, exchange.seconds);
        if (log)
            log->write(exchange);
    };
    HttpSettings http;
    http.requestSeconds = options.requestSeconds;
    http.idleSeconds = options.idleSeconds;
    http.responseSeconds = options.responseSeconds;
    http.connectionLimit = size_t(options.connectionLimit);
    http.connectionsPerClient = size_t(options.connectionsPerClient);
    // The same list is trusted for the client's address and freed from the limit per client;
    // otherwise everyone behind one proxy would share 128 connections or whatever is set.
    http.sharedPeers = options.trustedProxies;
    // Every submission may wait for its replay, and reads still go on beside them.
    http.handlerThreads = workers + int(verifying.queueLength) + 2 * cores;
    HttpServer server(http, std::move(application));
    metrics.gauge("skyward_connections", "Connections being served.",
                  [&server] { return double(server.connections()); });

    // Bound before the helper threads are started, so a failure can simply return; leaving main
    // with a joinable std::thread would terminate the process.
    const Result<int> bound = server.bind(options.listenHost, options.listenPort);
    if (!bound)
        return fail("cannot listen on " + options.listenHost + ":" +
                    std::to_string(options.listenPort) + ": " + bound.error());
    const int port = bound.value();
    const bool ipv6 = options.listenHost.find(':') != std::string::npos;
    std::printf("skyward-server: listening on http://%s%s%s:%d/ (%s)\n", ipv6 ? "[" : "",
                options.listenHost.c_str(), ipv6 ? "]" : "", port,
                isPostgresUrl(access->database) ? "PostgreSQL" : access->database.c_str());
    // Output to a pipe or file is buffered in blocks, and this line would otherwise stay unseen
    // while the server runs.
    std::fflush(stdout);
    // Under systemd (Type=notify) the unit is started once the port is bound.
    sd_notify(0, "READY=1");

    std::atomic<bool> stopped = false;
    // A signal that came earlier is blocked but still pending, so this thread receives it as soon
    // as it waits.
    std::thread signalThread = takeSignals(server, log.get(), stopped);
    std::mutex pruneMutex;
    std::condition_variable pruneWake;
    // wait_for returns false after ten minutes without a stop, which starts a pruning, and true
    // once `stopped` is set, which ends the loop. The first pruning comes ten minutes after the
    // start. A storage error is printed and the next round tries again.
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

    server.run();
    {
        // The flag changes under the mutex so that the pruner cannot check it, miss the
        // notification and then sleep for a full interval. If a pruning is under way it holds this
        // lock, and shutdown waits for it to finish.
        std::lock_guard lock(pruneMutex);
        stopped = true;
    }
    pruneWake.notify_all();
    pruner.join();
    signalThread.join();
    std::printf("skyward-server: stopped\n");
    return 0;
}
