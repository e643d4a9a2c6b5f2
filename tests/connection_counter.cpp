// connection_counter.cpp -- preloaded into a program, notes each of its connects to an IP
// address in the file SKYWARD_CONNECTIONS_LOG, so that a test can count its network requests
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

using ConnectCall = int (*)(int, const sockaddr*, socklen_t);

void noteConnection(int family) {
    const char* path = std::getenv("SKYWARD_CONNECTIONS_LOG");
    if (!path)
        return;
    const int log = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log < 0)
        return;
    const char* line = family == AF_INET ? "inet\n" : "inet6\n";
    [[maybe_unused]] const ssize_t written = write(log, line, std::strlen(line));
    close(log);
}

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    static const auto realConnect = reinterpret_cast<ConnectCall>(dlsym(RTLD_NEXT, "connect"));
    if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6))
        noteConnection(address->sa_family);
    return realConnect(fd, address, length);
}
