// options.cpp -- the options, each value option listed once with its name, field and range
#include "server/options.h"

#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string_view>

namespace {

struct TextOption {
    std::string_view name;
    std::string ServerOptions::*field;
};

struct NumberOption {
    std::string_view name;
    double ServerOptions::*field;
    double least;
    double most;
};

struct CountOption {
    std::string_view name;
    int ServerOptions::*field;
    int least;
    int most;
};

struct FlagOption {
    std::string_view name;
    bool ServerOptions::*field;
};

constexpr TextOption textOptions[] = {
    {"--site", &ServerOptions::site},
    {"--database", &ServerOptions::database},
    {"--data", &ServerOptions::data},
    {"--client-header", &ServerOptions::clientHeader},
    {"--database-password-file", &ServerOptions::databasePasswordFile},
    {"--access-log-file", &ServerOptions::accessLogFile},
    {"--backup", &ServerOptions::backup},
};

constexpr NumberOption numberOptions[] = {
    {"--replay-cpu-seconds", &ServerOptions::replayCpuSeconds, 0.001, 86400},
    {"--max-play-minutes", &ServerOptions::maxPlayMinutes, 0.01, 120},
    {"--request-seconds", &ServerOptions::requestSeconds, 0.1, 3600},
    {"--idle-seconds", &ServerOptions::idleSeconds, 0.1, 3600},
    {"--response-seconds", &ServerOptions::responseSeconds, 0.1, 3600},
    {"--sessions-per-minute", &ServerOptions::sessionsPerMinute, 0.01, 1e6},
    {"--games-per-minute", &ServerOptions::gamesPerMinute, 0.01, 1e6},
};

constexpr CountOption countOptions[] = {
    {"--workers", &ServerOptions::workers, 1, 1024},
    {"--queue", &ServerOptions::queueLength, 1, 100000},
    {"--connections", &ServerOptions::connectionLimit, 1, 100000},
    {"--connections-per-client", &ServerOptions::connectionsPerClient, 1, 100000},
    {"--database-connections", &ServerOptions::databaseConnections, 1, 1000},
};

constexpr FlagOption flagOptions[] = {
    {"--access-log", &ServerOptions::accessLog},
    {"--check", &ServerOptions::check},
    {"--help", &ServerOptions::help},
    {"--reverify", &ServerOptions::reverify},
    {"--version", &ServerOptions::version},
};

std::optional<double> number(const std::string& text) {
    static const std::regex pattern(R"([0-9]{1,9}(\.[0-9]{1,6})?)");
    if (!std::regex_match(text, pattern))
        return std::nullopt;
    return std::stod(text);
}

std::string shown(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

Status takeListen(ServerOptions& options, const std::string& text) {
    static const std::regex pattern(R"(([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\]):([0-9]{1,5}))");
    std::smatch match;
    if (!std::regex_match(text, match, pattern) || std::stoi(match[2]) > 65535)
        return Failure{"--listen wants HOST:PORT (a port from 0 to 65535), not " + text};
    std::string host = match[1];
    if (host.starts_with("["))
        host = host.substr(1, host.size() - 2);
    options.listenHost = host;
    options.listenPort = std::stoi(match[2]);
    return {};
}

Status takeProxy(ServerOptions& options, const std::string& text) {
    in6_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1 &&
        inet_pton(AF_INET6, text.c_str(), &address) != 1)
        return Failure{"--trusted-proxy wants an IPv4 or IPv6 address, not " + text};
    options.trustedProxies.push_back(text);
    return {};
}

Status takeValue(ServerOptions& options, const std::string& name, const std::string& text) {
    if (name == "--listen")
        return takeListen(options, text);
    if (name == "--trusted-proxy")
        return takeProxy(options, text);
    for (const TextOption& option : textOptions) {
        if (name == option.name) {
            if (text.empty())
                return Failure{name + " wants a value"};
            options.*option.field = text;
            options.databaseGiven |= option.field == &ServerOptions::database;
            return {};
        }
    }
    for (const NumberOption& option : numberOptions) {
        if (name == option.name) {
            const std::optional<double> value = number(text);
            if (!value || *value < option.least || *value > option.most)
                return Failure{name + " wants a number from " + shown(option.least) + " to " +
                               shown(option.most) + ", not " + text};
            options.*option.field = *value;
            return {};
        }
    }
    for (const CountOption& option : countOptions) {
        if (name == option.name) {
            const std::optional<double> value = number(text);
            if (!value || *value != double(int(*value)) || *value < option.least ||
                *value > option.most)
                return Failure{name + " wants a whole number from " + std::to_string(option.least) +
                               " to " + std::to_string(option.most) + ", not " + text};
            options.*option.field = int(*value);
            return {};
        }
    }
    return Failure{"unknown option " + name};
}

bool takesValue(const std::string& name) {
    if (name == "--listen" || name == "--trusted-proxy")
        return true;
    for (const TextOption& option : textOptions)
        if (name == option.name)
            return true;
    for (const NumberOption& option : numberOptions)
        if (name == option.name)
            return true;
    for (const CountOption& option : countOptions)
        if (name == option.name)
            return true;
    return false;
}

}  // namespace

