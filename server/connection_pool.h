// connection_pool.h -- database connections lent to one request at a time, made as needed up
// to a limit; a connection found broken is thrown away instead of coming back
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

template <typename Connection>
class ConnectionPool {
  public:
    using Maker = std::function<std::unique_ptr<Connection>()>;

    ConnectionPool(Maker make, size_t limit) : make_(std::move(make)), limit_(limit) {}

    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : pool_(pool), connection_(std::move(connection)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (connection_)
                pool_.giveBack(std::move(connection_));
            else
                pool_.forget();
        }
        Connection& operator*() { return *connection_; }
        Connection* operator->() { return connection_.get(); }
        // The connection is broken: it is closed instead of lent again.
        void discard() { connection_.reset(); }

      private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> connection_;
    };

    // A connection, waiting for one to come back when `limit` are lent. A failure to connect
    // propagates from the maker.
    Lease lend() {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [&] { return !idle_.empty() || made_ < limit_; });
        if (!idle_.empty()) {
            std::unique_ptr<Connection> connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
        ++made_;
        lock.unlock();
        try {
            return Lease(*this, make_());
        } catch (...) {
            forget();
            throw;
        }
    }

  private:
    void giveBack(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(connection));
        }
        returned_.notify_one();
    }
    void forget() {
        {
            std::lock_guard lock(mutex_);
            --made_;
        }
        returned_.notify_one();
    }

    Maker make_;
    size_t limit_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    size_t made_ = 0;
};
