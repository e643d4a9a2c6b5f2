// canned_server.h -- a TCP server on 127.0.0.1 that answers every request with the same bytes,
// or with none: a board that misbehaves, for the board client's tests
#pragma once

#include <atomic>
#include <string>
#include <thread>

class CannedServer {
  public:
    // Each connection's request is read to its blank line, then `reply` is written and the
    // connection closed; an empty reply closes it unanswered. With `silent` nothing is written
    // and the connection is held until the server goes.
    explicit CannedServer(std::string reply, bool silent = false);
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }

  private:
    void serve();

    std::string reply_;
    bool silent_;
    int port_ = 0;  // set with the socket, so before it
    int listenFd_ = -1;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// An HTTP answer with `status` and `body`, closed after it.
std::string httpReply(int status, const std::string& body,
                      const std::string& type = "application/json");
// A port on 127.0.0.1 that nothing listens on.
int refusingPort();
