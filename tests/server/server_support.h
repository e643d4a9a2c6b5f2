// server_support.h -- what the server's tests and benchmark share: a scratch PostgreSQL server,
// the skyward-server program run on a free port, real recordings from the skyward program, and
// sessions whose times are doctored in the database
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/replay_verdict.h"

// A shell command run by a process of its own session once this process has gone, however it
// ends: the process waits for the end of a pipe only this one holds. Going first, the guard
// ends the pipe itself and waits for the command.
class CleanupGuard {
  public:
    explicit CleanupGuard(const std::string& command);
    ~CleanupGuard();
    CleanupGuard(const CleanupGuard&) = delete;
    CleanupGuard& operator=(const CleanupGuard&) = delete;

  private:
    pid_t pid_ = -1;
    int pipeFd_ = -1;
};

// Where scratch PostgreSQL folders go: `temporary` (TMPDIR) when it is an absolute path of at
// most 64 characters, as the server's socket path has to fit in 107, else /tmp.
std::string postgresParentFolder(const char* temporary);

// A PostgreSQL server of its own in a fresh folder, reached on a socket there only; run as
// `nobody` when the process is root, as PostgreSQL will not run as root (who must then be able
// to enter TMPDIR). Stopped and removed when it goes, and by a guard if the test is killed.
class ScratchPostgres {
  public:
    ScratchPostgres();
    ~ScratchPostgres();
    ScratchPostgres(const ScratchPostgres&) = delete;
    ScratchPostgres& operator=(const ScratchPostgres&) = delete;

    // A new empty database's URL.
    std::string newDatabase(const std::string& name);

  private:
    std::string folder_;
    std::string bin_;
    std::string runAs_;
    std::optional<CleanupGuard> guard_;
};

// skyward-server (or `program`, another build of it) run with `arguments` (after a --listen on
// a free port and the build's data files), stopped with SIGTERM when it goes. It is killed when the
// thread that started it ends, so that a killed test leaves no server: start it on a thread that
// outlives it.
class ServerProcess {
  public:
    explicit ServerProcess(std::vector<std::string> arguments,
                           std::map<std::string, std::string> environment = {},
                           std::string program = SKYWARD_SERVER_BINARY);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    httplib::Client client() const;
    // SIGTERM, then its exit status (-1 when it did not exit by itself, or not within two
    // minutes, when it is killed).
    int stop();
    // SIGKILL, at once.
    void kill();
    // What it printed so far (stdout and stderr).
    std::string output();

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    int outputFd_ = -1;
    std::string output_;
};

// A TCP connection of the test's own from `source` (any 127.x.y.z is this machine) to the
// server on 127.0.0.1, closed when it goes.
class RawClient {
  public:
    explicit RawClient(int port, const std::string& source = "127.0.0.1");
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // As much as the server takes.
    void sendAll(const std::string& bytes);

    struct Answer {
        std::string bytes;
        bool closed = false;  // the server closed the connection (rather than the wait ending)
    };
    // What the server sends until it closes, or until `seconds` pass in silence.
    Answer receiveUntilClosed(int seconds = 30);

  private:
    int sock_ = -1;
    bool connected_ = false;
};

// Sends `request` on a thread of its own (the server may answer before it has all of it) and
// takes the answer, until the server closes.
RawClient::Answer exchange(int port, const std::string& request,
                           const std::string& source = "127.0.0.1");
// The status of the first response in `answer`, 0 when it is none.
int statusOf(const std::string& answer);

struct CommandRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};
// skyward-server (or `program`, another build of it) run with `arguments` only, to its end.
CommandRun runServerCommand(const std::vector<std::string>& arguments,
                            const std::string& program = SKYWARD_SERVER_BINARY);

// The folder holding the build's data files.
std::string dataFolder();
// The bytes of the file at `path`.
std::string readFile(const std::string& path);

// A headless game played by the skyward binary from `script` (from noon, or `startTime`), in
// a scratch folder named after `purpose` and the process, with the build's data files, less those
// `replaced` gives other bytes; its recording's bytes. Throws when it does not play.
std::string recordGame(const std::string& purpose, const std::string& script,
                       const std::string& startTime = "12:00:00.00",
                       const std::map<std::string, std::string>& replaced = {});
// A short game: the title, a round flown with a few steers, game over. `variant` changes the
// time of day it starts at, so each gives another recording.
std::string shortGame(int variant);
inline const std::string shortGameScript =
    "wait 0.5\nkey a\nwait 0.5\nkey Enter\nwait 1\nkey Space\nwait 0.5\nkey Space\nwait 1\n"
    "key Escape\nwait 1\nkey Enter\nwait 0.5\n";

// The verdict of this build on `recording`.
ReplayVerdict verdictOf(const std::string& recording);

// A session that started, ended and lasted `wallSeconds`: made through the server's API, its
// start then moved back in the database (the test plays faster than any player), and, with a
// `recording`, its ticket set there to the time the recording's clock started at (the test
// recorded its games first).
std::string sessionLasting(const ServerProcess& server, const std::string& database,
                           double wallSeconds, const std::string& recording = {});
// The time of day, in hundredths, that the recording's clock started at.
int64_t clockStartOf(const std::string& recording);
// Sets the ticket of each of `sessions` to the clock start of the recording at its place, in one
// transaction.
void setTickets(const std::string& database, const std::vector<std::string>& sessions,
                const std::vector<std::string>& recordings);
// A session as the server gives it (POST /api/sessions), not ended.
std::string newSession(const ServerProcess& server);
// Runs `sql` on the SQLite file or PostgreSQL URL `database`.
void executeSql(const std::string& database, const std::string& sql);

// POST /api/games with `recording` in the body.
httplib::Result submit(httplib::Client& client, const std::string& session, const std::string& name,
                       const std::string& recording);

// A fresh scratch folder under the working directory.
std::string scratchFolder(const std::string& name);
