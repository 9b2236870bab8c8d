// SPDX-License-Identifier: MIT
// wakecup: the keep-awake cup in the desktop's tray.
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define WAKECUP_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WAKECUP_LEAK_CHECK 1
#endif
#endif
// ThreadSanitizer sets the exit status from its reports at exit; it must see a normal exit.
#if defined(__SANITIZE_THREAD__)
#define WAKECUP_NORMAL_EXIT 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WAKECUP_NORMAL_EXIT 1
#endif
#endif
#ifdef WAKECUP_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include "app/LinuxWording.h"
#include "app/Translations.h"
#include "app/cli/ControlClient.h"
#include "app/control/ControlInterface.h"
#include "app/control/IconColourInterface.h"
#include "app/settings/ApplicationIcon.h"
#include "app/settings/DialogProcess.h"
#include "app/settings/IconColourSetting.h"
#include "app/settings/SettingsPanel.h"
#include "app/settings/SoftwareUpdates.h"
#include "platform/FileSystem.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/QtMainQueue.h"
#include "platform/linux/desktop/GraphicalSession.h"
#include "platform/linux/desktop/QtAlertPresenter.h"
#include "platform/linux/desktop/QtApplication.h"
#include "platform/linux/desktop/SingleInstance.h"
#include "platform/linux/desktop/TerminationSignals.h"
#include "platform/linux/desktop/TrayStatusBar.h"
#include "platform/linux/system/ResumeSignal.h"
#include "platform/linux/system/SystemServices.h"
#include "wakecup/AppDelegate.h"

namespace lb = wakecup::linux_backend;

