// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace wakecup::linux_backend {

// One running program per user session: the first start owns a well-known name on the session bus
// and answers "show the settings panel"; a later start finds it and asks for exactly that.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.wakecup.Application")

  public:
    static constexpr const char* kServiceName = "io.github.wakecup";
    static constexpr const char* kObjectPath = "/io/github/wakecup";
    static constexpr const char* kInterface = "io.github.wakecup.Application";

    enum class Outcome {
        // This is the only instance; `instance` answers requests from now on.
        first,
        // Another instance runs and was asked to show its settings panel.
        askedRunningInstance,
        // Another instance owns the name but did not answer.
        runningInstanceDidNotAnswer,
        // No session bus: nothing can be checked, the program runs on its own.
        noSessionBus,
    };

    struct Claim {
        Outcome outcome;
        std::unique_ptr<SingleInstance> instance;
    };

    // `showSettings` runs on the main thread when a later start asks.
    static Claim claim(std::function<void()> showSettings,
                       const QString& serviceName = kServiceName);
    // The same on the given connection.
    static Claim claim(QDBusConnection bus, std::function<void()> showSettings,
                       const QString& serviceName);

    ~SingleInstance() override;

  public Q_SLOTS:
    Q_SCRIPTABLE void ShowSettings();

  private:
    SingleInstance(QDBusConnection bus, std::function<void()> showSettings, QString serviceName);

    QDBusConnection bus_;
    std::function<void()> showSettings_;
    QString serviceName_;
    bool ownsName_ = false;
};

}  // namespace wakecup::linux_backend
