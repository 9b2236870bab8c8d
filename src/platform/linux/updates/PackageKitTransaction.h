// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace wakecup::linux_backend {

// A package as PackageKit names it: "name;version;arch;data".
struct PackageKitPackage {
    unsigned info = 0;
    QString id;
    QString summary;

    QString name() const { return id.section(QLatin1Char(';'), 0, 0); }
    QString version() const { return id.section(QLatin1Char(';'), 1, 1); }
};

// What a finished transaction reported.
struct PackageKitOutcome {
    // Empty when the transaction succeeded; otherwise what went wrong, in PackageKit's words.
    std::optional<QString> error;
    std::vector<PackageKitPackage> packages;
    // GetUpdateDetail: the update's text and changelog, by package id.
    QVariantMap updateText;
    QVariantMap changelog;
};

// One PackageKit transaction over D-Bus, every call asynchronous: creates the transaction, sets
// its hints, calls `method` with `arguments` and collects the signals until Finished. Deletes
// itself after `done` has run.
class PackageKitTransaction final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kService = "org.freedesktop.PackageKit";
    // The transaction's Percentage while it is not known.
    static constexpr unsigned kUnknownPercentage = 101;

    using Progress = std::function<void(unsigned percentage)>;
    using Done = std::function<void(const PackageKitOutcome&)>;

    // Update texts and changelogs are kept up to one character past this, so that a longer one
    // is known as such while what PackageKit sent is given back at once.
    static constexpr qsizetype kTextLimit = qsizetype{64} * 1024;

    // Starts the transaction; `progress` (may be empty) gets each Percentage PackageKit reports.
    // Past `limit` it is cancelled and ends as failed.
    static PackageKitTransaction* start(const QDBusConnection& bus, const QString& method,
                                        const QVariantList& arguments, Progress progress, Done done,
                                        std::chrono::milliseconds limit);

    // Asks PackageKit to cancel; `done` still runs when the transaction ends.
    void cancel();

  private slots:
    void onPackage(uint info, const QString& id, const QString& summary);
    void onErrorCode(uint code, const QString& details);
    void onFinished(uint exit, uint runtime);
    // (s id, as updates, as obsoletes, as vendor, as bugzilla, as cve, u restart, s text,
    // s changelog, u state, s issued, s updated): more arguments than a typed slot can take.
    void onUpdateDetail(const QDBusMessage& signal);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);
    void onDestroy();

  private:
    PackageKitTransaction(const QDBusConnection& bus, QString method, QVariantList arguments,
                          Progress progress, Done done);

    void created(QDBusPendingCallWatcher* call);
    void callMethod();
    void fail(const QString& message);
    void finish();
    QDBusMessage transactionCall(const QString& method, const QVariantList& arguments) const;

    QDBusConnection bus_;
    QString method_;
    QVariantList arguments_;
    Progress progress_;
    Done done_;
    QString path_;
    PackageKitOutcome outcome_;
    QDBusServiceWatcher* daemonWatcher_ = nullptr;
    bool finished_ = false;
};

}  // namespace wakecup::linux_backend
