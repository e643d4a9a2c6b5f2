// server_support.cpp -- processes started for the tests, their output read from a pipe, none
// of them outliving a killed test
#include "tests/server/server_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <pqxx/pqxx>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

// The guard's shell gets this environment unchanged. ServerProcess copies it and puts its own
// settings in place of the inherited ones.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Keeps spaces, $ and ; literal for the shell. The text must hold no single quote, which would end
// the quoting.
std::string inQuotes(const std::string& text) {
    return "'" + text + "'";
}

// The added 2>&1 binds to the last command of the line: in "cd folder && program" it is the
// program's errors that join the output.
CommandRun runCommand(const std::string& command) {
    CommandRun run;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char chunk[4096];
    size_t got = 0;
    // Read to the end before pclose(), which waits for the command: one blocked on a full pipe
    // would never finish.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        run.output.append(chunk, got);
    const int status = pclose(pipe);
    // -1 stands for a shell ended by a signal, so it cannot be taken for an exit status, which is
    // 0 to 255.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs a command line through the shell, its output joined; throws unless it succeeds.
std::string shell(const std::string& command) {
    const CommandRun run = runCommand(command);
    if (run.status != 0)
        throw std::runtime_error(command + " failed: " + run.output);
    return run.output;
}

std::string postgresBin() {
    try {
        std::string bin = shell("pg_config --bindir");
        // Drops the newline that pg_config prints. For blank output find_last_not_of gives npos,
        // and npos + 1 wraps to 0, so everything is erased.
        bin.erase(bin.find_last_not_of("\n ") + 1);
        // pg_config can be installed without the server programs, so its folder counts only if
        // pg_ctl is there. Otherwise, as when pg_config itself fails, the search goes on below.
        if (fs::exists(fs::path(bin) / "pg_ctl"))
            return bin;
    } catch (const std::runtime_error&) {
    }
    // The iterator has no set order: with several versions installed, any one that has pg_ctl may
    // be taken.
    for (const fs::directory_entry& version : fs::directory_iterator("/usr/lib/postgresql")) {
        if (fs::exists(version.path() / "bin" / "pg_ctl"))
            return (version.path() / "bin").string();
    }
    throw std::runtime_error("no PostgreSQL server programs (Debian's postgresql package)");
}

// Forks and runs `argv` with `envp`, its output to `outputFd`, killed when the calling thread
// ends. Only async-signal-safe calls between the fork and the exec: the test has threads.
pid_t spawnBoundToThread(char* const* argv, char* const* envp, int outputFd) {
    // Taken before the fork, so the child can tell its real parent from the process that adopts it
    // if the parent is already gone.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    // The parent returns here, also with the -1 of a failed fork, which the caller has to check.
    if (pid != 0)
        return pid;
    // A parent gone before the death signal was set would never send it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(127);
    // The copies made by dup2 do not carry close-on-exec, so output survives the exec while the
    // pipe's original descriptors close.
    dup2(outputFd, 1);
    dup2(outputFd, 2);
    // execve() does not search PATH, so argv[0] must be a path. Both arrays are built before the
    // fork, because allocating memory in the child could hang on a lock another thread held.
    execve(argv[0], argv, envp);
    // Reached only if the exec failed. _exit() skips the exit handlers and stream buffers copied
    // from the test, which are the parent's to run and flush.
    _exit(127);
}

}  // namespace

