// SPDX-License-Identifier: MIT
#include "platform/linux/system/FixedEnvironmentProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

namespace wakecup::linux_backend {

// Builds null-terminated argument and environment arrays, sets the child's descriptors, session
// and signals, then spawns it and blocks until it ends. The executable is taken as a path, with no
// search in PATH, and nothing of the caller's own environment is added. A failed setup, spawn or
// wait returns the same -1.
int runWithEnvironment(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    // The arrays only borrow the callers' strings, which stay unchanged until the spawn returns;
    // the cast is there because posix_spawn takes non-const pointers.
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const auto& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    for (int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // A blocked mask and ignored signals both survive exec, so the child gets an empty mask and
    // default actions whatever this process has set.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // A signal handled here can interrupt the wait; retrying keeps the child from being left
    // unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

}  // namespace wakecup::linux_backend
