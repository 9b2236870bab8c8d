// SPDX-License-Identifier: MIT
#include "platform/linux/updates/PackageKitUpdater.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStandardPaths>
#include <utility>

#include "platform/linux/Logging.h"
#include "platform/linux/ProcessWatch.h"

namespace wakecup::linux_backend {
namespace {

// PackageKit's filter bits (1 << PkFilterEnum) and transaction flags (1 << PkTransactionFlagEnum).
constexpr quint64 kFilterNone = quint64{1} << 1;
// 1 << 2 is 4: Resolve reports only installed packages. The type is 64 bits wide because QtDBus
// derives the wire type from the C++ type, and PackageKit expects an unsigned 64-bit number.
constexpr quint64 kFilterInstalled = quint64{1} << 2;
// 1 << 1 is 2, the same number as kFilterNone but from the transaction flags, so the two are not
// interchangeable. It is passed to UpdatePackages.
constexpr quint64 kOnlyTrusted = quint64{1} << 1;

// dpkg-query reads the package lists of the whole system; a wedged database must not leave the
// update items undecided for ever.
constexpr platform::Seconds kOwnerLookUpLimit{30};

}  // namespace

PackageKitUpdater::PackageKitUpdater(const QDBusConnection& systemBus, QString programPath,
                                     std::unique_ptr<UpdatePrompts> prompts,
                                     std::function<void()> restart, TimeLimits limits)
    : bus_(systemBus),
      programPath_(std::move(programPath)),
      prompts_(std::move(prompts)),
      restart_(std::move(restart)),
      limits_(limits) {}

PackageKitUpdater::~PackageKitUpdater() {
    if (current_) {
        current_->cancel();
    }
}

// For the path /usr/bin/demo, the line "demo:amd64, extra: /usr/bin/demo" loses its suffix,
// leaving "demo:amd64, extra"; the first entry is "demo:amd64", and dropping the architecture
// gives "demo". The result is empty when no line fits.
QString PackageKitUpdater::ownerInDpkgQueryOutput(const QString& output,
                                                  const QString& programPath) {
    // "name[:arch][, other]: /path"; diversions come as "diversion by ...".
    const QString suffix = QStringLiteral(": ") + programPath;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Comparing the end of the line with ": " and the whole path keeps out longer paths such
        // as /usr/bin/demo-helper.
        if (line.startsWith(QStringLiteral("diversion ")) || !line.endsWith(suffix)) {
            continue;
        }
        const QString packages = line.chopped(suffix.size());
        const QString first = packages.section(QStringLiteral(", "), 0, 0).trimmed();
        return first.section(QLatin1Char(':'), 0, 0);
    }
    return {};
}

// The two lookups are independent and may end in either order; settle() joins them. Both can also
// end at once, without dpkg-query and without a bus, so whoever wants availabilityKnown must be
// connected before this call.
void PackageKitUpdater::start() {
    lookUpOwner();
    lookUpPackageKit();
}

void PackageKitUpdater::lookUpOwner() {
    const QString dpkgQuery = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
    if (dpkgQuery.isEmpty() || programPath_.isEmpty()) {
        qCDebug(lcUpdates) << "updates unavailable: no package database (dpkg-query) to ask";
        // Set but empty means "asked, and no package owns the program"; unset means "not answered
        // yet". settle() waits only for the latter, so every way out of the lookup has to set
        // owner_.
        owner_ = QString();
        settle();
        return;
    }
    // An argument, never shell text: the path may hold any character. The fixed environment
    // keeps the output untranslated, so a diversion line reads as one.
    ProcessWatch::run(
        dpkgQuery.toStdString(), {"-S", programPath_.toStdString()},
        platform::SpawnOptions{platform::fixedEnvironment(), true}, kOwnerLookUpLimit,
        [this](const ProcessWatch::Outcome& outcome) {
            // A run that did not succeed counts as no owner, so a failed query leaves updates
            // unavailable instead of undecided.
            owner_ =
                outcome.result.succeeded()
                    ? ownerInDpkgQueryOutput(QString::fromStdString(outcome.output), programPath_)
                    : QString();
            if (owner_->isEmpty()) {
                qCDebug(lcUpdates).noquote()
                    << "updates unavailable:" << programPath_ << "was not installed by a package";
            }
            settle();
        },
        this);
}

