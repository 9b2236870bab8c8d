// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace wakecup::linux_backend {

// A child of the one spawner (platform::startProcess) watched from the Qt event loop: its end,
// its captured output and its time limit are reported on the thread that started it, with no
// blocking wait and no thread of its own. Destroying the watch ends the child's process group
// and reaps it; nothing is reported then.
class ProcessWatch final : public QObject {
    Q_OBJECT

  public:
    struct Outcome {
        platform::ProcessResult result;
        // Standard output, when captured.
        std::string output;
    };
    using Finished = std::function<void(const Outcome&)>;

    // Starts the child; `finished` is called once, from the event loop, when it has ended, was
    // killed at `timeout`, or could not be started. The callback must not delete the watch
    // directly (deleteLater() is fine).
    ProcessWatch(const std::string& executable, const std::vector<std::string>& arguments,
                 const platform::SpawnOptions& options, std::optional<platform::Seconds> timeout,
                 Finished finished, QObject* parent = nullptr);
    ~ProcessWatch() override;
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // A watch owned by `owner` that deletes itself once it has reported: for a short look-up
    // whose result is all the owner needs. Destroying the owner first ends the child.
    static void run(const std::string& executable, const std::vector<std::string>& arguments,
                    const platform::SpawnOptions& options, std::optional<platform::Seconds> timeout,
                    Finished finished, QObject* owner);

    bool launched() const { return launched_; }
    bool running() const { return child_.running(); }
    pid_t pid() const { return child_.pid(); }

    // Ends the child now without reporting: SIGTERM to its process group first when `grace` is
    // given, SIGKILL once it has passed.
    void cancel(std::optional<platform::Seconds> grace = std::nullopt);

  private:
    void checkExited();
    void quiet();
    void report(const Outcome& outcome);

    platform::ChildProcess child_;
    bool launched_ = false;
    bool deleteWhenReported_ = false;
    Finished finished_;
    // After child_, so they are gone before its descriptors close.
    std::unique_ptr<QSocketNotifier> exited_;
    std::unique_ptr<QSocketNotifier> output_;
    QTimer poll_;
    QTimer deadline_;
};

}  // namespace wakecup::linux_backend
