// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wakecup::platform {

// Runs one shell command as root after the system's own administrator prompt.
//
// The command travels inside a script text of exactly this form:
//     do shell script "<command>" with administrator privileges
// where <command> is written as a string literal: every backslash doubled, then every double
// quote preceded by a backslash; line feeds stay as they are. `shellCommandOfScript` takes such a
// text apart again, so a back end without a script interpreter can run the command itself.
class AdminShell {
  public:
    virtual ~AdminShell() = default;
    // Returns once the prompt is answered and the command has run (with /bin/sh -c, as root);
    // the main thread's events go on meanwhile, as during a modal alert. True only when the
    // command ran and exited with status 0. False when the script is not of the form above, the
    // user cancelled or failed to authenticate, the command failed, or the application quit
    // during the prompt (which cancels it); the cases are not told apart and nothing is
    // reported.
    virtual bool runScript(const std::string& script) = 0;
};

inline constexpr std::string_view kAdministratorScriptPrefix = "do shell script \"";
inline constexpr std::string_view kAdministratorScriptSuffix = "\" with administrator privileges";

// The shell command inside a script of the form above; absent when `script` is not
// exactly of that form (missing prefix or suffix, a lone backslash, an unescaped double quote).
inline std::optional<std::string> shellCommandOfScript(std::string_view script) {
    if (!script.starts_with(kAdministratorScriptPrefix) ||
        !script.ends_with(kAdministratorScriptSuffix) ||
        script.size() < kAdministratorScriptPrefix.size() + kAdministratorScriptSuffix.size()) {
        return std::nullopt;
    }
    auto literal = script.substr(
        kAdministratorScriptPrefix.size(),
        script.size() - kAdministratorScriptPrefix.size() - kAdministratorScriptSuffix.size());
    std::string command;
    command.reserve(literal.size());
    for (std::size_t i = 0; i < literal.size(); ++i) {
        char c = literal[i];
        if (c == '"') {
            return std::nullopt;  // would end the literal early
        }
        if (c == '\\') {
            if (++i == literal.size() || (literal[i] != '\\' && literal[i] != '"')) {
                return std::nullopt;
            }
            c = literal[i];
        }
        command += c;
    }
    return command;
}

}  // namespace wakecup::platform
