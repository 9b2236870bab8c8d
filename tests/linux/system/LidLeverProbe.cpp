// SPDX-License-Identifier: MIT
// Drives the closed-lid mode the way the app does, with the real logind client and every desktop
// lid lever, for end-to-end runs against real power managers on private buses:
//
//   wakecup_lid_lever_probe on|off|start|hold SUDO
//
// on: switch the mode on; off: switch it off; start: what the app does when it starts (gives
// back whatever an earlier run left); hold: switch it on and wait to be killed; watch: switch it
// on, then ask every half second whether it is still in force, printing "held" once and then
// "lost: <who decides>" when it is not, and switch it off. SUDO stands in for sudo and the
// helper. Prints "ok" or "failed" (and for watch, "off ok" or "off failed"); exits 0 on ok.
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
    if (command == "on" || command == "hold" || command == "watch") {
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
    if (command == "watch" && result == true) {
        bool toldHeld = false;
        for (;;) {
            ::usleep(500'000);
            std::optional<bool> inForce;
            service->checkInForce([&](bool held) { inForce = held; });
            service->drain();
            mainQueue->runPending();
            if (inForce != false) {
                if (!toldHeld) {
                    std::printf("held\n");
                    std::fflush(stdout);
                    toldHeld = true;
                }
                continue;
            }
            std::printf("lost: %s\n", service->failedDesktop().c_str());
            result.reset();
            service->disable(completion);
            service->drain();
            mainQueue->runPending();
            std::printf("off %s\n", result == true ? "ok" : "failed");
            return result == true ? 0 : 1;
        }
    }
    return result == true ? 0 : 1;
}
