// refusal.h -- why the board refuses a request: a stable code, which the page and the window
// read, beside a text for people, which may change
#pragma once

#include <string>

struct Refusal {
    std::string code;  // lower_snake_case, never changed once given
    std::string message;

    bool operator==(const Refusal&) const = default;
};
