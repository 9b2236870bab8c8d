// SPDX-License-Identifier: MIT
#include "wakecup/lid/SudoersRule.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ShellWord.h"

namespace wakecup {
namespace {

// Builds, installs and checks a per-user sudoers file granting two fixed commands. install() vets
// the helper and the tool paths, then nests text in layers: the rule is single-quoted inside a
// shell command, and that command is escaped again for the administrator script. A script that
// succeeds is not enough, since the result comes from reading the file's owner and mode
// afterwards. The user id picks both the file's name and the user the rule names.
constexpr std::string_view kRuleGrant = " ALL=(root) NOPASSWD: ";

// The group goes into `chown root:<group>` unquoted, and must not read as an option.
bool isPlainGroupName(std::string_view name) {
    return platform::isPlainShellWord(name) && name.front() != '-' &&
           name.find_first_of("/+") == std::string_view::npos;
}

}  // namespace

// An empty provider is replaced by platform::currentUserId, so userId_ can be called without a
// check.
SudoersRule::SudoersRule(platform::ToolPaths paths,
                         std::shared_ptr<platform::FileSystem> fileSystem,
                         std::shared_ptr<platform::AdminShell> adminShell, UserIdProvider userId)
    : paths_(std::move(paths)),
      fileSystem_(std::move(fileSystem)),
      adminShell_(std::move(adminShell)),
      userId_(userId ? std::move(userId) : UserIdProvider(platform::currentUserId)) {}

std::string SudoersRule::rulePath(const platform::ToolPaths& paths, std::uint32_t userId) {
    return paths.sudoersRule + "-" + std::to_string(userId);
}

std::string SudoersRule::oldRulePath(const platform::ToolPaths& paths, std::uint32_t userId) {
    if (paths.oldSudoersRule.empty()) {
        return {};  // nothing to take away; "rm -f ''" does nothing
    }
    return paths.oldSudoersRule + "-" + std::to_string(userId);
}

std::string SudoersRule::sudoersUser(std::uint32_t userId) {
    return "#" + std::to_string(userId);
}

bool SudoersRule::isInstalled() const {
    const auto path = rulePath();
    if (!fileSystem_->fileExists(path)) {
        return false;
    }
    auto attributes = fileSystem_->attributesOfItem(path);
    if (!attributes) {
        return false;
    }
    // The mask drops file-type and special bits; the remaining nine must match exactly, so 0400
    // fails as surely as 0644.
    return attributes->ownerId == 0 && attributes->groupId == 0 &&
           (attributes->permissions & 0777) == 0440;
}

bool SudoersRule::install() {
    const auto userId = userId_();
    // A password-free rule on a program that someone else can replace hands out root.
    if (!isWritableOnlyByRoot(*fileSystem_, paths_.lidHelper)) {
        return false;
    }
    // The helper goes into the rule, which sudoers reads; the tools go into the script.
    const std::array toolPaths{&paths_.lidHelper, &paths_.mktemp, &paths_.rm,
                               &paths_.printf,    &paths_.visudo, &paths_.mv,
                               &paths_.chmod,     &paths_.chown,  &paths_.sudoersRule};
    if (!std::all_of(toolPaths.begin(), toolPaths.end(),
                     [](const std::string* p) {
                         return p->starts_with('/') && platform::isPlainShellWord(*p);
                     }) ||
        !isPlainGroupName(paths_.rootGroupName)) {
        return false;
    }

    const auto command = installCommand(ruleText(sudoersUser(userId), paths_.lidHelper), paths_,
                                        rulePath(paths_, userId), oldRulePath(paths_, userId));
    if (!adminShell_->run(command)) {
        return false;
    }
    return isInstalled();
}

std::string SudoersRule::ruleText(std::string_view user, std::string_view lidHelper) {
    std::string text;
    for (std::string_view command : {"restore", "prevent"}) {
        if (!text.empty()) {
            text += '\n';
        }
        text.append(user).append(kRuleGrant).append(lidHelper).append(" ").append(command);
    }
    return text;
}

std::vector<std::string> SudoersRule::installCommand(std::string_view rule,
                                                     const platform::ToolPaths& paths,
                                                     std::string_view target,
                                                     std::string_view oldTarget) {
    // "$1" is the rule, "$2" the target, "$3" the old rule file; the tool paths are plain words
    // (see install()).
    const std::string script =
        "tmpfile=$(" + paths.mktemp + ") && trap '" + paths.rm + " -f \"$tmpfile\"' EXIT && " +
        paths.printf + " %s \"$1\" > \"$tmpfile\" && " + paths.visudo + " -cf \"$tmpfile\" && " +
        paths.mv + " \"$tmpfile\" \"$2\" && " + paths.chmod + " 0440 \"$2\" && " + paths.chown +
        " root:" + paths.rootGroupName + " \"$2\" && " + paths.rm + " -f -- \"$3\"";
    return {std::string(kShell),   "-c", script, "sh", std::string(rule), std::string(target),
            std::string(oldTarget)};
}

bool SudoersRule::isWritableOnlyByRoot(const platform::FileSystem& fileSystem,
                                       const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    // Walk down from the root, so `..` and `.` cannot hide a directory from the check.
    std::vector<std::string> components;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        auto component = path.substr(start, end - start);
        if (component == "." || component == "..") {
            return false;
        }
        // Doubled and trailing slashes give empty components, which are skipped: "/usr//bin/"
        // yields usr and bin.
        if (!component.empty()) {
            components.push_back(std::move(component));
        }
        start = end + 1;
    }
    // The path "/" alone names no file.
    if (components.empty()) {
        return false;
    }
    // Missing attributes count as failure. Mode 0755 passes, while 0775 leaves 020 after the mask
    // and fails.
    auto rootOnly = [&fileSystem](const std::string& item, bool mustBeDirectory) {
        auto attributes = fileSystem.attributesOfItem(item);
        return attributes && attributes->ownerId == 0 && (attributes->permissions & 022) == 0 &&
               attributes->isDirectory == mustBeDirectory;
    };
    std::string current = "/";
    if (!rootOnly(current, true)) {
        return false;
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        // The size test avoids a double slash after the root: "/" grows to "/usr", then
        // "/usr/bin".
        current += (current.size() > 1 ? "/" : "") + components[i];
        // Every component but the last must be a directory, and the last must not be one.
        if (!rootOnly(current, i + 1 < components.size())) {
            return false;
        }
    }
    return true;
}

}  // namespace wakecup
