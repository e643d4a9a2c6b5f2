// http_server.cpp -- the front end on Boost.Beast and Asio: one thread for every socket, a pool
// for the handlers, a parser whose limits refuse what is too large before it is buffered
#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::ip::tcp;

namespace {

// Turns sockets into HttpRequest objects, finds a route for each request, runs its handler and
// writes back the HttpResponse. run() starts acceptLoop, which spawns one serve coroutine per
// admitted connection; serve calls serveOne for one request after another, and that goes through
// handle and answer. Socket work and the bookkeeping in State stay on the thread inside run(), so
// they take no lock; handlers, and the wording of what they throw, run on the pool. I/O errors
// come back as tuple values instead of exceptions, so a coroutine goes on to its clean-up. bind()
// must succeed before run(), and stop() ends it.
constexpr auto asTuple = asio::as_tuple(asio::use_awaitable);
// What a refused client may still send after its answer, read and dropped so that the answer
// is not lost to a reset.
constexpr size_t drainBytes = 4u << 20;
constexpr auto drainTime = std::chrono::seconds(2);

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast below is needed because std::tolower takes only EOF or values that fit an unsigned
    // char, and a byte such as 0xE9 is negative where char is signed.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return beast::iequals(a, b);
}

// Settings are fractional seconds, so 0.25 becomes 250 ms; the cast cuts off whatever is finer
// than the clock's tick.
std::chrono::steady_clock::duration span(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Keeps order and duplicates, so param() finds the first of a name. "a=1&&b&c=x=y" gives (a, "1"),
// (b, "") and (c, "x=y"): empty pieces are skipped, and only the first '=' splits. Splitting comes
// before decoding, so an encoded "%26" or "%3D" stays part of its name or value.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> parameters;
    while (!query.empty()) {
        // find returns npos when no '&' is left; the minimum turns that into the rest of the
        // string, and the one at remove_prefix keeps the removal within what remains.
        const size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        query.remove_prefix(std::min(end + 1, query.size()));
        if (pair.empty())
            continue;
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            parameters.emplace_back(decodeUrl(pair, true), "");
        else
            parameters.emplace_back(decodeUrl(pair.substr(0, equals), true),
                                    decodeUrl(pair.substr(equals + 1), true));
    }
    return parameters;
}

// Why a request whose header has come is refused before its body is read: 0 when it is not.
int headerRefusal(const http::request_parser<http::string_body>::value_type& header,
                  const HttpSettings& settings) {
    size_t fields = 0;
    size_t lengths = 0;
    for (const auto& field : header) {
        ++fields;
        if (field.name() == http::field::content_length)
            ++lengths;
        // The value is compared as a whole, so a list such as "gzip, chunked" is refused as well
        // as an unknown coding.
        if (field.name() == http::field::transfer_encoding &&
            !beast::iequals(field.value(), "chunked"))
            return 400;
    }
    if (fields > settings.headerCount)
        return 431;
    // Equal lengths are as ambiguous to a proxy in front as different ones.
    if (lengths > 1)
        return 400;
    // Body bytes reach the handler as they were sent, with nothing here to unpack them, so the
    // presence of the field is enough, whatever its value.
    if (header.count(http::field::content_encoding))
        return 415;
    return 0;
}

// Whatever is neither of the two limits counts as malformed. serveOne sorts out timeouts and ended
// streams before it calls this, since those clients get no answer.
int parseRefusal(const beast::error_code& error) {
    if (error == http::error::header_limit)
        return 431;
    if (error == http::error::body_limit)
        return 413;
    return 400;
}

}  // namespace

