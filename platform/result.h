// result.h -- what an operation outside the machine gives back: its value, or why it failed
//
// The one way to fail above the machine (command line, scripts, trace and picture files):
// the reason is a text for the user. Inside the machine a failing service raises the fatal
// error instead.
#pragma once

#include <string>
#include <utility>
#include <variant>

struct Failure {
    std::string reason;
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : outcome_(std::move(value)) {}
    Result(Failure failure) : outcome_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(outcome_); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    T& value() { return std::get<T>(outcome_); }
    const T& value() const { return std::get<T>(outcome_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // Only when not ok().
    const std::string& error() const { return std::get<Failure>(outcome_).reason; }

  private:
    std::variant<T, Failure> outcome_;
};

// The result of an operation that gives nothing back but may fail.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return failure_.reason; }

  private:
    Failure failure_;
    bool failed_ = false;
};

using Status = Result<void>;
