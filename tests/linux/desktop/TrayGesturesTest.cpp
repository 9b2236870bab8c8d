// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QProcess>

#include "platform/linux/desktop/TrayGestures.h"
#include "support/PrivateBus.h"

namespace wakecup::linux_backend {
namespace {

// A process of the given name owning the status-notifier watcher's name on `bus`.
class WatcherOwner {
  public:
    WatcherOwner(const testing::PrivateBus& bus, const QString& processName) {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral("import ctypes, dbus, sys\n"
                            "ctypes.CDLL(None).prctl(15, sys.argv[1].encode(), 0, 0, 0)\n"
                            "bus = dbus.bus.BusConnection(sys.argv[2])\n"
                            "bus.request_name('org.kde.StatusNotifierWatcher')\n"
                            "sys.stdin.read()\n"),
             processName, bus.address()});
        process_.start();
        process_.waitForStarted();
    }
    ~WatcherOwner() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    WatcherOwner(const WatcherOwner&) = delete;
    WatcherOwner& operator=(const WatcherOwner&) = delete;

  private:
    QProcess process_;
};

// GNOME Shell's extension opens the menu on a click; every other host passes the click on, and
// without a watcher there is no host to ask.
TEST(TrayGestures, OnlyGnomeShellsWatcherOpensTheMenuOnAClick) {
    struct Case {
        const char* owner;  // null: no watcher
        bool opensMenuOnClick;
    };
    const Case cases[] = {
        {"gnome-shell", true}, {"kded5", false}, {"waybar", false}, {nullptr, false}};
    for (const auto& c : cases) {
        testing::PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        std::unique_ptr<WatcherOwner> owner;
        if (c.owner != nullptr) {
            owner = std::make_unique<WatcherOwner>(bus, QString::fromLatin1(c.owner));
            ASSERT_TRUE(testing::runUntil([&bus] {
                return bus.connection().interface()->isServiceRegistered(
                    QStringLiteral("org.kde.StatusNotifierWatcher"));
            })) << c.owner;
        }
        EXPECT_EQ(statusNotifierHostOpensMenuOnClick(bus.connection()), c.opensMenuOnClick)
            << (c.owner != nullptr ? c.owner : "no watcher");
    }
}

}  // namespace
}  // namespace wakecup::linux_backend
