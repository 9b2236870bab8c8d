// SPDX-License-Identifier: MIT
// Drives the closed-lid mode the way the app does, with the real logind client and every desktop
// lid lever, for end-to-end runs against real power managers on private buses:
//
//   wakecup_lid_lever_probe on|off|start|hold SUDO
//
// on: switch the mode on; off: switch it off; start: what the app does when it starts (gives
// back whatever an earlier run left); hold: switch it on and wait to be killed. SUDO stands in for
// sudo and the helper. Prints "ok" or "failed"; exits 0 on ok.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/ToolPaths.h"
#include "platform/linux/system/LogindLidSwitch.h"
#include "platform/linux/system/PowerDevilLidLever.h"
#include "platform/linux/system/SystemServices.h"
#include "support/FakeAdminShell.h"
#include "support/FakeFileSystem.h"
#include "support/ManualMainQueue.h"
#include "wakecup/lid/LidSleepController.h"

int main(int argc, char** argv) {
    using namespace wakecup;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s on|off|start|hold SUDO\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    auto paths = platform::linuxToolPaths("/usr");
    paths.sudo = argv[2];
    auto fileSystem = std::make_shared<testing::FakeFileSystem>();
    fileSystem->addFile(SudoersRule::rulePath(paths, platform::currentUserId()), 0, 0, 0440);
    platform::LidSwitchServices lidSwitch;
    lidSwitch.state = std::make_shared<linux_backend::LogindLidSwitch>();
    lidSwitch.levers =
        linux_backend::makeLidLevers(::getuid(), linux_backend::userConfigDirectory());
    auto mainQueue = std::make_shared<testing::ManualMainQueue>();
    auto service =
        LidSleepController::create(paths, fileSystem, std::make_shared<testing::FakeAdminShell>(),
                                   mainQueue, LidSleepController::kCommandTimeout, lidSwitch);
    std::optional<bool> result;
    auto completion = [&](bool ok) { result = ok; };
    if (command == "on" || command == "hold") {
        service->enable(completion);
    } else if (command == "off" || command == "start") {
        service->disable(completion);
    } else {
        return 2;
    }
    service->drain();
    mainQueue->runPending();
    std::printf("%s\n", result == true ? "ok" : "failed");
    std::fflush(stdout);
    if (command == "hold") {
        for (;;) {
            ::pause();
        }
    }
    return result == true ? 0 : 1;
}
