// SPDX-License-Identifier: MIT
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/posix/UniqueFd.h"

namespace wakecup::linux_backend {

// Turns the given signals into one call of `handler` on the main thread per signal received,
// through a self-pipe watched by the event loop. The previous dispositions come back on
// destruction. One instance at a time.
class TerminationSignals {
  public:
    TerminationSignals(std::initializer_list<int> signalNumbers, std::function<void(int)> handler);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up.
    bool isActive() const { return notifier_ != nullptr; }

  private:
    void drain();

    std::function<void(int)> handler_;
    posix::UniqueFd readEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace wakecup::linux_backend
