// SPDX-License-Identifier: MIT
#include "platform/linux/system/PkexecAdminShell.h"

#include <signal.h>
#include <unistd.h>

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace wakecup::linux_backend {
namespace {

// Runs in the child between fork and exec: async-signal-safe calls only.
void detachChild() {
    // A session and process group of its own: a cancel reaches everything pkexec started, and
    // the terminal's signals do not.
    ::setsid();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        ::sigaction(signalNumber, &defaultAction, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Ends the process group of a pkexec still waiting for its dialog. Members that already run as
// root are out of our reach and finish on their own; the command installs atomically.
void cancel(QProcess& process) {
    const auto pid = static_cast<pid_t>(process.processId());
    if (pid <= 0) {
        return;
    }
    ::kill(-pid, SIGTERM);
    if (!process.waitForFinished(PkexecAdminShell::kCancelGraceMs)) {
        ::kill(-pid, SIGKILL);
        process.waitForFinished(PkexecAdminShell::kCancelGraceMs);
    }
}

}  // namespace

PkexecAdminShell::PkexecAdminShell(std::string pkexec) : pkexec_(std::move(pkexec)) {}

const std::vector<std::string>& PkexecAdminShell::environment() {
    static const std::vector<std::string> fixed{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    return fixed;
}

bool PkexecAdminShell::run(const std::vector<std::string>& command) {
    if (command.empty() || !command.front().starts_with('/')) {
        return false;
    }
    QProcessEnvironment fixedEnvironment;
    for (const auto& entry : environment()) {
        const auto separator = entry.find('=');
        fixedEnvironment.insert(QString::fromStdString(entry.substr(0, separator)),
                                QString::fromStdString(entry.substr(separator + 1)));
    }
    QProcess process;
    process.setProgram(QString::fromStdString(pkexec_));
    QStringList arguments;
    for (const auto& argument : command) {
        arguments.append(QString::fromStdString(argument));
    }
    process.setArguments(arguments);
    process.setProcessEnvironment(fixedEnvironment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier(detachChild);

    QEventLoop wait;
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &wait,
                     [&wait](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             wait.quit();
                         }
                     });
    process.start();
    if (process.state() != QProcess::NotRunning) {
        // Returns when pkexec ends, or at once when the application is quitting.
        wait.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        cancel(process);
        return false;
    }
    return process.error() != QProcess::FailedToStart &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace wakecup::linux_backend
