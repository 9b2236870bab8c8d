// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "support/ScratchDirectory.h"

namespace wakecup::testing {

// Runs the Qt event loop until `done` or the bound passes; true when `done`.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds bound = std::chrono::seconds(10));

// A dbus-daemon of our own, with no service activation, and a connection to it. Stopped, with
// every mock started on it, when destroyed.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return connection_.isConnected(); }
    const QString& address() const { return address_; }
    QDBusConnection connection() const { return connection_; }

    // Starts `python3 -m dbusmock` with `arguments` on this bus (as the session bus, or as the
    // system bus with `system`) and waits until it owns `name`.
    bool startMock(const QString& name, const QStringList& arguments, bool system = false);
    // A generic mock: `name` owning `path` with the main interface `interface`.
    bool startGenericMock(const QString& name, const QString& path, const QString& interface);
    // Kills the mock that owns `name`, as a crash would, and waits until the name is free.
    bool killMock(const QString& name);

    // org.freedesktop.DBus.Mock calls on a mock object.
    bool addMethod(const QString& name, const QString& path, const QString& interface,
                   const QString& method, const QString& inSignature, const QString& outSignature,
                   const QString& code);
    // The argument lists of every call of `method` so far.
    std::vector<QVariantList> methodCalls(const QString& name, const QString& path,
                                          const QString& method);
    QDBusMessage call(const QString& name, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {});

  private:
    ScratchDirectory directory_;
    QProcess daemon_;
    struct Mock {
        QString name;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Mock> mocks_;
    QString address_;
    QString connectionName_;
    QDBusConnection connection_{QString()};
};

}  // namespace wakecup::testing