Result<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments) {
    ServerOptions options;
    for (size_t at = 0; at < arguments.size(); ++at) {
        std::string name = arguments[at];
        std::optional<std::string> value;
        if (const size_t equals = name.find('=');
            name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        bool flag = false;
        for (const FlagOption& option : flagOptions) {
            if (name == option.name) {
                if (value)
                    return Failure{name + " takes no value"};
                options.*option.field = true;
                flag = true;
            }
        }
        if (flag)
            continue;
        if (!takesValue(name))
            return Failure{"unknown option " + name};
        if (!value) {
            if (at + 1 == arguments.size())
                return Failure{name + " wants a value"};
            value = arguments[++at];
        }
        if (Status taken = takeValue(options, name, *value); !taken)
            return Failure{taken.error()};
    }
    if (!options.clientHeader.empty() && options.trustedProxies.empty())
        return Failure{"--client-header needs --trusted-proxy: any client could forge it"};
    return options;
}

std::string serverUsage() {
    return "Usage: skyward-server [--listen HOST:PORT] [--site DIR] [--database FILE-OR-URL] "
           "[options]\n"
           "Serves the page in DIR and the score board's API, verifying every game by replay.\n"
           "\n"
           "  --listen HOST:PORT          where to listen (127.0.0.1:8000; port 0: any free one)\n"
           "  --site DIR                  the page's folder (the installed page, "
           "share/skyward/web)\n"
           "  --database FILE-OR-URL      a SQLite file (board.sqlite) or a PostgreSQL URL,\n"
           "                              postgresql://USER:PASSWORD@HOST:PORT/DATABASE\n"
           "  --data DIR                  the game's data files that games are replayed on\n"
           "                              (the build folder above the program, or "
           "share/skyward)\n"
           "  --workers N                 threads that replay games (one per core)\n"
           "  --queue N                   games waiting for a worker before 503 (4 per worker)\n"
           "  --replay-cpu-seconds S      CPU time a replay may take (120)\n"
           "  --max-play-minutes M        longest recorded play taken, at most 120 (120)\n"
           "  --request-seconds S         a request must arrive whole within S (10)\n"
           "  --idle-seconds S            a kept-alive connection waits S for its next request "
           "(5)\n"
           "  --response-seconds S        a response must be taken within S (60)\n"
           "  --connections N             connections served at once (4096)\n"
           "  --connections-per-client N  of those, from one address (128)\n"
           "  --database-connections N    connections to the database (16)\n"
           "  --sessions-per-minute N     sessions one client may start a minute (20)\n"
           "  --games-per-minute N        games one client may submit a minute (10)\n"
           "  --client-header NAME        take the client's address from this header's last\n"
           "                              entry (X-Forwarded-For behind a proxy)\n"
           "  --trusted-proxy ADDR        read the client header only from this peer (the\n"
           "                              proxy in front; repeatable); needed by --client-header\n"
           "  --database-password-file F  PostgreSQL's password, the first line of F\n"
           "  --access-log                a JSON line per request on stdout (no addresses)\n"
           "  --access-log-file FILE      the same lines in FILE, opened anew on SIGHUP\n"
           "  --backup FILE               copy the SQLite database to FILE while it runs, and "
           "exit\n"
           "  --check                     check the database and exit (status 1 when not clean)\n"
           "  --reverify                  replay every entry of the board and exit (status 1\n"
           "                              when one no longer gives its round, progress or play\n"
           "                              time); the board may go on serving meanwhile\n"
           "  --help, --version\n"
           "\n"
           "SKYWARD_DATABASE in the environment is the database when --database is not given,\n"
           "SKYWARD_DATABASE_PASSWORD PostgreSQL's password (kept out of ps's sight).\n"
           "SKYWARD_ADMIN_TOKEN in the environment allows DELETE /api/games/ID with\n"
           "\"Authorization: Bearer TOKEN\"; without it nothing can be removed.\n"
           "SKYWARD_TICKET_SECRET is what the sessions' tickets are drawn from; without it the\n"
           "database keeps one, made by the first server.\n"
           "SIGINT or SIGTERM finishes the requests in flight and stops; SIGHUP reopens the\n"
           "access log file.\n";
}

Result<DatabaseAccess> databaseAccess(const ServerOptions& options,
                                      const std::function<const char*(const char*)>& environment) {
    DatabaseAccess access{options.database, std::nullopt};
    if (const char* database = environment("SKYWARD_DATABASE");
        !options.databaseGiven && database && *database)
        access.database = database;
    if (!options.databasePasswordFile.empty()) {
        std::ifstream file(options.databasePasswordFile);
        std::string line;
        if (!file || !std::getline(file, line) || line.empty())
            return Failure{"no password in " + options.databasePasswordFile +
                           " (--database-password-file)"};
        access.password = line;
    } else if (const char* password = environment("SKYWARD_DATABASE_PASSWORD");
               password && *password) {
        access.password = password;
    }
    return access;
}

std::string defaultDataFolder(const std::string& programFolder) {
    namespace fs = std::filesystem;
    const fs::path above = fs::path(programFolder).parent_path();
    if (fs::exists(above / "title.gif"))
        return above.string();
    return (above / "share" / "skyward").string();
}

std::string defaultSiteFolder(const std::string& programFolder) {
    namespace fs = std::filesystem;
    return (fs::path(programFolder).parent_path() / "share" / "skyward" / "web").string();
}
