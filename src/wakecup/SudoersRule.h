#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/AdminShell.h"
#include "platform/FileSystem.h"
#include "platform/ToolPaths.h"

namespace wakecup {

// The sudoers rule that lets the current user run exactly `pmset -a disablesleep 0` and `... 1`
// as root without a password: the check that it is in place and its installer.
class SudoersRule {
  public:
    using UserNameProvider = std::function<std::string()>;

    SudoersRule(platform::ToolPaths paths, std::shared_ptr<platform::FileSystem> fileSystem,
                std::shared_ptr<platform::AdminShell> adminShell,
                UserNameProvider userName = platform::currentUserName);

    // The rule file is owned by user 0 and group 0 with permissions 0440. Its content is not
    // read. Asked afresh at every call.
    bool isInstalled() const;
    // Writes the rule with administrator rights (blocks while the prompt is open) and tells
    // whether it is in place afterwards. Refuses without asking for rights when the program the
    // rule would name could be replaced by someone other than root, or when the user name or a
    // tool path could change the meaning of the rule or the command.
    bool install();
    // The helper the rule names is in place and only root can replace it.
    bool isHelperInstalled() const { return isWritableOnlyByRoot(*fileSystem_, paths_.pmset); }

    const platform::ToolPaths& paths() const { return paths_; }

    // The rule for `userName`: the "0" line, one line feed, the "1" line, no final line feed.
    static std::string ruleText(std::string_view userName, std::string_view pmset);
    // `text` as one single-quoted word for a POSIX shell, whatever it holds.
    static std::string shellSingleQuoted(std::string_view text);
    // The shell command that checks `rule` with visudo and moves it into place as root:root 0440.
    static std::string installCommand(std::string_view rule, const platform::ToolPaths& paths);
    // The administrator script that runs `command` (see platform::AdminShell).
    static std::string administratorScriptText(std::string_view command);

    // A user name that reads as one plain user in a sudoers line.
    static bool isPlainUserName(std::string_view userName);
    // `path` is absolute, names a file, and it and every directory above it are owned by root
    // and writable by no one else (group and other write bits clear). A symbolic link anywhere
    // on the way fails the test, since its own mode reads as writable by all.
    static bool isWritableOnlyByRoot(const platform::FileSystem& fileSystem,
                                     const std::string& path);

  private:
    platform::ToolPaths paths_;
    std::shared_ptr<platform::FileSystem> fileSystem_;
    std::shared_ptr<platform::AdminShell> adminShell_;
    UserNameProvider userName_;
};

}  // namespace wakecup
