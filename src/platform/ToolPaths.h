// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace wakecup::platform {

// Where the system tools live, and the rule file that lets `sudo` run the lid helper without a
// password.
// A plain value: the application passes the platform's defaults, tests redirect any of them.
struct ToolPaths {
    std::string sudo;
    // The program the password-free rule names; run through `sudo` with "prevent" or "restore",
    // and directly with "sleep-displays".
    std::string lidHelper;
    std::string visudo;
    std::string mktemp;
    std::string printf;
    std::string mv;
    std::string chmod;
    std::string chown;
    std::string rm;
    // The sudoers rule files: each user's is this path, a dash and the user id.
    std::string sudoersRule;
    // Where earlier versions put each user's rule, which named their helper's old command line;
    // an install takes the user's old file away once the new one is in place.
    std::string oldSudoersRule;
    // The name of the group with id 0, used by the install command's `chown root:<group>`.
    std::string rootGroupName;
};

// The Linux values. `prefix` is the installation prefix of wakecup (e.g. "/usr" or "/usr/local");
// the helper is installed as <prefix>/libexec/wakecup/wakecup-lid.
inline ToolPaths linuxToolPaths(const std::string& prefix) {
    return ToolPaths{
        .sudo = "/usr/bin/sudo",
        .lidHelper = prefix + "/libexec/wakecup/wakecup-lid",
        .visudo = "/usr/sbin/visudo",
        .mktemp = "/usr/bin/mktemp",
        .printf = "/usr/bin/printf",
        .mv = "/bin/mv",
        .chmod = "/bin/chmod",
        .chown = "/bin/chown",
        .rm = "/bin/rm",
        .sudoersRule = "/etc/sudoers.d/wakecup-lid",
        .oldSudoersRule = "/etc/sudoers.d/wakecup",
        .rootGroupName = "root",
    };
}

}  // namespace wakecup::platform