// Asks the bus about PackageKit without calling it, so the lookup itself does not start the
// daemon. Each way out sets packageKitPresent_ and then calls settle().
void PackageKitUpdater::lookUpPackageKit() {
    if (!bus_.isConnected()) {
        qCDebug(lcUpdates) << "updates unavailable: no system bus";
        packageKitPresent_ = false;
        settle();
        return;
    }
    const QString service = QString::fromLatin1(PackageKitTransaction::kService);
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    auto* activatable = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(activatable, &QDBusPendingCallWatcher::finished, this,
            [this, service](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> names = *w;
                // A failed listing is treated like one without the name: the second question,
                // whether the service is running now, decides.
                if (!names.isError() && names.value().contains(service)) {
                    packageKitPresent_ = true;
                    settle();
                    return;
                }
                // Not started on demand; it may be running all the same.
                auto hasOwner = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
                hasOwner.setArguments({service});
                auto* running = new QDBusPendingCallWatcher(bus_.asyncCall(hasOwner), this);
                connect(running, &QDBusPendingCallWatcher::finished, this,
                        [this](QDBusPendingCallWatcher* r) {
                            r->deleteLater();
                            const QDBusPendingReply<bool> owned = *r;
                            // An error here counts as absent; there is no further question to ask.
                            packageKitPresent_ = !owned.isError() && owned.value();
                            if (!*packageKitPresent_) {
                                qCDebug(lcUpdates) << "updates unavailable: no PackageKit";
                            }
                            settle();
                        });
            });
}

// Reached once from each lookup. The first call finds the other answer unset and returns; the
// second has both and emits the signal.
void PackageKitUpdater::settle() {
    if (!owner_ || !packageKitPresent_) {
        return;
    }
    const bool available = canCheckForUpdates();
    if (available) {
        qCDebug(lcUpdates).noquote()
            << "updates available through PackageKit for package" << *owner_;
    }
    emit availabilityKnown(available);
}

bool PackageKitUpdater::canCheckForUpdates() const {
    // Also false while a check or an installation is under way, which is what keeps two of them
    // from running at once. Lookups without an answer count as no.
    return !busy_ && owner_ && !owner_->isEmpty() && packageKitPresent_.value_or(false);
}

// Starts the chain refresh(), resolveInstalled(), findUpdate(), describe() and perhaps install(),
// in which each step is started by the success of the one before or, for install(), by the
// person's consent. busy_ stays true throughout, so every way out of the chain must clear it, or
// no later check could start.
void PackageKitUpdater::checkForUpdates() {
    if (!canCheckForUpdates()) {
        return;
    }
    busy_ = true;
    // Cleared here so that a cancel left over from an earlier check cannot silence a failure of
    // this one.
    cancelled_ = false;
    package_ = owner_.value_or(QString());
    prompts_->checking([this] {
        // Must be set before cancel() is called: a transaction the daemon has not yet created ends
        // inside that call, and fail() already reads the flag then.
        cancelled_ = true;
        if (current_) {
            current_->cancel();
        }
    });
    refresh();
}

void PackageKitUpdater::run(const QString& method, const QVariantList& arguments,
                            PackageKitTransaction::Done done,
                            PackageKitTransaction::Progress progress, bool installing) {
    qCDebug(lcUpdates).noquote() << "PackageKit" << method;
    // A step usually starts from the callback of the one before, whose transaction is already
    // marked finished, so replacing current_ gives up nothing that could still be cancelled.
    // Installing gets its own time limit, apart from that of the querying steps.
    current_ =
        PackageKitTransaction::start(bus_, method, arguments, std::move(progress), std::move(done),
                                     installing ? limits_.install : limits_.check);
}

void PackageKitUpdater::refresh() {
    // The person asked: refresh even when the lists look recent.
    run(QStringLiteral("RefreshCache"), {true}, [this](const PackageKitOutcome& outcome) {
        // As in the two steps that follow, an error ends the whole check through fail(), which
        // also clears busy_.
        if (outcome.error) {
            fail(tr("Could not check for updates."), *outcome.error);
            return;
        }
        resolveInstalled();
    });
}

// Finds the installed version, which the later prompts show beside the new one. An id such as
// "demo;1.2;amd64;installed" gives the name "demo" and the version "1.2".
void PackageKitUpdater::resolveInstalled() {
    run(QStringLiteral("Resolve"), {QVariant::fromValue(kFilterInstalled), QStringList{package_}},
        [this](const PackageKitOutcome& outcome) {
            if (outcome.error) {
                fail(tr("Could not check for updates."), *outcome.error);
                return;
            }
            for (const auto& package : outcome.packages) {
                // Names are compared exactly, and the first match is used.
                if (package.name() == package_) {
                    findUpdate(package.version());
                    return;
                }
            }
            // The owner was looked up once in start(), so the package may have been removed since;
            // that ends the check as a failure, not as "up to date".
            fail(tr("Could not check for updates."),
                 tr("The package %1 is no longer installed.").arg(package_));
        });
}

