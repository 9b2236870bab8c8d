// SPDX-License-Identifier: MIT
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace wakecup::platform {
namespace {

int statusFromWait(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

// Waits for `pid`; with a deadline, polls with a short back-off so no signal handler is needed.
std::optional<int> waitFor(pid_t pid, std::optional<Seconds> timeout) {
    int waitStatus = 0;
    if (!timeout) {
        while (waitpid(pid, &waitStatus, 0) < 0) {
            if (errno != EINTR) {
                return std::nullopt;
            }
        }
        return statusFromWait(waitStatus);
    }
    const auto deadline = std::chrono::steady_clock::now() + *timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        pid_t done = waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid) {
            return statusFromWait(waitStatus);
        }
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         std::optional<Seconds> timeout,
                         const std::optional<std::vector<std::string>>& environment) {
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
    if (environment) {
        environmentStorage = *environment;
        for (auto& entry : environmentStorage) {
            fixedEnvironment.push_back(entry.data());
        }
        fixedEnvironment.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session detaches the child from our terminal; default signal dispositions and an
    // empty mask so our own handling does not leak into it.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int error = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(),
                            environment ? fixedEnvironment.data() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    ProcessResult result;
    if (error != 0) {
        return result;
    }
    result.launched = true;
    if (auto status = waitFor(pid, timeout)) {
        result.terminationStatus = *status;
        return result;
    }
    // Timed out (or the wait failed): end the child's whole session and reap it.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int ignored = 0;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    result.timedOut = true;
    result.terminationStatus = 128 + SIGKILL;
    return result;
}

}  // namespace wakecup::platform
