// options.h -- skyward-server's command line
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

struct ServerOptions {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8000;  // 0: any free port (the one taken is printed)
    std::string site;       // empty: the installed page
    std::string database = "board.sqlite";
    bool databaseGiven = false;  // --database was on the command line
    std::string databasePasswordFile;
    std::string data;     // the game's data files; empty: found beside the program
    int workers = 0;      // replaying threads; 0: one per core
    int queueLength = 0;  // recordings waiting for a worker; 0: four per worker
    double replayCpuSeconds = 120;
    double maxPlayMinutes = 120;
    double requestSeconds = 10;
    double idleSeconds = 5;
    double responseSeconds = 60;
    int connectionLimit = 4096;
    int connectionsPerClient = 128;
    int databaseConnections = 16;
    double sessionsPerMinute = 20;
    double gamesPerMinute = 10;
    std::string clientHeader;
    std::vector<std::string> trustedProxies;  // the only peers whose client header is read
    bool accessLog = false;
    std::string accessLogFile;  // the access log there rather than on stdout
    std::string backup;         // a copy of the SQLite database made there, and exit
    bool check = false;
    bool reverify = false;
    bool help = false;
    bool version = false;
};

Result<ServerOptions> parseServerOptions(const std::vector<std::string>& arguments);
std::string serverUsage();

// The database to open and the password for it: --database, else SKYWARD_DATABASE, else
// board.sqlite; the password from --database-password-file (its first line), else
// SKYWARD_DATABASE_PASSWORD. `environment` reads a variable (nullptr when unset).
struct DatabaseAccess {
    std::string database;
    std::optional<std::string> password;
};
Result<DatabaseAccess> databaseAccess(const ServerOptions& options,
                                      const std::function<const char*(const char*)>& environment);

// The game's data folder for a program in `programFolder`: the build folder above it when
// that holds the data files (a program run from its build tree), else share/skyward beside
// the bin folder.
std::string defaultDataFolder(const std::string& programFolder);
// The installed page: share/skyward/web beside the bin folder.
std::string defaultSiteFolder(const std::string& programFolder);
