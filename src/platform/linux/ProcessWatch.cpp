// SPDX-License-Identifier: MIT
#include "platform/linux/ProcessWatch.h"

#include <signal.h>

#include <chrono>
#include <utility>

namespace wakecup::linux_backend {

ProcessWatch::ProcessWatch(const std::string& executable, const std::vector<std::string>& arguments,
                           const platform::SpawnOptions& options,
                           std::optional<platform::Seconds> timeout, Finished finished,
                           QObject* parent)
    : QObject(parent),
      child_(platform::startProcess(executable, arguments, options)),
      launched_(child_.launched()),
      finished_(std::move(finished)) {
    if (!launched_) {
        // Reported from the event loop like any other end, never from inside the constructor.
        QTimer::singleShot(0, this, [this] { report({}); });
        return;
    }
    if (child_.outputDescriptor() >= 0) {
        output_ =
            std::make_unique<QSocketNotifier>(child_.outputDescriptor(), QSocketNotifier::Read);
        connect(output_.get(), &QSocketNotifier::activated, this, [this] {
            if (!child_.readOutput()) {
                // At its end (the descriptor is closed now); the child's exit still decides.
                output_->setEnabled(false);
            }
        });
    }
    if (child_.exitDescriptor() >= 0) {
        exited_ = std::make_unique<QSocketNotifier>(child_.exitDescriptor(), QSocketNotifier::Read);
        connect(exited_.get(), &QSocketNotifier::activated, this, [this] { checkExited(); });
    } else {
        // No process descriptor from this kernel: look now and then.
        poll_.setInterval(20);
        connect(&poll_, &QTimer::timeout, this, [this] { checkExited(); });
        poll_.start();
    }
    if (timeout) {
        deadline_.setSingleShot(true);
        deadline_.setTimerType(Qt::PreciseTimer);
        deadline_.setInterval(std::chrono::ceil<std::chrono::milliseconds>(*timeout));
        connect(&deadline_, &QTimer::timeout, this, [this] {
            quiet();
            child_.stop();
            child_.readOutput();
            Outcome outcome;
            outcome.result.launched = true;
            outcome.result.timedOut = true;
            outcome.result.terminationStatus = 128 + SIGKILL;
            outcome.output = child_.output();
            report(outcome);
        });
        deadline_.start();
    }
}

ProcessWatch::~ProcessWatch() {
    quiet();
}

void ProcessWatch::run(const std::string& executable, const std::vector<std::string>& arguments,
                       const platform::SpawnOptions& options,
                       std::optional<platform::Seconds> timeout, Finished finished,
                       QObject* owner) {
    // Owned by `owner` until it deletes itself after reporting.
    auto* watch =
        new ProcessWatch(executable, arguments, options, timeout, std::move(finished), owner);
    watch->deleteWhenReported_ = true;
}

void ProcessWatch::cancel(std::optional<platform::Seconds> grace) {
    quiet();
    finished_ = nullptr;
    child_.stop(grace);
}

void ProcessWatch::checkExited() {
    // Off while the child is reaped: reaping closes the process descriptor.
    if (exited_) {
        exited_->setEnabled(false);
    }
    const auto status = child_.tryWait();
    if (!status) {
        if (exited_) {
            exited_->setEnabled(true);
        }
        return;
    }
    quiet();
    // What it wrote before it ended is in the pipe now; a descendant still holding the pipe
    // open is not waited for.
    child_.readOutput();
    Outcome outcome;
    outcome.result.launched = true;
    outcome.result.terminationStatus = *status;
    outcome.output = child_.output();
    report(outcome);
}

void ProcessWatch::quiet() {
    if (exited_) {
        exited_->setEnabled(false);
    }
    if (output_) {
        output_->setEnabled(false);
    }
    poll_.stop();
    deadline_.stop();
}

void ProcessWatch::report(const Outcome& outcome) {
    if (deleteWhenReported_) {
        deleteLater();
    }
    // Moved out first: the callback may let go of this watch.
    auto finished = std::exchange(finished_, nullptr);
    if (finished) {
        finished(outcome);
    }
}

}  // namespace wakecup::linux_backend
