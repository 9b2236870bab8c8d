// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace wakecup::platform {

// Where the system tools live, and the rule file that lets `sudo` run `pmset` without a password.
// A plain value: the application passes the platform's defaults, tests redirect any of them.
struct ToolPaths {
    std::string sudo;
    // The program the password-free rule names; run through `sudo` with "-a disablesleep 0|1" and
    // directly with "displaysleepnow". On Linux this is our own helper.
    std::string pmset;
    std::string visudo;
    std::string mktemp;
    std::string printf;
    std::string mv;
    std::string chmod;
    std::string chown;
    std::string rm;
    // The sudoers rule files: each user's is this path, a dash and the user id.
    std::string sudoersRule;
    // The name of the group with id 0, used by the install command's `chown root:<group>`.
    std::string rootGroupName;
};

// The Linux values. `prefix` is the installation prefix of wakecup (e.g. "/usr" or "/usr/local");
// the helper is installed as <prefix>/libexec/wakecup/pmset.
inline ToolPaths linuxToolPaths(const std::string& prefix) {
    return ToolPaths{
        .sudo = "/usr/bin/sudo",
        .pmset = prefix + "/libexec/wakecup/pmset",
        .visudo = "/usr/sbin/visudo",
        .mktemp = "/usr/bin/mktemp",
        .printf = "/usr/bin/printf",
        .mv = "/bin/mv",
        .chmod = "/bin/chmod",
        .chown = "/bin/chown",
        .rm = "/bin/rm",
        .sudoersRule = "/etc/sudoers.d/wakecup",
        .rootGroupName = "root",
    };
}

}  // namespace wakecup::platform
