// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Updater.h"
#include "platform/linux/updates/PackageKitTransaction.h"
#include "platform/linux/updates/UpdatePrompts.h"

namespace wakecup::linux_backend {

// Updates through the system's package manager, via PackageKit: refresh the package lists, look
// for an update of the package that owns the program, offer it, install it with PackageKit's
// progress and offer a restart. Usable only when the program came from a package and PackageKit
// is on the system bus; both are found out in start(), without blocking.
class PackageKitUpdater final : public QObject, public platform::Updater {
    Q_OBJECT

  public:
    // `programPath`: the running program's file. `restart`: ends this process and starts the
    // installed program.
    // How long a transaction may run: a look-up or refresh, and an install (downloads included).
    struct TimeLimits {
        std::chrono::milliseconds check = std::chrono::minutes(10);
        std::chrono::milliseconds install = std::chrono::minutes(60);
    };

    PackageKitUpdater(const QDBusConnection& systemBus, QString programPath,
                      std::unique_ptr<UpdatePrompts> prompts, std::function<void()> restart,
                      TimeLimits limits);
    PackageKitUpdater(const QDBusConnection& systemBus, QString programPath,
                      std::unique_ptr<UpdatePrompts> prompts, std::function<void()> restart)
        : PackageKitUpdater(systemBus, std::move(programPath), std::move(prompts),
                            std::move(restart), TimeLimits{}) {}
    ~PackageKitUpdater() override;

    void start() override;
    bool canCheckForUpdates() const override;
    void checkForUpdates() override;

    // The package that owns `programPath` in `dpkg-query -S` output; empty when none does.
    static QString ownerInDpkgQueryOutput(const QString& output, const QString& programPath);

  signals:
    // start() has found out whether checks can run.
    void availabilityKnown(bool available);

  private:
    void lookUpOwner();
    void lookUpPackageKit();
    void settle();
    void refresh();
    void resolveInstalled();
    void findUpdate(const QString& installedVersion);
    void describe(const PackageKitPackage& update, const QString& installedVersion);
    void install(const PackageKitPackage& update);
    void fail(const QString& what, const QString& details);
    void run(const QString& method, const QVariantList& arguments, PackageKitTransaction::Done done,
             PackageKitTransaction::Progress progress = {}, bool installing = false);

    QDBusConnection bus_;
    QString programPath_;
    std::unique_ptr<UpdatePrompts> prompts_;
    std::function<void()> restart_;
    TimeLimits limits_;
    // Found out in start(); empty until then.
    std::optional<QString> owner_;
    // The package the check in progress is about: the owner when it began.
    QString package_;
    std::optional<bool> packageKitPresent_;
    bool busy_ = false;
    bool cancelled_ = false;
    QPointer<PackageKitTransaction> current_;
};

}  // namespace wakecup::linux_backend
