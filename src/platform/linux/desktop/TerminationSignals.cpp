// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

namespace wakecup::linux_backend {

namespace {

// Carries Unix signals into the Qt event loop through a pipe. The signal handler only writes the
// signal number as one byte; a notifier on the read end then wakes the loop, where the callback
// may do work that is forbidden inside a signal handler. This descriptor is shared by the whole
// process, so the code serves one live instance at a time.
std::atomic<int> writeEnd{-1};

extern "C" void onSignal(int signalNumber) {
    // write() may change errno, which the interrupted code might be about to read.
    const int savedErrno = errno;
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // Non-blocking: a full pipe already holds a pending wake-up.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

struct TerminationSignals::Saved {
    std::vector<std::pair<int, struct sigaction>> actions;
};

TerminationSignals::TerminationSignals(std::initializer_list<int> signalNumbers,
                                       std::function<void(int)> handler)
    : handler_(std::move(handler)), saved_(std::make_unique<Saved>()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd_.reset(fds[0]);
    // Stored before the handlers are installed, so even the earliest signal finds the pipe.
    writeEnd.store(fds[1]);

    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : signalNumbers) {
        struct sigaction previous{};
        if (::sigaction(signalNumber, &action, &previous) == 0) {
            saved_->actions.emplace_back(signalNumber, previous);
        }
    }
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
}

TerminationSignals::~TerminationSignals() {
    // The previous handlers return first, so later signals no longer need the pipe closed below.
    for (const auto& [signalNumber, previous] : saved_->actions) {
        ::sigaction(signalNumber, &previous, nullptr);
    }
    notifier_.reset();
    // The write end stays a bare descriptor: the signal handler reads it from an atomic.
    const int fd = writeEnd.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
    }
    readEnd_.reset();
}

// Reads until the non-blocking pipe is empty: 20 waiting bytes take reads of 16 and 4, then a
// failing one ends the loop.
void TerminationSignals::drain() {
    unsigned char buffer[16];
    for (;;) {
        const auto count = ::read(readEnd_.get(), buffer, sizeof buffer);
        if (count <= 0) {
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            if (handler_) {
                handler_(buffer[i]);
            }
        }
    }
}

}  // namespace wakecup::linux_backend
