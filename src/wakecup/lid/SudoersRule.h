// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AdminShell.h"
#include "platform/FileSystem.h"
#include "platform/ToolPaths.h"

namespace wakecup {

// The sudoers rule that lets the current user run exactly `<lid helper> restore` and
// `<lid helper> prevent` as root without a password: the check that it is in place and its
// installer. Each user has a rule file of their own, named by user id, so one user's install
// never replaces another's grant and finding someone else's rule never counts as having one. A
// rule file where earlier versions kept it names a command the helper no longer takes, so it
// does not count, and the next install (asked for as for a missing rule) takes it away.
class SudoersRule {
  public:
    using UserIdProvider = std::function<std::uint32_t()>;

    SudoersRule(platform::ToolPaths paths, std::shared_ptr<platform::FileSystem> fileSystem,
                std::shared_ptr<platform::AdminShell> adminShell,
                UserIdProvider userId = platform::currentUserId);

    // This user's rule file is owned by user 0 and group 0 with permissions 0440. Its content is
    // not read (only root may). Asked afresh at every call.
    bool isInstalled() const;
    // Writes the rule with administrator rights (see platform::AdminShell for the wait) and tells
    // whether it is in place afterwards. Refuses without asking for rights when the program the
    // rule would name could be replaced by someone other than root, or when a tool path is not a
    // plain shell word.
    bool install();
    // The helper the rule names is in place and only root can replace it.
    bool isHelperInstalled() const { return isWritableOnlyByRoot(*fileSystem_, paths_.lidHelper); }

    const platform::ToolPaths& paths() const { return paths_; }
    // This user's rule file.
    std::string rulePath() const { return rulePath(paths_, userId_()); }

    // The rule file of user `userId`: the configured rule path, a dash and the id.
    static std::string rulePath(const platform::ToolPaths& paths, std::uint32_t userId);
    // Where earlier versions kept that user's rule; empty when the paths name no such place.
    static std::string oldRulePath(const platform::ToolPaths& paths, std::uint32_t userId);
    // How the rule names user `userId`: "#" and the id, which sudoers reads as that user id and
    // never as an alias, a group or another user, whatever the user's name looks like.
    static std::string sudoersUser(std::uint32_t userId);
    // The rule for `user` (as sudoersUser() writes it): the "restore" line, one line feed, the
    // "prevent" line, no final line feed.
    static std::string ruleText(std::string_view user, std::string_view lidHelper);
    // The shell that runs the install script.
    static constexpr std::string_view kShell = "/bin/sh";
    // The administrator command that checks `rule` with visudo, moves it into place at `target`
    // as root:root 0440 and then removes `oldTarget`: the shell with a fixed script, and the
    // rule and the paths as its positional parameters, so that none is ever read as shell code.
    static std::vector<std::string> installCommand(std::string_view rule,
                                                   const platform::ToolPaths& paths,
                                                   std::string_view target,
                                                   std::string_view oldTarget);

    // `path` is absolute, names a file, and it and every directory above it are owned by root
    // and writable by no one else (group and other write bits clear). A symbolic link anywhere
    // on the way fails the test, since its own mode reads as writable by all.
    static bool isWritableOnlyByRoot(const platform::FileSystem& fileSystem,
                                     const std::string& path);

  private:
    platform::ToolPaths paths_;
    std::shared_ptr<platform::FileSystem> fileSystem_;
    std::shared_ptr<platform::AdminShell> adminShell_;
    UserIdProvider userId_;
};

}  // namespace wakecup