// A '%' without two hex digits after it is kept as it stands and is no error: "100%" and "%zz"
// come out unchanged. "%2F" gives 2 * 16 + 15 = 47, a slash. A decoded "%2B" is appended directly
// and stays '+' even with plusIsSpace, so "a%2Bb+c" becomes "a+b c". The result is never longer
// than the input, which the reservation relies on.
std::string decodeUrl(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '%' && at + 2 < text.size()) {
            const int high = hexValue(text[at + 1]);
            const int low = hexValue(text[at + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                at += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return "";
}

bool HttpRequest::hasParam(std::string_view name) const {
    return std::any_of(query.begin(), query.end(),
                       [&](const auto& parameter) { return parameter.first == name; });
}

std::string HttpRequest::param(std::string_view name) const {
    for (const auto& [key, value] : query)
        if (key == name)
            return value;
    return "";
}

// Old entries go whatever their case, and the new one lands at the end. A header that must appear
// several times, such as Set-Cookie, has to be appended to `headers` directly.
void HttpResponse::setHeader(std::string_view name, std::string value) {
    removeHeader(name);
    headers.emplace_back(std::string(name), std::move(value));
}

void HttpResponse::removeHeader(std::string_view name) {
    std::erase_if(headers, [&](const auto& header) { return sameName(header.first, name); });
}

bool HttpResponse::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return sameName(header.first, name); });
}

// Dropping sharedOwner is what makes content() return the new body; with it still set, the earlier
// shared bytes would be sent in its place.
void HttpResponse::setContent(std::string content, std::string type) {
    body = std::move(content);
    sharedOwner.reset();
    setHeader("Content-Type", std::move(type));
}

void HttpRoutes::add(std::string method, const std::string& pattern, std::string name,
                     HttpHandler handler, size_t bodyLimit) {
    routes_.push_back(
        {std::move(method), std::regex(pattern), std::move(name), std::move(handler), bodyLimit});
}

// Routes are tried in the order they were added and the first match wins, so a narrow pattern must
// be added before a broad one that covers it. The pattern must match the whole path. `matches` is
// touched only on success and leaves out group 0, the full path. The pointer returned points into
// routes_, so a later add() may invalidate it.
const HttpRoute* HttpRoutes::find(std::string_view method, const std::string& path,
                                  std::vector<std::string>& matches) const {
    const std::string_view routed = method == "HEAD" ? "GET" : method;
    for (const HttpRoute& route : routes_) {
        std::smatch match;
        if (route.method != routed || !std::regex_match(path, match, route.pattern))
            continue;
        matches.clear();
        for (size_t group = 1; group < match.size(); ++group)
            matches.push_back(match[group]);
        return &route;
    }
    return nullptr;
}

// Member order matters: acceptor is built on io, and the pool's size is read from settings, so
// both must be declared after what they use. `stopping`, `perClient` and `waiting` are plain
// members because only code on io's thread touches them; a handler on the pool must not.
struct HttpServer::State {
    State(HttpSettings settingsIn, HttpApplication applicationIn)
        : settings(std::move(settingsIn)),
          application(std::move(applicationIn)),
          acceptor(io),
          handlers(size_t(std::max(1, settings.handlerThreads))) {}

    HttpSettings settings;
    HttpApplication application;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::thread_pool handlers;
    bool stopping = false;
    std::atomic<size_t> connections = 0;  // read by the metrics' thread too
    std::map<std::string, size_t> perClient;
    // Connections waiting for their next request, closed when the server stops.
    std::set<beast::tcp_stream*> waiting;

    // Counts the connection on success, so each true must be paired with one release() for the
    // same peer. With a limit of 128, the 128th connection of a peer is taken and the 129th is
    // not. A shared peer skips only its own limit, not the total.
    bool admit(const std::string& peer) {
        const bool shared = std::find(settings.sharedPeers.begin(), settings.sharedPeers.end(),
                                      peer) != settings.sharedPeers.end();
        if (connections >= settings.connectionLimit ||
            (!shared && perClient[peer] >= settings.connectionsPerClient)) {
            // Looking a peer up with [] has already made an entry of 0; without this erase,
            // refused addresses would pile up in the map.
            if (perClient[peer] == 0)
                perClient.erase(peer);
            return false;
        }
        ++connections;
        ++perClient[peer];
        return true;
    }
    void release(const std::string& peer) {
        --connections;
        if (--perClient[peer] == 0)
            perClient.erase(peer);
    }

    awaitable<void> acceptLoop();
    awaitable<void> refuseBusy(tcp::socket socket);
    awaitable<void> serve(tcp::socket socket, std::string peer);
    awaitable<bool> serveOne(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                             const std::string& peer, bool last);
    awaitable<void> answer(beast::tcp_stream& stream, HttpRequest& request, HttpResponse& response,
                           std::string_view route, bool keepAlive,
                           std::chrono::steady_clock::time_point started);
    awaitable<void> drainAndClose(beast::tcp_stream& stream);
    awaitable<void> handle(const HttpRoute* route, HttpRequest& request, HttpResponse& response);
    HttpResponse refusalFor(int status, const std::string& path) const;
};

