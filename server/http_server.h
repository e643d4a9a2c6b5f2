// http_server.h -- the board's HTTP front end: requests and responses of our own, routes, and
// a server that holds its limits by itself (bodies, headers, connections per client and in
// all, deadlines on whole requests), whatever the client sends
//
// Everything of the HTTP library stays in http_server.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

struct HttpRequest {
    std::string method;  // HEAD is routed as GET, with this left "HEAD"
    std::string target;  // as sent
    std::string path;    // decoded
    std::vector<std::pair<std::string, std::string>> query;    // decoded, '+' a space
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::string peer;                  // the connection's address
    std::vector<std::string> matches;  // the route's groups

    // The first header of that name (any case), or "".
    std::string header(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    // The first parameter of that name, or "".
    std::string param(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A body kept elsewhere (a file of the site), used instead of `body` when set.
    std::shared_ptr<const void> sharedOwner;
    std::string_view sharedBody;

    // Replaces every header of that name.
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);
    bool hasHeader(std::string_view name) const;
    void setContent(std::string content, std::string type);
    std::string_view content() const { return sharedOwner ? sharedBody : body; }
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

// Smallest bodies everywhere, but where a route takes more.
inline constexpr size_t smallBodyLimit = 16 * 1024;

struct HttpRoute {
    std::string method;
    std::regex pattern;  // of the whole decoded path
    std::string name;    // for the log and the metrics: "/api/games/{id}"
    HttpHandler handler;
    size_t bodyLimit = smallBodyLimit;
};

class HttpRoutes {
  public:
    void add(std::string method, const std::string& pattern, std::string name, HttpHandler handler,
             size_t bodyLimit = smallBodyLimit);
    // The route for the method and decoded path, with its groups put in `matches`.
    const HttpRoute* find(std::string_view method, const std::string& path,
                          std::vector<std::string>& matches) const;

  private:
    std::vector<HttpRoute> routes_;
};

// What one request came to, for the access log and the metrics.
struct HttpExchange {
    const HttpRequest& request;  // with no body
    std::string_view route;      // the route's name, or "" when none took it
    int status = 0;
    size_t bytes = 0;  // of the response's body
    double seconds = 0;
};

struct HttpSettings {
    double requestSeconds = 10;   // a request's line, headers and body must all come within this
    double idleSeconds = 5;       // a kept-alive connection waits this long for its next request
    double responseSeconds = 60;  // a response must be taken within this
    size_t connectionLimit = 4096;
    size_t connectionsPerClient = 128;
    size_t requestsPerConnection = 1000;
    size_t headerBytes = 16 * 1024;  // the request's header, as the parser counts it
    size_t headerCount = 100;
    int handlerThreads = 32;  // handlers may wait (a replay, the database)
    // Peers whose connections count towards the total only: proxies in front, through which
    // every client comes.
    std::vector<std::string> sharedPeers;
};

struct HttpApplication {
    const HttpRoutes* routes = nullptr;
    // Answers a request that no route takes.
    HttpHandler fallback;
    // Words a refusal the server makes by itself (a bad request, a body too large).
    std::function<void(const std::string& path, HttpResponse&)> refusal;
    // Answers a request whose handler threw, with what it threw.
    std::function<void(const std::exception& error, HttpResponse&)> failure;
    // The route's name of the requests that the fallback answers.
    std::string fallbackName;
    // Added to every response that has none of that name.
    std::vector<std::pair<std::string, std::string>> defaultHeaders;
    // Told of every request answered, on the server's own thread.
    std::function<void(const HttpExchange&)> answered;
};

class HttpServer {
  public:
    HttpServer(HttpSettings settings, HttpApplication application);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the port alone (a second server on it fails); port 0 takes any free one. The port
    // taken, or why not.
    Result<int> bind(const std::string& host, int port);
    // Serves until stop(), then finishes the requests that have begun.
    void run();
    // From any thread.
    void stop();
    // The connections being served, from any thread.
    size_t connections() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// %XX decoded; with `plusIsSpace` (a query), '+' too.
std::string decodeUrl(std::string_view text, bool plusIsSpace);
