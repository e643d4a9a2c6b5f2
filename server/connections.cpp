// connections.cpp -- a stream over the socket that keeps to the deadlines, the keep-alive loop
// around the library's request processing, and the growing set of connection threads
#include "server/connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Set while a connection over the limit is closed on the accepting thread.
thread_local bool refusingConnection = false;

// How often a connection waiting for its next request looks whether the server stops.
constexpr auto stopCheck = std::chrono::milliseconds(100);

// Takes fractions: 2.5 is two and a half seconds from now on the steady clock, which changes to
// the system time do not move.
Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits for `events` on `sock` until `deadline`: false when the time is up first.
bool waitUntil(int sock, short events, Clock::time_point deadline) {
    // Goes round again after a signal or a capped wait, working out the time left anew so that
    // interruptions do not extend the deadline.
    for (;;) {
        // The cast drops fractions, so less than a whole millisecond left counts as time up.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{sock, events, 0};
        // The cap keeps the count within an int. With 90 seconds left, poll waits up to 60 and the
        // next round takes the rest.
        const int ready = poll(&descriptor, 1, int(std::min<int64_t>(left.count(), 60000)));
        // Also true when poll reports an error or a hang-up; the recv or send that follows then
        // brings it out.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// For any other address family the text is empty and port keeps its value.
std::string addressText(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto& ip4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &ip4.sin_addr, text, sizeof text);
        port = ntohs(ip4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& ip6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &ip6.sin6_addr, text, sizeof text);
        port = ntohs(ip6.sin6_port);
    }
    return text;
}

// What the library reads requests from and writes responses to. Reads share one deadline per
// request and writes one per response, so progress in small pieces gains no time. It does not
// close the socket, and it keeps a reference to the settings.
class DeadlineStream final : public httplib::Stream {
  public:
    DeadlineStream(int sock, const ConnectionSettings& settings)
        : sock_(sock), settings_(settings) {}

    // A new request may now come, within the request deadline; its response has its own.
    void startRequest() {
        readDeadline_ = after(settings_.requestSeconds);
        // The next write then starts a new response deadline. The buffer is left alone, since it
        // may already hold the start of this request.
        writing_ = false;
    }
    // Has to be asked before poll, which knows nothing of bytes already taken off the socket.
    bool hasBuffered() const { return offset_ < filled_; }

    bool is_readable() const override {
        return hasBuffered() || waitUntil(sock_, POLLIN, readDeadline_);
    }
    bool is_writable() const override { return waitUntil(sock_, POLLOUT, writeDeadline()); }