awaitable<void> HttpServer::State::acceptLoop() {
    for (;;) {
        std::tuple<beast::error_code, tcp::socket> accepted =
            co_await acceptor.async_accept(asTuple);
        // stop() sets the flag before it closes the acceptor, so the aborted accept is seen here
        // as the end and not as an error to retry after a pause.
        if (stopping)
            co_return;
        tcp::socket& socket = std::get<1>(accepted);
        if (std::get<0>(accepted)) {
            // Out of descriptors: the connections already open go on; wait for one to end.
            asio::steady_timer pause(io, std::chrono::milliseconds(50));
            co_await pause.async_wait(asTuple);
            continue;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        // This call overwrites the result of set_option, so the check below concerns the address
        // alone: a client already gone has none and is dropped before it is counted.
        const tcp::endpoint remote = socket.remote_endpoint(ignored);
        if (ignored)
            continue;
        std::string peer = remote.address().to_string();
        if (!admit(peer)) {
            asio::co_spawn(io, refuseBusy(std::move(socket)), asio::detached);
            continue;
        }
        asio::co_spawn(io, serve(std::move(socket), std::move(peer)), asio::detached);
    }
}

// These connections were not admitted, so they are not in the counts and must not be released. The
// answer is static because the asynchronous write refers to its bytes without copying them.
awaitable<void> HttpServer::State::refuseBusy(tcp::socket socket) {
    static const std::string body =
        "{\"error\":\"too many connections at once\",\"code\":\"too_many_connections\"}";
    static const std::string busy =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nConnection: close\r\n"
        "Content-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    beast::tcp_stream stream(std::move(socket));
    stream.expires_after(std::chrono::seconds(1));
    co_await asio::async_write(stream, asio::buffer(busy), asTuple);
    co_await drainAndClose(stream);
}

// Runs from admission to release(), which every way out of the loop reaches. A non-empty buffer
// means that bytes of the next request came along with the last one; the wait is then skipped, as
// the socket might stay silent while a whole request lies in memory.
awaitable<void> HttpServer::State::serve(tcp::socket socket, std::string peer) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    for (size_t served = 0; served < settings.requestsPerConnection && !stopping; ++served) {
        // The first byte of the request: the first within the request time, the later ones
        // within the idle time; a server that stops closes the connections that wait.
        if (buffer.size() == 0) {
            stream.expires_after(
                span(served == 0 ? settings.requestSeconds : settings.idleSeconds));
            // The stream is listed only while it waits between requests, and taken out as soon as
            // the read returns. stop() therefore cancels idle connections and leaves a request in
            // progress alone.
            waiting.insert(&stream);
            const std::tuple<beast::error_code, size_t> read =
                co_await stream.async_read_some(buffer.prepare(4096), asTuple);
            waiting.erase(&stream);
            if (std::get<0>(read))
                break;
            buffer.commit(std::get<1>(read));
        }
        // Known before the request is served, so that its answer can announce the close: with a
        // limit of 1000, that is the request with served == 999.
        const bool last = served + 1 == settings.requestsPerConnection;
        if (!co_await serveOne(stream, buffer, peer, last))
            break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    release(peer);
}

// Returns whether the connection may carry another request. The order is by cost: header, route,
// refusals that need only the header, then the body and the handler. Each refusal drains the
// connection and returns false, because unread body bytes would otherwise be taken for the next
// request.
awaitable<bool> HttpServer::State::serveOne(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                            const std::string& peer, bool last) {
    const auto started = std::chrono::steady_clock::now();
    // One deadline covers header and body together. It is not renewed between reads, so a client
    // cannot stretch it by sending a few bytes at a time.
    stream.expires_after(span(settings.requestSeconds));
    http::request_parser<http::string_body> parser;
    parser.header_limit(std::uint32_t(settings.headerBytes));
    // The route's limit is weighed once the header is in.
    parser.body_limit(boost::none);
    HttpRequest request;
    request.peer = peer;
    const beast::error_code headerError =
        std::get<0>(co_await http::async_read_header(stream, buffer, parser, asTuple));
    if (headerError) {
        // A client that timed out or hung up gets no answer; the rest is a limit or a malformed
        // header, answered with an empty path since none has been parsed.
        if (headerError != beast::error::timeout && headerError != asio::error::eof &&
            headerError != asio::error::connection_reset) {
            HttpResponse refused = refusalFor(parseRefusal(headerError), "");
            co_await answer(stream, request, refused, "", false, started);
            co_await drainAndClose(stream);
        }
        co_return false;
    }
    const auto& header = parser.get();
    request.method = std::string(header.method_string());
    request.target = std::string(header.target());
    const std::string_view target = header.target();
    const size_t question = target.find('?');
    // The target is split before decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?c=1" gives the path "/a?b" and the parameter c.
    request.path = decodeUrl(target.substr(0, question), false);
    if (question != std::string_view::npos)
        request.query = parseQuery(target.substr(question + 1));
    for (const auto& field : header)
        request.headers.emplace_back(lower(field.name_string()), std::string(field.value()));

    // Looked up before the refusals so that they are logged under the route's name, and because
    // the body's limit depends on the route.
    const HttpRoute* route =
        application.routes->find(request.method, request.path, request.matches);
    const std::string_view routeName =
        route ? std::string_view(route->name) : std::string_view(application.fallbackName);
    if (const int refusal = headerRefusal(header, settings)) {
        HttpResponse refused = refusalFor(refusal, request.path);
        co_await answer(stream, request, refused, routeName, false, started);
        co_await drainAndClose(stream);
        co_return false;
    }
    const size_t bodyLimit = route ? route->bodyLimit : smallBodyLimit;
    // The parser weighs a Content-Length against its limit as the header ends, before the
    // route's is known: a chunked body meets the route's limit as it comes.
    if (parser.content_length().value_or(0) > bodyLimit) {
        HttpResponse refused = refusalFor(413, request.path);
        co_await answer(stream, request, refused, routeName, false, started);
        co_await drainAndClose(stream);
        co_return false;
    }
    parser.body_limit(bodyLimit);
    // Sent only after the header has passed every check: a client that waits for this line is
    // refused without sending its body.
    if (!parser.is_done() && beast::iequals(header[http::field::expect], "100-continue")) {
        static const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        co_await asio::async_write(stream, asio::buffer(goOn), asTuple);
    }
    const beast::error_code bodyError =
        std::get<0>(co_await http::async_read(stream, buffer, parser, asTuple));
    if (bodyError) {
        if (bodyError != beast::error::timeout && bodyError != asio::error::eof &&
            bodyError != http::error::partial_message) {
            HttpResponse refused = refusalFor(parseRefusal(bodyError), request.path);
            co_await answer(stream, request, refused, routeName, false, started);
            co_await drainAndClose(stream);
        }
        co_return false;
    }
    request.body = std::move(parser.get().body());
    const bool keepAlive = parser.get().keep_alive() && !last && !stopping;
    HttpResponse response;
    co_await handle(route, request, response);
    request.body.clear();
    // A handler that answers 400 ends the connection as well, and the client is told so by the
    // answer's Connection header.
    const bool kept = keepAlive && response.status != 400;
    co_await answer(stream, request, response, routeName, kept, started);
    co_return kept;
}

// The lambda holds references into the frame of serveOne, which stays suspended until the pool is
// done, so a handler may block without holding up other sockets. It must not keep the request or
// response after it returns.
awaitable<void> HttpServer::State::handle(const HttpRoute* route, HttpRequest& request,
                                          HttpResponse& response) {
    const HttpHandler& handler = route ? route->handler : application.fallback;
    // On the pool, and back to the sockets' thread when done.
    co_await asio::co_spawn(
        handlers,
        [&]() -> awaitable<void> {
            try {
                handler(request, response);
            } catch (const std::exception& error) {
                // Whatever the handler had set before it threw is discarded, so failure starts
                // from an empty response with status 200.
                response = HttpResponse();
                application.failure(error, response);
            }
            co_return;
        },
        asio::use_awaitable);
}

// The status is set first because the refusal callback gets no other word of the reason.
HttpResponse HttpServer::State::refusalFor(int status, const std::string& path) const {
    HttpResponse response;
    response.status = status;
    application.refusal(path, response);
    return response;
}

// Every answer but the one of refuseBusy goes through here. `content` is a view, and the message
// body points to the same bytes, so the response must outlive the write. A failed write is not
// reported: the exchange is still logged, and a connection meant to be kept ends at its next read.
awaitable<void> HttpServer::State::answer(beast::tcp_stream& stream, HttpRequest& request,
                                          HttpResponse& response, std::string_view route,
                                          bool keepAlive,
                                          std::chrono::steady_clock::time_point started) {
    for (const auto& [name, value] : application.defaultHeaders)
        if (!response.hasHeader(name))
            response.headers.emplace_back(name, value);
    const std::string_view content = response.content();
    const bool head = request.method == "HEAD";
    const bool bodiless = response.status == 304 || response.status == 204;
    http::response<http::span_body<const char>> message;
    message.result(unsigned(response.status));
    message.version(11);
    // insert keeps repeated names as separate fields, where set would leave only the last.
    for (const auto& [name, value] : response.headers)
        message.insert(name, value);
    // A HEAD answer carries the length that GET would have, but no body; 204 and 304 carry
    // neither.
    if (!bodiless)
        message.set(http::field::content_length, std::to_string(content.size()));
    if (!head && !bodiless)
        message.body() = {content.data(), content.size()};
    message.keep_alive(keepAlive);
    stream.expires_after(span(settings.responseSeconds));
    co_await http::async_write(stream, message, asTuple);
    if (application.answered) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        application.answered({request, route, response.status, head ? 0 : content.size(), seconds});
    }
}

