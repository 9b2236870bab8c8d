// SPDX-License-Identifier: MIT
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

// Starts programs with posix_spawn, each in a session of its own, and follows them until they are
// reaped. startProcess() fills a ChildProcess with the pid, a descriptor for its end and, on
// request, the read end of a pipe on its standard output; runProcess() builds on it for callers
// that just want a status. wait(), tryWait() and stop() share pid_, which goes back to -1 once the
// child is reaped, since the kernel may then give the number to another process. readOutput()
// touches the pipe alone, so it can go on after the child has ended.
extern char** environ;

namespace wakecup::platform {
namespace {

// Folds both ways of ending into one number, as shells do: exit code 3 stays 3, while an end by
// SIGTERM (15) becomes 128 + 15 = 143.
int statusFromWait(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

// A descriptor that polls readable once `pid` has ended; invalid where the kernel has none.
posix::UniqueFd processDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    // A failed call returns -1, which UniqueFd holds as invalid, and wait() then falls back to its
    // timed back-off.
    return posix::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return {};
#endif
}

// Frees the spawn attributes and file actions however the start goes.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // A copy would destroy the same attributes and actions twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

const std::vector<std::string>& fixedEnvironment() {
    static const std::vector<std::string> fixed{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    return fixed;
}

// Leaves the source with -1, the value a reaped child has, so just one object names the process.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : launched_(std::exchange(other.launched_, false)),
      pid_(std::exchange(other.pid_, -1)),
      exitFd_(std::move(other.exitFd_)),
      output_(std::move(other.output_)),
      captured_(std::move(other.captured_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The process held so far must be ended and reaped first: overwriting pid_ would lose the
        // one handle on it. The self-assignment check keeps an object from stopping its own child
        // here.
        stop();
        launched_ = std::exchange(other.launched_, false);
        pid_ = std::exchange(other.pid_, -1);
        exitFd_ = std::move(other.exitFd_);
        output_ = std::move(other.output_);
        captured_ = std::move(other.captured_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    stop();
}

// Takes whatever the pipe holds now. True means it is empty but still open, so call again later;
// false means the output has ended or was never captured. It relies on startProcess() making the
// read end non-blocking, or the last read would hang.
bool ChildProcess::readOutput() {
    char buffer[4096];
    while (output_) {
        const ssize_t count = ::read(output_.get(), buffer, sizeof buffer);
        if (count > 0) {
            captured_.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            // A count of 0 means every write end is closed; other errors are treated the same.
            // Dropping the descriptor also ends the loop.
            output_.reset();
        }
    }
    return false;
}

// Empty means either that nothing is running or that the child has not ended yet.
std::optional<int> ChildProcess::tryWait() {
    if (!running()) {
        return std::nullopt;
    }
    int waitStatus = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &waitStatus, WNOHANG);
        if (done == 0) {
            return std::nullopt;
        }
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // Reaped, or no longer ours to reap (someone else waited for it): gone either way.
        pid_ = -1;
        // Closed together with clearing pid_, so both always speak of the same process.
        exitFd_.reset();
        return done < 0 ? -1 : statusFromWait(waitStatus);
    }
}

// Without a timeout this blocks until the child ends; with one, an empty result means that time
// ran out or that nothing was running.
std::optional<int> ChildProcess::wait(std::optional<Seconds> timeout) {
    if (!running()) {
        return std::nullopt;
    }
    if (!timeout) {
        int waitStatus = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &waitStatus, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        exitFd_.reset();
        return done < 0 ? -1 : statusFromWait(waitStatus);
    }
    // The steady clock keeps the deadline in place when the wall clock is set.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Asked before the time is checked, so even a zero timeout notices a child that has
        // already ended.
        if (auto status = tryWait()) {
            return status;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return std::nullopt;
        }
        if (exitFd_) {
            // Sleeps until the end or the deadline; the round up keeps it from spinning.
            pollfd exited{exitFd_.get(), POLLIN, 0};
            // With 0.4 ms left, truncation would give poll a timeout of 0; rounding up gives 1.
            // The cap of 60000 keeps the value within int, and longer waits just go round the loop
            // again.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            ::poll(&exited, 1, static_cast<int>(std::min<decltype(ms)>(ms, 60'000)));
        } else {
            // No process descriptor: a short back-off, so no signal handler is needed.
            std::this_thread::sleep_for(std::min(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(pause), left));
            // Pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, so quick programs are noticed fast and
            // slow ones cost little.
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }
}

int ChildProcess::stop(std::optional<Seconds> grace) {
    if (!running()) {
        return -1;
    }
    if (grace) {
        ::kill(-pid_, SIGTERM);
        // A child that ends within the grace period returns here, with 143 if SIGTERM ended it.
        if (auto status = wait(grace)) {
            return *status;
        }
    }
    // The child leads a session of its own, so its pid names the whole group.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // Even a killed child stays a zombie until it is waited for.
    return wait().value_or(-1);
}

// The executable is used as a path, without a search through PATH, and also becomes argv[0]. On
// failure the result comes back with launched_ still unset.
ChildProcess startProcess(const std::string& executable, const std::vector<std::string>& arguments,
                          const SpawnOptions& options) {
    // Owns writable copies, since posix_spawn takes char*. Pointers are collected once the vector
    // has stopped growing, as a reallocation could leave them dangling.
    std::vector<std::string> argvStorage;
    argvStorage.reserve(arguments.size() + 1);
    argvStorage.push_back(executable);
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argvStorage.size() + 1);
    for (auto& a : argvStorage) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environmentStorage;
    std::vector<char*> fixedEnvironment;
    // An absent environment inherits ours; a present but empty one starts the child with no
    // variables at all.
    if (options.environment) {
        environmentStorage = *options.environment;
        for (auto& entry : environmentStorage) {
            fixedEnvironment.push_back(entry.data());
        }
        fixedEnvironment.push_back(nullptr);
    }

    ChildProcess child;
    // Close-on-exec ends, so no other child started meanwhile inherits them.
    posix::UniqueFd outputWrite;
    if (options.captureOutput) {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return child;
        }
        child.output_.reset(ends[0]);
        outputWrite.reset(ends[1]);
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    }

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate does not carry close-on-exec, so standard output survives the exec while both
    // original pipe ends close.
    if (outputWrite) {
        posix_spawn_file_actions_adddup2(&setup.actions, outputWrite.get(), STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A new session detaches the child from our terminal and makes it lead a process group
    // that can be ended as one; default signal dispositions and an empty mask so our own
    // handling does not leak into it.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // The error number is the return value; errno is not what reports it.
    const int error =
        posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(),
                    options.environment ? fixedEnvironment.data() : environ);
    if (error != 0) {
        child.output_.reset();
        return child;
    }
    child.launched_ = true;
    child.pid_ = pid;
    // Not reaped yet, so the pid cannot have been reused.
    child.exitFd_ = processDescriptor(pid);
    // Returning closes our write end. If it stayed open, readOutput() would never see the end of
    // the output.
    return child;
}

ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         std::optional<Seconds> timeout,
                         const std::optional<std::vector<std::string>>& environment) {
    ProcessResult result;
    auto child = startProcess(executable, arguments, SpawnOptions{environment, false});
    if (!child.launched()) {
        return result;
    }
    result.launched = true;
    if (auto status = child.wait(timeout)) {
        result.terminationStatus = *status;
        return result;
    }
    child.stop();
    result.timedOut = true;
    // Always 137 here, whatever stop() returned, as the child may have ended by itself just after
    // the deadline; timedOut tells this from a kill by someone else.
    result.terminationStatus = 128 + SIGKILL;
    return result;
}

}  // namespace wakecup::platform
