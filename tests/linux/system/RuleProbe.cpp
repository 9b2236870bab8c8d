// SPDX-License-Identifier: MIT
// The sudoers rule as the application uses it, for the multi-user system tests:
//
//   rule_probe installed          exit 0 when the rule of the real user is installed, else 1
//   rule_probe install <helper>    installs the real user's rule for <helper>; needs an effective
//                                 user id of 0, which stands in for the administrator prompt
//
// Run it with the real user id of the user it acts for (setpriv --ruid).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AdminShell.h"
#include "platform/FileSystem.h"
#include "platform/ToolPaths.h"
#include "wakecup/lid/SudoersRule.h"

namespace {

// Runs the administrator command as root, as the system's prompt would after the user
// authenticated.
class RootShell final : public wakecup::platform::AdminShell {
  public:
    bool run(const std::vector<std::string>& command) override {
        if (command.empty()) {
            return false;
        }
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (const auto& argument : command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0) {
                _exit(126);
            }
            execv(argv.front(), argv.data());
            _exit(127);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    auto paths = wakecup::platform::linuxToolPaths("/usr");
    if (command == "install" && argc == 3) {
        paths.lidHelper = argv[2];
    } else if (command != "installed" || argc != 2) {
        std::fputs("usage: rule_probe installed | rule_probe install <helper>\n", stderr);
        return 2;
    }
    wakecup::SudoersRule rule(paths, std::make_shared<wakecup::platform::PosixFileSystem>(),
                              std::make_shared<RootShell>());
    return (command == "install" ? rule.install() : rule.isInstalled()) ? 0 : 1;
}