// Closing a socket with unread input can make the system send a reset, which may destroy the
// answer before the client reads it. So only the sending side is shut here, and input is read
// until the client closes, the byte limit is reached or the time, set once for the whole loop,
// runs out.
awaitable<void> HttpServer::State::drainAndClose(beast::tcp_stream& stream) {
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.expires_after(drainTime);
    std::vector<char> sink(65536);
    for (size_t drained = 0; drained < drainBytes;) {
        const std::tuple<beast::error_code, size_t> read =
            co_await stream.async_read_some(asio::buffer(sink), asTuple);
        if (std::get<0>(read))
            break;
        drained += std::get<1>(read);
    }
}

HttpServer::HttpServer(HttpSettings settings, HttpApplication application)
    : state_(std::make_unique<State>(std::move(settings), std::move(application))) {}

// Waits for the pool's threads before State and its settings, callbacks and sockets are destroyed.
HttpServer::~HttpServer() {
    state_->handlers.join();
}

// The host must be a numeric address, as names are not resolved: "localhost" fails. Each step runs
// only if the one before succeeded, so the error reported is the first one.
Result<int> HttpServer::bind(const std::string& host, int port) {
    beast::error_code error;
    const asio::ip::address address = asio::ip::make_address(host, error);
    if (error)
        return Failure{"not an address: " + host};
    const tcp::endpoint endpoint(address, uint16_t(port));
    tcp::acceptor& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        return Failure{lower(error.message())};
    // Asked of the socket, not taken from the argument, since port 0 lets the system choose.
    return int(acceptor.local_endpoint().port());
}

// Blocks the caller, whose thread becomes the sockets' thread. It returns when no coroutine has
// work left, which takes stop() and the end of the requests in progress.
void HttpServer::run() {
    asio::co_spawn(state_->io, state_->acceptLoop(), asio::detached);
    state_->io.run();
}

size_t HttpServer::connections() const {
    return state_->connections;
}

// Posting moves the work onto the sockets' thread, which is what lets another thread call this
// without a lock on State. Cancelled reads complete later through io, so no stream leaves
// `waiting` during the loop.
void HttpServer::stop() {
    asio::post(state_->io, [state = state_.get()] {
        state->stopping = true;
        beast::error_code ignored;
        state->acceptor.close(ignored);
        for (beast::tcp_stream* stream : state->waiting)
            stream->cancel();
    });
}
