// end_signals.cpp -- a flag set from the signal handler, read by the host's event pump
#include "hosts/headless/end_signals.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <iterator>

namespace {

constexpr int endSignals[] = {SIGINT, SIGTERM};

std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the handler may only touch a lock-free flag");
// Which of endSignals are caught; set before the handler is installed, only read after.
bool caught[std::size(endSignals)] = {};

void setAction(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void markEnd(int) {
    signalled.store(true);
    for (size_t i = 0; i < std::size(endSignals); ++i) {
        if (caught[i])
            setAction(endSignals[i], SIG_DFL);
    }
}

bool ignored(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void catchEndSignals() {
    for (size_t i = 0; i < std::size(endSignals); ++i) {
        caught[i] = !ignored(endSignals[i]);
        if (caught[i])
            setAction(endSignals[i], markEnd);
    }
}

bool endSignalled() {
    return signalled.load();
}