// Starts a shell that waits on a pipe and runs `command` once the pipe closes. The kernel closes
// this process's end however it dies, so the cleanup also follows a SIGKILL, which no destructor
// would see.
CleanupGuard::CleanupGuard(const std::string& command) {
    int pipeFds[2];
    // Close-on-exec keeps the write end out of programs started later. One that inherited it would
    // hold the pipe open, and the guard would go on waiting after the test's death.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for a cleanup guard");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Has to follow the opening of /dev/null as descriptor 1, which it copies. The guard then
    // holds none of the test's own output open.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A session of its own: whatever ends the test's process group leaves the guard.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An empty mask, because a spawned process would otherwise inherit the signals blocked in the
    // calling thread.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    // A semicolon and not &&: read fails at the end of the pipe, and the command has to run all
    // the same. The strings are plain locals because argv needs pointers to writable characters.
    std::string shell = "/bin/sh", option = "-c", script = "read -r _; " + command;
    char* argv[] = {shell.data(), option.data(), script.data(), nullptr};
    const int spawned = posix_spawn(&pid_, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Only the guard reads. This process keeps the write end, whose closing is the signal.
    close(pipeFds[0]);
    pipeFd_ = pipeFds[1];
    if (spawned != 0) {
        close(pipeFd_);
        throw std::runtime_error("cannot start a cleanup guard");
    }
}

CleanupGuard::~CleanupGuard() {
    // Closing comes first, as it sets the command off; waiting first would block for ever. After
    // the wait the cleanup is complete and the shell is reaped.
    close(pipeFd_);
    waitpid(pid_, nullptr, 0);
}

std::string postgresParentFolder(const char* temporary) {
    const std::string folder = temporary ? temporary : "";
    // The limit leaves room for PostgreSQL's socket in the 107 characters of a socket path: 64,
    // plus 18 for "/skyward-pg-XXXXXX", plus 14 for "/.s.PGSQL.5432", makes 96. An unset, relative
    // or longer folder gives /tmp.
    return folder.starts_with('/') && folder.size() <= 64 ? folder : "/tmp";
}

// Blocks until the program ends, so it suits only arguments that make it do its work and exit.
// Errors come back in the status and output, not as an exception.
CommandRun runServerCommand(const std::vector<std::string>& arguments, const std::string& program) {
    std::string command = inQuotes(program);
    for (const std::string& argument : arguments)
        command += " " + inQuotes(argument);
    return runCommand(command);
}

std::string scratchFolder(const std::string& name) {
    const fs::path path = fs::current_path() / ("scratch-" + name);
    // Whatever bears this name is deleted first, so processes running side by side need different
    // names.
    fs::remove_all(path);
    fs::create_directories(path);
    return path.string();
}

ScratchPostgres::ScratchPostgres() : bin_(postgresBin()) {
    std::string pattern = postgresParentFolder(std::getenv("TMPDIR")) + "/skyward-pg-XXXXXX";
    // mkdtemp() replaces the X's in place, so `pattern` holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder for PostgreSQL");
    folder_ = pattern;
    // PostgreSQL's programs refuse to run as root, so under root each of them is started as
    // nobody.
    if (geteuid() == 0)
        runAs_ = "runuser -u nobody -- ";
    // Shared by the guard and the start below. It already contains the change of user, so runAs_
    // must be settled before this.
    const std::string pgCtl =
        runAs_ + inQuotes(bin_ + "/pg_ctl") + " -D " + inQuotes(folder_ + "/data");
    // Should the test be killed, or this fail half-way, the server stops and its folder goes
    // all the same.
    guard_.emplace(pgCtl + " -m immediate -w -t 300 stop; rm -rf " + inQuotes(folder_));
    // mkdtemp() makes a folder that only its owner, here root, can enter; nobody could not create
    // the data in it.
    if (!runAs_.empty())
        shell("chown nobody " + inQuotes(folder_));
    // Skipping the sync makes the setup faster, and the cluster is thrown away after the test
    // anyway.
    shell(runAs_ + inQuotes(bin_ + "/initdb") + " -D " + inQuotes(folder_ + "/data") +
          " -A trust -U skyward --no-sync -E UTF8");
    // A loaded machine may take its time: pg_ctl gives up after a minute unless told.
    shell(pgCtl + " -l " + inQuotes(folder_ + "/log") + " -w -t 300 -o \"-k " + folder_ +
          " -c listen_addresses='' -c fsync=on -c max_connections=300\" start");
}

ScratchPostgres::~ScratchPostgres() {
    // A destructor must not throw, so a failed stop is passed over. The guard's own command comes
    // after this body, when the members are destroyed; after a stop that worked it finds nothing
    // left to do.
    try {
        shell(runAs_ + inQuotes(bin_ + "/pg_ctl") + " -D " + inQuotes(folder_ + "/data") +
              " -m fast -w -t 300 stop");
    } catch (const std::runtime_error&) {
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string ScratchPostgres::newDatabase(const std::string& name) {
    pqxx::connection admin("postgresql:///postgres?host=" + folder_ + "&user=skyward");
    // CREATE DATABASE and DROP DATABASE are not allowed inside a transaction block, so each
    // statement has to run on its own.
    pqxx::nontransaction work(admin);
    work.exec("DROP DATABASE IF EXISTS " + work.quote_name(name));
    work.exec("CREATE DATABASE " + work.quote_name(name));
    // The host is a folder, which makes the client use the Unix socket there; the server was
    // started with no TCP address to listen on.
    return "postgresql:///" + name + "?host=" + folder_ + "&user=skyward";
}

std::string dataFolder() {
    return SKYWARD_DATA_DIR;
}

// A file that is missing or cannot be opened gives an empty string, not an error, so callers can
// poll for one that is yet to appear.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), {}};
}

ServerProcess::ServerProcess(std::vector<std::string> arguments,
                             std::map<std::string, std::string> environment, std::string program) {
    // Port 0 lets the kernel pick a free one, so tests can run at the same time; the port is read
    // back from the output below. The caller's arguments follow these.
    std::vector<std::string> all = {std::move(program), "--listen", "127.0.0.1:0", "--data",
                                    dataFolder()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Points into the strings of `all`, which must not be changed from here until the process is
    // started. `envp` depends on `settings` in the same way.
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    for (char** entry = environ; *entry; ++entry) {
        const std::string setting = *entry;
        // An inherited "NAME=value" is left out when its name is among the overrides. With both
        // entries present, it would be up to the child which one counts.
        if (!environment.count(setting.substr(0, setting.find('='))))
            settings.push_back(setting);
    }
    for (const auto& [name, value] : environment)
        settings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    // The server is killed when the thread that ran this constructor ends, so that thread must
    // last as long as the server is needed.
    pid_ = spawnBoundToThread(argv.data(), envp.data(), pipeFds[1]);
    // With this end still open here, read() would never report the end of the output, and a server
    // that died at its start would only be noticed at the deadline.
    close(pipeFds[1]);
    outputFd_ = pipeFds[0];
    if (pid_ < 0)
        throw std::runtime_error("cannot start skyward-server");
    static const std::regex listening(R"(listening on http://127\.0\.0\.1:([0-9]+)/)");
    std::smatch match;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::regex_search(output_, match, listening)) {
        pollfd descriptor{outputFd_, POLLIN, 0};
        char chunk[4096];
        // The wait is one second at a time, so the deadline is looked at even if the server prints
        // nothing.
        if (std::chrono::steady_clock::now() > giveUp || poll(&descriptor, 1, 1000) < 0)
            throw std::runtime_error("skyward-server did not start: " + output_);
        if (!(descriptor.revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t got = read(outputFd_, chunk, sizeof chunk);
        if (got <= 0)
            throw std::runtime_error("skyward-server ended: " + output_);
        output_.append(chunk, size_t(got));
    }
    // `match` points into output_, so the port has to be taken before anything more is appended.
    port_ = std::stoi(match[1]);
}

ServerProcess::~ServerProcess() {
    // An earlier stop() or kill() has set pid_ to -1, so nothing is signalled twice.
    if (pid_ > 0)
        stop();
    if (outputFd_ >= 0)
        close(outputFd_);
}

httplib::Client ServerProcess::client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(30);
    // A verdict in the sanitized build on a busy machine can take minutes.
    client.set_read_timeout(1200);
    client.set_write_timeout(60);
    // Bodies stay as they were sent, so a test can see whether an answer came compressed.
    client.set_decompress(false);
    return client;
}

std::string ServerProcess::output() {
    for (;;) {
        pollfd descriptor{outputFd_, POLLIN, 0};
        // A timeout of 0 takes what is there already and never waits. The returned text is
        // everything since the start, including the lines the constructor read.
        if (poll(&descriptor, 1, 0) <= 0 || !(descriptor.revents & (POLLIN | POLLHUP)))
            break;
        char chunk[4096];
        const ssize_t got = read(outputFd_, chunk, sizeof chunk);
        if (got <= 0)
            break;
        output_.append(chunk, size_t(got));
    }
    return output_;
}

// Asks for an orderly end and returns the exit status. -1 means there was no process, it died by a
// signal, or it had to be killed after two minutes.
int ServerProcess::stop() {
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool exited = waitpid(pid_, &status, WNOHANG) == pid_;
    while (!exited && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        exited = waitpid(pid_, &status, WNOHANG) == pid_;
    }
    if (!exited) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Once reaped, the id may be given to another process, so it must not be signalled again.
    pid_ = -1;
    // Drained after the exit, so the last lines of the shutdown are kept for a later output().
    output();
    return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends the server with no chance to shut down, as a crash would, and reaps it.
void ServerProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string recordGame(const std::string& purpose, const std::string& script,
                       const std::string& startTime,
                       const std::map<std::string, std::string>& replaced) {
    // Tests run side by side in one folder and record the same games: each process has its own.
    const std::string folder = scratchFolder(purpose + "-" + std::to_string(getpid()));
    for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder())) {
        const std::string name = entry.path().filename().string();
        // Only these files are copied, so a test can alter them through `replaced` without
        // touching the shared data.
        if (name == "title.gif" || name.ends_with(".put"))
            fs::copy_file(entry.path(), fs::path(folder) / name);
    }
    // Written after the copying, so a replacement wins over the file of the same name.
    for (const auto& [name, bytes] : replaced)
        std::ofstream(fs::path(folder) / name, std::ios::binary) << bytes;
    // The unnamed stream is closed at the end of the statement, so the script is complete on disk
    // before the game reads it.
    std::ofstream(folder + "/play.txt") << script;
    shell("cd " + inQuotes(folder) + " && " + inQuotes(SKYWARD_BINARY) +
          " --headless --script play.txt --record game.rec --start-time " + startTime);
    std::string bytes = readFile(folder + "/game.rec");
    fs::remove_all(folder);
    return bytes;
}

std::string shortGame(int variant) {
    char startTime[32];
    // The variant counts hundredths of a second from 08:00: 70 gives 08:00:00.70 and 6170 gives
    // 08:01:01.70. Hours stay within 8 to 19, so start times repeat after 4320000 variants.
    std::snprintf(startTime, sizeof startTime, "%02d:%02d:%02d.%02d", 8 + variant / 360000 % 12,
                  variant / 6000 % 60, variant / 100 % 60, variant % 100);
    return recordGame("short-" + std::to_string(variant), shortGameScript, startTime);
}

ReplayVerdict verdictOf(const std::string& recording) {
    return verifyRecording(reinterpret_cast<const uint8_t*>(recording.data()), recording.size(),
                           dataFolder());
}

void executeSql(const std::string& database, const std::string& sql) {
    if (database.starts_with("postgres")) {
        pqxx::connection connection(database);
        pqxx::nontransaction work(connection);
        work.exec(sql);
        return;
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open(database.c_str(), &handle) != SQLITE_OK)
        throw std::runtime_error("cannot open " + database);
    // The server may hold the same file locked, so a statement retries for up to 30 seconds
    // instead of failing at once.
    sqlite3_busy_timeout(handle, 30000);
    char* message = nullptr;
    const int status = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message);
    // Copied before the message is freed, and the handle is closed before the throw, so a failed
    // statement leaks neither. On success the message is null.
    const std::string reason = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(handle);
    if (status != SQLITE_OK)
        throw std::runtime_error(sql + ": " + reason);
}

std::string newSession(const ServerProcess& server) {
    httplib::Client client = server.client();
    const httplib::Result created = client.Post("/api/sessions");
    if (!created || created->status != 201)
        throw std::runtime_error("no session from the server");
    // The match points into this string, so the body is kept in a variable that lives until the
    // return. The pattern contains )" itself, which is why its raw string has a delimiter.
    const std::string body = created->body;
    static const std::regex id(R"re("session":"([0-9a-f]{32})")re");
    std::smatch match;
    if (!std::regex_search(body, match, id))
        throw std::runtime_error("no session in " + body);
    return match[1];
}

int64_t clockStartOf(const std::string& recording) {
    constexpr int64_t hundredthsPerDay = int64_t(24) * 3600 * 100;
    const int64_t hundredths = std::llround(verdictOf(recording).clocks.lowestOffset * 100);
    // Brings any offset into one day, as % keeps the sign in C++: -1.5 seconds is -150, which
    // becomes 8639850, and 90000.25 seconds is 9000025, which becomes 360025.
    return (hundredths % hundredthsPerDay + hundredthsPerDay) % hundredthsPerDay;
}

void setTickets(const std::string& database, const std::vector<std::string>& sessions,
                const std::vector<std::string>& recordings) {
    std::string sql = "BEGIN;";
    // Recordings pair with sessions by position, and at() throws if there are too few. All the
    // updates form one transaction, so the server sees every ticket changed or none.
    for (size_t at = 0; at < sessions.size(); ++at)
        sql += "UPDATE sessions SET ticket = " + std::to_string(clockStartOf(recordings.at(at))) +
               " WHERE id = '" + sessions[at] + "';";
    executeSql(database, sql + "COMMIT;");
}

std::string sessionLasting(const ServerProcess& server, const std::string& database,
                           double wallSeconds, const std::string& recording) {
    const std::string id = newSession(server);
    httplib::Client client = server.client();
    // Ended first, because the update below counts back from ended_at. Five seconds puts
    // started_at 5000 milliseconds before it.
    const httplib::Result ended = client.Post("/api/sessions/" + id + "/end");
    if (!ended || ended->status != 200)
        throw std::runtime_error("the session did not end");
    // Without a recording the column is left out of the update, and the ticket the server gave
    // stays.
    const std::string ticket =
        recording.empty() ? "" : ", ticket = " + std::to_string(clockStartOf(recording));
    executeSql(database, "UPDATE sessions SET started_at = ended_at - " +
                             std::to_string(int64_t(wallSeconds * 1000)) + ticket +
                             " WHERE id = '" + id + "'");
    return id;
}

httplib::Result submit(httplib::Client& client, const std::string& session, const std::string& name,
                       const std::string& recording) {
    // The name may hold spaces or & and has to be encoded; an id from newSession is 32 hexadecimal
    // digits and needs none.
    return client.Post(
        ("/api/games?session=" + session + "&name=" + httplib::detail::encode_query_param(name))
            .c_str(),
        recording, "application/octet-stream");
}

RawClient::RawClient(int port, const std::string& source) {
    sock_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    bind(sock_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(sock_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

RawClient::~RawClient() {
    close(sock_);
}

void RawClient::sendAll(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the server into an error here, where SIGPIPE would end the whole test program.
        const ssize_t sent = send(sock_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        at += size_t(sent);
    }
}

RawClient::Answer RawClient::receiveUntilClosed(int seconds) {
    Answer answer;
    char chunk[65536];
    for (;;) {
        pollfd descriptor{sock_, POLLIN, 0};
        // The limit is for each wait, not for the whole answer: a server that keeps sending can
        // take longer. On a timeout `closed` is not set, and the bytes so far are returned.
        if (poll(&descriptor, 1, seconds * 1000) <= 0)
            return answer;
        const ssize_t got = recv(sock_, chunk, sizeof chunk, 0);
        // A reset counts as closed just as an orderly end does.
        if (got <= 0) {
            answer.closed = true;
            return answer;
        }
        answer.bytes.append(chunk, size_t(got));
    }
}

RawClient::Answer exchange(int port, const std::string& request, const std::string& source) {
    RawClient connection(port, source);
    if (!connection.connected())
        return {};
    // Sent from a second thread because the server may answer before it has read everything. With
    // one thread, both sides could block on full buffers for a large request.
    std::thread sender([&] { connection.sendAll(request); });
    RawClient::Answer answer = connection.receiveUntilClosed();
    // The thread uses `connection` and `request` by reference, so it must finish before this
    // function returns.
    sender.join();
    return answer;
}

int statusOf(const std::string& answer) {
    // "HTTP/1.1 " is 9 characters and the code is the next 3, hence at least 12. An empty or
    // foreign answer gives 0, which equals no real status.
    if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12)
        return 0;
    return std::stoi(answer.substr(9, 3));
}
