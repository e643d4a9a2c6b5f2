// connections.h -- the HTTP server's connections: a thread each, made as connections come, and
// deadlines on whole requests and responses rather than on single reads
//
// A client that sends a byte a second never waits long on any one read, so only a deadline on
// the whole request drops it. The threads grow with the connections, up to a limit, so idle
// connections cannot keep a new client out until that limit.
#pragma once

#include <httplib.h>

#include <cstddef>

struct ConnectionSettings {
    double requestSeconds = 10;   // a request's line, headers and body must all come within this
    double idleSeconds = 5;       // a kept-alive connection waits this long for its next request
    double responseSeconds = 60;  // a response must be taken within this
    size_t connectionLimit = 4096;
    size_t requestsPerConnection = 1000;
};

class BoardHttpServer : public httplib::Server {
  public:
    explicit BoardHttpServer(ConnectionSettings settings);
    // Lets the listening socket queue this many connections not yet accepted (the library
    // asks for 5); call after binding.
    void widenBacklog(int backlog);

  private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionSettings settings_;
};
