// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/posix/UniqueFd.h"

namespace wakecup::platform {

// The one process spawner. Every program we start goes through startProcess(): an argument
// vector (no shell is involved), standard input and error on the null device, standard output
// there too unless captured, a new session (no controlling terminal, so a program that would
// prompt on the terminal fails instead of waiting, and its process group can be ended as one),
// default signal handling, the working directory inherited, and the environment inherited
// unless a fixed one replaces it whole.
// runProcess() waits on it; the Qt back end watches it from the event loop.

// The whole environment of the fixed system tools we run (pkexec, dpkg-query, systemctl): a
// fixed search path and untranslated output, nothing of ours.
const std::vector<std::string>& fixedEnvironment();

struct SpawnOptions {
    // "NAME=value" entries that replace the environment whole; ours is inherited without them.
    std::optional<std::vector<std::string>> environment;
    // Standard output into a pipe (ChildProcess::readOutput) rather than the null device.
    bool captureOutput = false;
};

// A started child, owned: destroying it while the child still runs kills the child's process
// group and reaps the child, so none is left behind, running or as a zombie. Use it on one
// thread at a time.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // False when the program could not be started.
    bool launched() const { return launched_; }
    // Started and not reaped yet.
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Readable once the child has ended (a process descriptor); -1 when the system gives none,
    // and then only polling tryWait() tells.
    int exitDescriptor() const { return exitFd_.get(); }
    // The non-blocking read end of the captured output; -1 without capture or once at its end.
    int outputDescriptor() const { return output_.get(); }
    // Appends what output is waiting to output(), without blocking. False once the output has
    // reached its end (every writer closed it) or cannot be read.
    bool readOutput();
    const std::string& output() const { return captured_; }

    // The exit status if the child has ended (then it is reaped), without waiting; a child
    // ended by a signal reports 128 + the signal number.
    std::optional<int> tryWait();
    // Waits for the end, or until `timeout` passes (then nullopt, and the child runs on).
    std::optional<int> wait(std::optional<Seconds> timeout = std::nullopt);
    // Ends the child's process group and reaps the child: SIGTERM first when `grace` is
    // given, SIGKILL once it has passed (or at once). Returns the exit status; -1 when the
    // child had already been reaped.
    int stop(std::optional<Seconds> grace = std::nullopt);

  private:
    friend ChildProcess startProcess(const std::string&, const std::vector<std::string>&,
                                     const SpawnOptions&);

    bool launched_ = false;
    pid_t pid_ = -1;
    posix::UniqueFd exitFd_;
    posix::UniqueFd output_;
    std::string captured_;
};

// Starts `executable` (a path; PATH is not searched) with `arguments`; see above.
ChildProcess startProcess(const std::string& executable, const std::vector<std::string>& arguments,
                          const SpawnOptions& options = {});

struct ProcessResult {
    // False when the program could not be started; `terminationStatus` is then meaningless.
    bool launched = false;
    // The exit status; a child ended by a signal reports 128 + the signal number.
    int terminationStatus = -1;
    // The child outlived the time limit and was killed (its status is then non-zero).
    bool timedOut = false;

    bool succeeded() const { return launched && terminationStatus == 0; }
};

// Runs `executable` with `arguments` through startProcess() and waits for it, its output on the
// null device. With `timeout`, a child still running after it is killed (with its process
// group) and reported as failed.
ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         std::optional<Seconds> timeout = std::nullopt,
                         const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace wakecup::platform
