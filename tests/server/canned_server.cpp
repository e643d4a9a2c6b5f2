// canned_server.cpp -- a listening socket, one thread, the same reply to every request
#include "tests/server/canned_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace {

// Runs a loopback TCP server for tests on a single thread: a listening socket is opened on a port
// the kernel picks, and serve takes one connection at a time, reads it up to the blank line and
// sends the fixed bytes. Polling with a timeout lets the loop look at stopping_ between
// connections, which is how the destructor ends it. The port is read back after binding, because
// sin_port stays 0 until then.
int listeningSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no listening socket");
    port = ntohs(address.sin_port);
    return fd;
}

bool readable(int fd, int milliseconds) {
    pollfd descriptor{fd, POLLIN, 0};
    return poll(&descriptor, 1, milliseconds) > 0;
}

void readRequestHead(int fd) {
    std::string request;
    char chunk[4096];
    // The blank line may be split between two reads, so the whole text so far is searched.
    while (request.find("\r\n\r\n") == std::string::npos && readable(fd, 10000)) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return;
        request.append(chunk, size_t(got));
    }
}

void writeAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (put <= 0)
            return;
        written += size_t(put);
    }
}

}  // namespace

CannedServer::CannedServer(std::string reply, bool silent)
    : reply_(std::move(reply)), silent_(silent), listenFd_(listeningSocket(port_)) {
    // Started in the body, once the members that serve uses are initialised.
    thread_ = std::thread([this] { serve(); });
}

CannedServer::~CannedServer() {
    stopping_ = true;
    // The join comes before the close, since serve polls and accepts on listenFd_ until it
    // returns.
    thread_.join();
    close(listenFd_);
}

void CannedServer::serve() {
    std::vector<int> held;
    while (!stopping_) {
        // The 50 ms wait bounds how long an idle server takes to see stopping_.
        if (!readable(listenFd_, 50))
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++connections_;
        readRequestHead(fd);
        if (silent_) {
            held.push_back(fd);
            continue;
        }
        writeAll(fd, reply_);
        shutdown(fd, SHUT_WR);
        close(fd);
    }
    for (const int fd : held)
        close(fd);
}

std::string httpReply(int status, const std::string& body, const std::string& type) {
    return "HTTP/1.1 " + std::to_string(status) + " Canned\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

int refusingPort() {
    int port = 0;
    const int fd = listeningSocket(port);
    close(fd);
    return port;
}