// GetUpdates covers the whole system, so the list is searched for our package alone. Its absence
// from a successful answer is what "up to date" means here.
void PackageKitUpdater::findUpdate(const QString& installedVersion) {
    run(QStringLiteral("GetUpdates"), {QVariant::fromValue(kFilterNone)},
        [this, installedVersion](const PackageKitOutcome& outcome) {
            if (outcome.error) {
                fail(tr("Could not check for updates."), *outcome.error);
                return;
            }
            for (const auto& package : outcome.packages) {
                if (package.name() == package_) {
                    qCDebug(lcUpdates).noquote()
                        << "update found:" << package.id << "installed" << installedVersion;
                    describe(package, installedVersion);
                    return;
                }
            }
            qCDebug(lcUpdates).noquote() << "up to date:" << package_ << installedVersion;
            // Cleared before the prompt is shown, so that a new check is possible from that moment
            // on.
            busy_ = false;
            prompts_->upToDate(package_, installedVersion);
        });
}

void PackageKitUpdater::describe(const PackageKitPackage& update, const QString& installedVersion) {
    run(QStringLiteral("GetUpdateDetail"), {QStringList{update.id}},
        [this, update, installedVersion](const PackageKitOutcome& outcome) {
            // The notes are a courtesy: an update without them is still offered.
            QString notes = outcome.changelog.value(update.id).toString();
            // The changelog comes first; only when it is missing or blank does the update's text
            // take its place. Both may be empty, and the prompt then gets empty notes.
            if (notes.trimmed().isEmpty()) {
                notes = outcome.updateText.value(update.id).toString();
            }
            // The transaction keeps up to 65537 characters: a changelog of 70000 arrives as 65537,
            // is cut to 65536 and gets the remark, while one of exactly 65536 passes unchanged.
            if (notes.size() > PackageKitTransaction::kTextLimit) {
                notes = notes.left(PackageKitTransaction::kTextLimit) + QStringLiteral("\n\n") +
                        tr("(The changelog is longer; this is its beginning.)");
            }
            notes = notes.trimmed();
            // Unlike in the earlier steps, an error is only logged and the chain goes on to the
            // offer.
            if (outcome.error) {
                qCDebug(lcUpdates).noquote() << "no update details:" << *outcome.error;
            }
            qCDebug(lcUpdates).noquote() << "offered:" << update.id;
            // The answer may come long after this callback has returned, so the update is captured
            // by value. Until then busy_ stays true, and no other check can replace the offer on
            // screen.
            prompts_->available(package_, installedVersion, update.version(), notes,
                                [this, update](bool wanted) {
                                    if (wanted) {
                                        install(update);
                                    } else {
                                        // Declining ends the chain, so the next check is allowed
                                        // again.
                                        busy_ = false;
                                    }
                                });
        });
}

void PackageKitUpdater::install(const PackageKitPackage& update) {
    // Shown before the transaction starts, with 101 for "not known", as no percentage has been
    // reported yet.
    prompts_->installing(package_, update.version(), PackageKitTransaction::kUnknownPercentage);
    // The full package id is passed, not just the name, so what is requested is the very version
    // the person was offered.
    run(
        QStringLiteral("UpdatePackages"),
        {QVariant::fromValue(kOnlyTrusted), QStringList{update.id}},
        [this, update](const PackageKitOutcome& outcome) {
            if (outcome.error) {
                fail(tr("Could not install %1 %2.").arg(package_, update.version()),
                     *outcome.error);
                return;
            }
            qCDebug(lcUpdates).noquote() << "installed:" << update.id;
            busy_ = false;
            prompts_->installed(package_, update.version(), [this](bool restart) {
                // restart_ may be an empty function, and calling one would throw; without it, the
                // wish to restart has no effect.
                if (restart && restart_) {
                    restart_();
                }
            });
        },
        [this, update](unsigned percentage) {
            qCDebug(lcUpdates) << "install progress:" << percentage;
            // Passes the number on as PackageKit reports it, so the prompt must be ready for 101
            // here as well as for 0 to 100.
            prompts_->installing(package_, update.version(), percentage);
        },
        true);
}

void PackageKitUpdater::fail(const QString& what, const QString& details) {
    qCDebug(lcUpdates).noquote() << "failed:" << what << details;
    // Cleared before the early return below, so that a cancelled check also makes room for the
    // next one.
    busy_ = false;
    // Reads and resets the flag in one step. Once the person has cancelled, any error that ends
    // the chain stays silent, even one with another cause; it is still in the debug log.
    if (std::exchange(cancelled_, false)) {
        return;  // the person stopped it and knows
    }
    prompts_->failed(what, details);
}

}  // namespace wakecup::linux_backend