namespace {

// The stop sequence, while it has not run. Qt ends the process with exit() when the display
// connection breaks (the X server went away); the stop sequence must run then too.
std::function<void()>* pendingTermination = nullptr;

void runPendingTermination() {
    if (pendingTermination != nullptr && *pendingTermination) {
        auto terminate = std::move(*pendingTermination);
        *pendingTermination = nullptr;
        terminate();
        lb::flushBuses();
    }
}

// Once the stop sequence has run, everything the user could lose is back: the locks are released,
// lid handling is restored and settings are written as they change. What the toolkit would still
// do on the way out (unload its font database among other things) can take a second on a full
// desktop and changes nothing, so the process ends here.
[[noreturn]] void endProcess(int status, bool insideExit) {
    std::fflush(nullptr);
#ifdef WAKECUP_LEAK_CHECK
    __lsan_do_leak_check();
#endif
#ifdef WAKECUP_NORMAL_EXIT
    if (!insideExit) {
        std::exit(status);
    }
#else
    (void)insideExit;
#endif
    ::_exit(status);
}

void terminateOnExit(int status, void*) {
    if (pendingTermination == nullptr) {
        return;  // exit() before start-up finished: nothing to give back
    }
    runPendingTermination();
#ifdef WAKECUP_NORMAL_EXIT
    (void)status;  // the exit that is running goes on
#else
    endProcess(status, true);
#endif
}

// Qt ends the process from inside its constructor when no display answers; say why in one line.
QtMessageHandler toolkitMessages = nullptr;

void reportUnreachableDisplay(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    if (type != QtFatalMsg) {
        if (toolkitMessages != nullptr) {
            toolkitMessages(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
        return;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string reason = std::string("cannot connect to the graphical session (DISPLAY=") +
                               (display != nullptr ? display : "") +
                               ", WAYLAND_DISPLAY=" + (wayland != nullptr ? wayland : "") + ")";
    std::fprintf(stderr, "wakecup: %s\n", lb::localized(reason).c_str());
    std::fflush(stderr);
    ::_exit(1);
}

// What works on the tray that shows the icon now.
lb::TrayGestures currentTrayGestures(const lb::TrayStatusBar* bar) {
    const auto host = bar != nullptr ? bar->currentHost() : lb::TrayHost::none;
    return lb::trayGestures(
        host, host == lb::TrayHost::statusNotifier &&
                  lb::statusNotifierHostOpensMenuOnClick(QDBusConnection::sessionBus()));
}

}  // namespace

int main(int argc, char** argv) {
    // Started by the running instance to show its dialogs (see DialogProcess).
    const bool dialogHost = argc == 2 && std::strcmp(argv[1], lb::kDialogHostArgument) == 0;
    // "wakecup on", "wakecup status"...: a command for the running instance, not a second one.
    if (!dialogHost) {
        if (const auto status = wakecup::cli::runCommandLine(argc, argv)) {
            return *status;
        }
    }
    if (const auto problem = lb::graphicalSessionProblem()) {
        std::fprintf(stderr, "wakecup: %s\n", lb::localized(*problem).c_str());
        return 1;
    }
    lb::choosePlatformPlugin();
    const auto frames =
        dialogHost ? lb::WindowFrames::undecided : lb::leaveWindowFramesToCompositor();

    toolkitMessages = qInstallMessageHandler(reportUnreachableDisplay);
    QApplication qtApplication(argc, argv);
    qInstallMessageHandler(toolkitMessages);
    if (frames == lb::WindowFrames::compositor) {
        lb::settleWindowFrameChoice();
    }
    // Every text is shown in the session's language from here on; the core's stay English.
    if (auto* translator = lb::sessionTranslator()) {
        QApplication::installTranslator(translator);
    }
    QApplication::setApplicationName(QStringLiteral("wakecup"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.wakecup"));
    // Every window, alerts and the settings panel included, carries the program's icon.
    QApplication::setWindowIcon(lb::applicationIcon());
    // The program lives in the tray; closing an alert or the settings panel does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const auto wording = lb::linuxWording(lb::installedHelperPath());
    // The help line tells how to use the icon where it is shown now.
    auto settingsContent = [&wording](lb::TrayGestures gestures) {
        auto shown = wording;
        shown.helpText = lb::helpLine(wording, gestures);
        return wakecup::ContentView::body(shown);
    };
    if (dialogHost) {
        return lb::runDialogHost(settingsContent);
    }
    // Where the toolkit draws window frames on Wayland, Qt 6.4 maps the GL stack at the first
    // window and keeps it for the rest of the run (GNOME: 28 MB to 84 MB for one alert); the
    // dialogs are shown by a child process there, which takes it along when it ends.
    std::shared_ptr<lb::DialogProcess> dialogs;
    if (frames == lb::WindowFrames::toolkit &&
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        dialogs = std::make_shared<lb::DialogProcess>();
        // Where the session has an X server beside the compositor (GNOME's Xwayland), the
        // dialogs go there: the compositor frames X11 windows and honours a dialog's centred
        // place, where a Wayland window gets the toolkit's frames and the top-left corner.
        if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != '\0') {
            dialogs->setChildPlatform(QStringLiteral("xcb"));
        }
    }
    lb::SettingsWindow settingsWindow(settingsContent(lb::TrayGestures::clickHoldRightClick));
    std::shared_ptr<lb::TrayStatusBar> trayBar;
    auto showSettings = [&settingsWindow, &trayBar, &settingsContent, &dialogs] {
        const auto gestures = currentTrayGestures(trayBar.get());
        if (dialogs && dialogs->showSettings(gestures)) {
            return;
        }
        settingsWindow.setContent(settingsContent(gestures));
        settingsWindow.show();
    };
    auto claim = lb::SingleInstance::claim(showSettings);
    switch (claim.outcome) {
        case lb::SingleInstance::Outcome::askedRunningInstance:
            return 0;
        case lb::SingleInstance::Outcome::runningInstanceDidNotAnswer:
            std::fprintf(stderr, "wakecup: %s\n",
                         lb::localized("another wakecup is running but does not answer").c_str());
            return 1;
        case lb::SingleInstance::Outcome::first:
        case lb::SingleInstance::Outcome::noSessionBus:
            break;
    }

    auto mainQueue = std::make_shared<lb::QtMainQueue>();
    // After a suspend, deadlines on the wall clock are checked at once.
    const lb::ResumeSignal resumed(QDBusConnection::systemBus(),
                                   [mainQueue] { mainQueue->wallClockMayHaveChanged(); });
    auto notificationCenter = std::make_shared<wakecup::platform::NotificationCenter>();
    auto system = lb::makeSystemServices(mainQueue, notificationCenter);
    auto application = std::make_shared<lb::QtApplication>();

    wakecup::AppPlatform platform;
    platform.mainQueue = mainQueue;
    platform.notificationCenter = notificationCenter;
    platform.idleSleepLock = system.idleSleepLock;
    platform.userActivity = system.userActivity;
    platform.toolPaths = system.toolPaths;
    platform.fileSystem = std::make_shared<wakecup::platform::PosixFileSystem>();
    platform.adminShell = system.adminShell;
    platform.lidSwitch = system.lidSwitch;
    platform.thermalState = system.thermalState;
    // After an update: start the installed program once this one has stopped.
    // The path is taken now: once the package is replaced, /proc/self/exe names a deleted file.
    platform.makeSoftwareUpdates = [application] {
        return lb::makeSoftwareUpdates(
            [application, program = QCoreApplication::applicationFilePath()] {
                if (lb::startAfterExit(QCoreApplication::applicationPid(), program)) {
                    application->terminate();
                }
            });
    };
    platform.lidSensor = system.lidSensor;
    platform.displayList = system.displayList;
    auto defaults =
        std::make_shared<lb::JsonFileDefaults>(lb::JsonFileDefaults::standardLocation());
    platform.defaults = defaults;
    if (dialogs) {
        platform.alerts = std::make_shared<lb::ChildProcessAlertPresenter>(dialogs);
    } else {
        platform.alerts = std::make_shared<lb::QtAlertPresenter>();
    }
    platform.userNotifications = system.userNotifications;
    // No tray some seconds after start: say so once, and keep waiting for one.
    lb::NoTrayNotice noTrayNotice;
    noTrayNotice.tell = [notifications = system.userNotifications, told = false]() mutable {
        if (std::exchange(told, true)) {
            return;
        }
        std::fprintf(stderr, "wakecup: %s. %s\n", lb::localized(lb::kNoTrayTitle).c_str(),
                     lb::localized(lb::kNoTrayAdvice).c_str());
        if (notifications) {
            notifications->add({"wakecup.no-tray", lb::kNoTrayTitle, lb::kNoTrayAdvice});
        }
    };
    trayBar = std::make_shared<lb::TrayStatusBar>(lb::TrayRoute::automatic, noTrayNotice);
    platform.statusBar = trayBar;
    auto iconColour = std::make_shared<lb::IconColourSetting>(defaults, trayBar->iconColour());
    settingsWindow.setIconColour(iconColour);
    if (dialogs) {
        dialogs->setIconColour(iconColour);
    }
    platform.application = application;
    platform.wording = wording;
    platform.environment = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };

    wakecup::AppDelegate delegate(std::move(platform));
    // A signal to end ends the run the way "Quit wakecup" does, so the stop sequence runs.
    lb::TerminationSignals signalHandling({SIGINT, SIGTERM, SIGHUP},
                                          [&application](int) { application->terminate(); });

    std::function<void()> termination = [&delegate] { delegate.applicationWillTerminate(); };
    pendingTermination = &termination;
    ::on_exit(terminateOnExit, nullptr);

    delegate.applicationDidFinishLaunching();
    // Scripts, shortcuts and the command line reach the controller under the instance's name.
    std::unique_ptr<lb::ControlInterface> control;
    if (claim.outcome == lb::SingleInstance::Outcome::first && delegate.didStartSleepToggle()) {
        control =
            lb::ControlInterface::attach(QDBusConnection::sessionBus(), delegate.sleepToggle());
    }
    std::unique_ptr<lb::IconColourInterface> iconColourControl;
    if (claim.outcome == lb::SingleInstance::Outcome::first) {
        iconColourControl =
            lb::IconColourInterface::attach(QDBusConnection::sessionBus(), iconColour);
    }
    QApplication::exec();
    runPendingTermination();
    endProcess(0, false);
}