    ssize_t read(char* ptr, size_t size) override {
        if (!hasBuffered()) {
            if (!waitUntil(sock_, POLLIN, readDeadline_))
                return -1;
            // A read as large as the buffer goes straight to the caller's memory and saves a copy;
            // smaller ones are served from the buffer to save system calls.
            if (size >= buffer_.size())
                return receive(ptr, size);
            const ssize_t got = receive(buffer_.data(), buffer_.size());
            // 0 means the peer closed and -1 an error. The offsets are untouched, so the buffer
            // still counts as empty.
            if (got <= 0)
                return got;
            offset_ = 0;
            filled_ = size_t(got);
        }
        // May give less than asked: with 100 bytes buffered, a read of 30 leaves 70, and a
        // following read of 200 gets those 70.
        const size_t count = std::min(size, filled_ - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, count);
        offset_ += count;
        return ssize_t(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        // The first write fixes the deadline for the whole response; later writes do not move it.
        if (!writing_) {
            writing_ = true;
            writeDeadline_ = after(settings_.responseSeconds);
        }
        if (!waitUntil(sock_, POLLOUT, writeDeadline_))
            return -1;
        for (;;) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // could end the process. The count may be less than size, and the caller sends the
            // rest.
            const ssize_t sent = send(sock_, ptr, size, MSG_NOSIGNAL);
            if (sent >= 0 || errno != EINTR)
                return sent;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = addressText(address, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ip = addressText(address, port);
    }
    socket_t socket() const override { return sock_; }

  private:
    // Before the first write this offers the full response time without starting it, as asking
    // whether the socket is writable is not yet a write.
    Clock::time_point writeDeadline() const {
        return writing_ ? writeDeadline_ : after(settings_.responseSeconds);
    }
    ssize_t receive(char* into, size_t size) {
        for (;;) {
            const ssize_t got = recv(sock_, into, size, 0);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    int sock_;
    const ConnectionSettings& settings_;
    // Construction starts the first request's deadline, which is why the loop calls startRequest
    // only for later ones.
    Clock::time_point readDeadline_ = after(settings_.requestSeconds);
    Clock::time_point writeDeadline_;
    bool writing_ = false;
    std::array<char, 16384> buffer_{};
    size_t offset_ = 0;
    size_t filled_ = 0;
};

// One thread per connection being served, made when no idle one is there, up to the limit;
// a thread idle for a while ends. A connection past the limit is closed at once.
class ConnectionThreads final : public httplib::TaskQueue {
  public:
    explicit ConnectionThreads(size_t limit) : limit_(limit) {}

    void enqueue(std::function<void()> task) override {
        std::unique_lock lock(mutex_);
        joinFinished();
        // Queued connections count along with those being served, as each will need a thread.
        if (busy_ + tasks_.size() >= limit_) {
            lock.unlock();
            // Runs the task here with the flag set, and process_and_close_socket then sends a 503
            // instead of serving. The flag is per thread, so the workers do not see it, and the
            // lock is free meanwhile.
            refusingConnection = true;
            task();
            refusingConnection = false;
            return;
        }
        tasks_.push_back(std::move(task));
        // Compares with the queue's length and not with zero: a thread already notified still
        // counts as idle until it wakes. With one idle and two queued, a second thread is made.
        if (idle_ < tasks_.size()) {
            // The new thread first waits for the lock held here, so its entry in threads_ exists
            // before it can report itself finished.
            std::thread thread([this] { work(); });
            const std::thread::id id = thread.get_id();
            threads_.emplace(id, std::move(thread));
        }
        lock.unlock();
        ready_.notify_one();
    }

    void shutdown() override {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        lock.unlock();
        ready_.notify_all();
        lock.lock();
        // The threads are taken out under the lock but joined without it, because each needs the
        // lock to leave work().
        std::map<std::thread::id, std::thread> threads = std::move(threads_);
        lock.unlock();
        for (auto& [id, thread] : threads)
            thread.join();
    }

  private:
    static constexpr auto idleLife = std::chrono::seconds(30);

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            // False only when the idle time ran out with nothing to do. The counts change under
            // the lock, so enqueue sees them consistent.
            const bool woken =
                ready_.wait_for(lock, idleLife, [&] { return stopping_ || !tasks_.empty(); });
            --idle_;
            // Tasks are looked at before stopping_, so connections still queued at shutdown are
            // run before the threads end.
            if (tasks_.empty()) {
                if (stopping_ || !woken) {
                    // A thread cannot join itself, so it leaves its id for the next enqueue to
                    // join; shutdown joins any still in threads_.
                    finished_.push_back(std::this_thread::get_id());
                    return;
                }
                continue;
            }
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            // Raised before the lock is released, so a task that has left the queue still counts
            // towards the limit.
            ++busy_;
            lock.unlock();
            task();
            lock.lock();
            --busy_;
        }
    }

    // Joins the threads that ended idle; the caller holds the lock.
    void joinFinished() {
        for (const std::thread::id id : finished_) {
            auto found = threads_.find(id);
            if (found != threads_.end()) {
                // Waits only briefly: a thread lists itself as its last act and has let go of the
                // lock by the time this runs.
                found->second.join();
                threads_.erase(found);
            }
        }
        finished_.clear();
    }

    size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> finished_;
    size_t idle_ = 0;
    size_t busy_ = 0;
    bool stopping_ = false;
};

void closeSocket(int sock) {
    shutdown(sock, SHUT_RDWR);
    close(sock);
}

}  // namespace

BoardHttpServer::BoardHttpServer(ConnectionSettings settings) : settings_(settings) {
    // The library takes ownership of the queue it gets from this function.
    new_task_queue = [limit = settings.connectionLimit] { return new ConnectionThreads(limit); };
    // Only for the Keep-Alive header the library writes: the loop below keeps to them.
    set_keep_alive_max_count(settings.requestsPerConnection);
    // The library takes whole seconds; rounding up keeps 0.5 from becoming 0.
    set_keep_alive_timeout(time_t(std::ceil(settings.idleSeconds)));
}

void BoardHttpServer::widenBacklog(int backlog) {
    const socket_t sock = svr_sock_;
    // Calling listen again on a listening socket changes its queue length. Before binding there is
    // no socket, and the call does nothing.
    if (sock != INVALID_SOCKET)
        ::listen(sock, backlog);
}

bool BoardHttpServer::process_and_close_socket(socket_t sock) {
    if (refusingConnection) {
        static const std::string body = "{\"error\":\"too many connections at once\"}";
        static const std::string busy =
            "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nConnection: close\r\n"
            "Content-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        // This runs on the accepting thread, so it must not wait: no request is read, and
        // MSG_DONTWAIT gives up if the socket cannot take the answer at once.
        send(sock, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        closeSocket(sock);
        return false;
    }
    DeadlineStream stream(sock, settings_);
    bool served = false;
    for (size_t left = settings_.requestsPerConnection; left > 0; --left) {
        // Wait for the request's first byte (the first request within its deadline, a later
        // one within the idle time), or for the server to stop.
        const bool first = left == settings_.requestsPerConnection;
        const Clock::time_point waitEnd =
            after(first ? settings_.requestSeconds : settings_.idleSeconds);
        // A client may send its next request along with the last one; those bytes are already in
        // the buffer and poll would not report them.
        bool coming = stream.hasBuffered();
        // Waits in slices of stopCheck, so an idle connection notices a stopping server without
        // sitting out its full time.
        while (!coming && svr_sock_ != INVALID_SOCKET && Clock::now() < waitEnd)
            coming = waitUntil(sock, POLLIN, std::min(waitEnd, Clock::now() + stopCheck));
        if (!coming)
            break;
        // Called once the first byte is there, so idle waiting does not use up the request's
        // deadline.
        if (!first)
            stream.startRequest();
        // Read once, so that the response announcing the close and the loop ending agree even if
        // the server stops during the request.
        const bool stopping = svr_sock_ == INVALID_SOCKET;
        bool closed = false;
        served = process_request(stream, left == 1 || stopping, closed, [](httplib::Request&) {});
        if (!served || closed || stopping)
            break;
    }
    closeSocket(sock);
    return served;
}
