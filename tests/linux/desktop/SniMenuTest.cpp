// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <utility>
#include <vector>

#include "RecordingTarget.h"
#include "platform/HostedView.h"
#include "platform/linux/desktop/SniTray.h"
#include "platform/linux/desktop/TrayStatusBar.h"
#include "wakecup/Selectors.h"

namespace wakecup::linux_backend {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Waiting here also serves the tray item. The item answers its bus calls from this process, so
// time spent waiting has to be spent in the event loop.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

// A status notifier watcher, played by python3-dbusmock: with a registered host, or one whose
// panel has not registered its host yet.
class FakeWatcher {
  public:
    bool start(bool hostRegistered = true) {
        process_.start(kPython, {"-m", "dbusmock", "--session", "org.kde.StatusNotifierWatcher",
                                 "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher"});
        if (!process_.waitForStarted(10000)) {
            return false;
        }
        auto bus = QDBusConnection::sessionBus();
        if (!runUntil([&] {
                return bus.interface()
                    ->isServiceRegistered("org.kde.StatusNotifierWatcher")
                    .value();
            })) {
            return false;
        }
        return mock(QStringLiteral("m.AddProperty(w, 'IsStatusNotifierHostRegistered', %1); "
                                   "m.AddProperty(w, 'ProtocolVersion', dbus.Int32(0)); "
                                   "m.AddMethod(w, 'RegisterStatusNotifierItem', 's', '', '')")
                        .arg(hostRegistered ? "True" : "False")) &&
               (!hostRegistered || setHost(true));
    }

    // A host registers with the watcher, or the last one leaves it, as the watcher says so.
    bool setHost(bool registered) {
        return mock(
            QStringLiteral("p.Set(w, 'IsStatusNotifierHostRegistered', %1); "
                           "m.EmitSignal(w, 'StatusNotifierHost%2', '', [])")
                .arg(registered ? "True" : "False", registered ? "Registered" : "Unregistered"));
    }

    // The name the last item registered with, if any.
    QString registeredItem() {
        // Each logged call is a time followed by the list of arguments, so calls[-1][1][0] is the
        // first argument of the latest call. With no call yet the script prints an empty line,
        // which trims to an empty string.
        QProcess query;
        query.start(kPython, {"-c",
                              "import dbus; o = dbus.SessionBus().get_object("
                              "'org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher'); "
                              "calls = o.GetMethodCalls('RegisterStatusNotifierItem', "
                              "dbus_interface='org.freedesktop.DBus.Mock'); "
                              "print(calls[-1][1][0] if calls else '')"});
        query.waitForFinished(10000);
        return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    }

    // Ends the mock and waits for it, so that it does not outlive the QProcess that owns it.
    ~FakeWatcher() {
        process_.kill();
        process_.waitForFinished(10000);
    }

  private:
    // Runs `code` with `m` the mock's control interface, `p` the watcher's properties and `w`
    // the watcher's interface name.
    static bool mock(const QString& code) {
        QProcess setup;
        setup.start(kPython, {"-c",
                              "import dbus; o = dbus.SessionBus().get_object("
                              "'org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher'); "
                              "m = dbus.Interface(o, 'org.freedesktop.DBus.Mock'); "
                              "p = dbus.Interface(o, 'org.freedesktop.DBus.Properties'); "
                              "w = 'org.kde.StatusNotifierWatcher'; " +
                                  code});
        return setup.waitForFinished(10000) && setup.exitCode() == 0;
    }

    QProcess process_;
};

// A picture of the right size, so the item has an icon to show.
class PlainView final : public platform::HostedView {
  public:
    // The list has the requested size but no drawing commands; the test looks at the menu and the
    // clicks, not at pixels.
    platform::DrawList render(platform::Size size, platform::Date,
                              const platform::Appearance&) override {
        platform::DrawList list;
        list.size = size;
        return list;
    }
    // Never animating keeps the item from asking for frame after frame while the test waits on the
    // bus.
    bool isAnimating(platform::Date) override { return false; }
    // The handler is dropped because this picture never changes.
    void setContentChangedHandler(std::function<void()>) override {}
};

// Calls over the bus without blocking the loop that serves the item.
QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // The call's limit of 5000 ms lies below the ten seconds of runUntil. A call nobody answers
    // therefore finishes as an error reply in time, and the caller can check the type of the
    // message.
    QDBusPendingCallWatcher pending(QDBusConnection::sessionBus().asyncCall(message, 5000));
    runUntil([&] { return pending.isFinished(); });
    return pending.reply();
}

// The (id, label) of every entry of a com.canonical.dbusmenu layout, depth first.
void collectLayout(const QDBusArgument& argument, std::vector<std::pair<int, QString>>& entries) {
    // A layout node is a structure of id, property map and an array of children, each child a
    // variant around another such node. QDBusArgument is read like a stream, so the fields must be
    // taken in this order and each begin needs its matching end.
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    // Added before the children are read, which puts a parent ahead of its entries. A node without
    // a label, such as the root may be, gives an empty string.
    entries.emplace_back(id, properties.value(QStringLiteral("label")).toString());
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The nested node has to be taken out of its variant first; it then brings its own
        // argument to read from, so the recursion does not disturb the position in this array.
        collectLayout(child.variant().value<QDBusArgument>(), entries);
    }
    argument.endArray();
    argument.endStructure();
}

TEST(StatusNotifierHostWatch, FollowsAHostThatComesLateAndOneThatLeavesTheWatcherRunning) {
    if (!QFile::exists(kPython)) {
        GTEST_SKIP() << "needs /usr/bin/python3 with python3-dbusmock";
    }
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.start(false)) << "python3-dbusmock could not play the watcher";
    int changes = 0;
    StatusNotifierHostWatch watch([&changes] { ++changes; });
    // A watcher without a host: one is expected, none is there yet.
    ASSERT_TRUE(runUntil([&] { return watch.hostIsExpected(); }));
    EXPECT_FALSE(watch.hostIsAvailable());

    ASSERT_TRUE(watcher.setHost(true));
    ASSERT_TRUE(runUntil([&] { return watch.hostIsAvailable(); }));
    EXPECT_FALSE(watch.hostIsExpected());
    EXPECT_FALSE(watch.hostWasThereFromTheStart());

    // The panel goes, its watcher stays (as when a panel restarts).
    const int before = changes;
    ASSERT_TRUE(watcher.setHost(false));
    ASSERT_TRUE(runUntil([&] { return !watch.hostIsAvailable(); }));
    EXPECT_TRUE(watch.hostIsExpected());
    EXPECT_GT(changes, before);
}

TEST(StatusNotifierMenu, TheHostReadsTheMenuOfTheMomentAndAChoiceReachesItsTarget) {
    if (!QFile::exists(kPython)) {
        GTEST_SKIP() << "needs /usr/bin/python3 with python3-dbusmock";
    }
    // Qt's tray icon speaks D-Bus only on a desktop platform (the desktop_sni test runs this
    // under Xvfb), not on the offscreen one.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs a desktop platform, here "
                     << QGuiApplication::platformName().toStdString();
    }
    FakeWatcher watcher;
    ASSERT_TRUE(watcher.start()) << "python3-dbusmock could not play the watcher";

    TrayStatusBar bar{TrayRoute::statusNotifier};
    auto statusItem = bar.addStatusItem();
    auto& item = static_cast<TrayStatusItem&>(*statusItem);
    auto target = std::make_shared<testing::RecordingTarget>();
    auto handler = std::make_shared<testing::RecordingHandler>();
    // Like the controller: the menu of the moment, asked for whenever the host needs it.
    const auto menuInState = [&target](int state) {
        platform::Menu menu;
        menu.items.push_back(platform::MenuItem{.title = "State " + std::to_string(state)});
        auto preset = platform::MenuItem{.title = "1 hour",
                                         .action = selectors::kKeepAwakeForPreset,
                                         .representedObject = 3600.0};
        preset.target = target;
        menu.items.push_back(preset);
        return menu;
    };
    handler->menu = menuInState(1);
    item.setHandler(handler);
    item.addHostedView(std::make_shared<PlainView>(), {26, 26});
    item.setToolTip("Sleep allowed");

    ASSERT_TRUE(runUntil([&] {
        return item.host() == TrayHost::statusNotifier && item.statusNotifierItem() != nullptr &&
               item.statusNotifierItem()->isShown();
    }));
    // The item registers with the watcher under its connection's name.
    QString service;
    ASSERT_TRUE(runUntil([&] {
        service = watcher.registeredItem();
        return !service.isEmpty();
    }));

    const auto menuProperty =
        call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
             {QStringLiteral("org.kde.StatusNotifierItem"), "Menu"});
    ASSERT_EQ(menuProperty.type(), QDBusMessage::ReplyMessage)
        << menuProperty.errorMessage().toStdString();
    const QString menuPath = menuProperty.arguments()
                                 .value(0)
                                 .value<QDBusVariant>()
                                 .variant()
                                 .value<QDBusObjectPath>()
                                 .path();
    ASSERT_FALSE(menuPath.isEmpty());
    EXPECT_NE(menuPath, QStringLiteral("/NO_DBUSMENU"));

    // The state changes; the host is about to show the menu, then reads it.
    handler->menu = menuInState(2);
    const int askedBefore = handler->menusAsked;
    const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");
    EXPECT_EQ(call(service, menuPath, dbusmenu, "AboutToShow", {0}).type(),
              QDBusMessage::ReplyMessage);
    const auto layout = call(service, menuPath, dbusmenu, "GetLayout",
                             {0, -1, QStringList{QStringLiteral("label")}});
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    std::vector<std::pair<int, QString>> entries;
    collectLayout(layout.arguments().value(1).value<QDBusArgument>(), entries);
    std::vector<QString> labels;
    int presetId = -1;
    for (const auto& [id, label] : entries) {
        if (id != 0) {
            labels.push_back(label);
        }
        if (label == QStringLiteral("1 hour")) {
            presetId = id;
        }
    }
    EXPECT_EQ(labels, (std::vector<QString>{"State 2", "1 hour"}));
    ASSERT_NE(presetId, -1);
    // The menu was asked for, not got by a click the person never made.
    EXPECT_GT(handler->menusAsked, askedBefore);
    EXPECT_TRUE(handler->events.empty());

    // The host's click on an entry reaches the target by its selector, with its argument.
    const auto before = target->received.size();
    call(service, menuPath, dbusmenu, "Event",
         {presetId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    ASSERT_TRUE(runUntil([&] {
        for (std::size_t i = before; i < target->received.size(); ++i) {
            if (target->received[i].selector == selectors::kKeepAwakeForPreset) {
                return true;
            }
        }
        return false;
    }));
    for (std::size_t i = before; i < target->received.size(); ++i) {
        if (target->received[i].selector == selectors::kKeepAwakeForPreset) {
            EXPECT_EQ(std::get<double>(target->received[i].object), 3600.0);
        }
    }

    // Activate is the click: a primary press and release.
    using Phase = platform::ButtonEvent::Phase;
    call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", {0, 0});
    ASSERT_TRUE(runUntil([&] { return handler->events.size() >= 2; }));
    EXPECT_EQ(handler->events, (std::vector<platform::ButtonEvent>{
                                   {platform::MouseButton::primary, Phase::press},
                                   {platform::MouseButton::primary, Phase::release}}));

    // ContextMenu is the host's right click: what it opens is the controller's to decide.
    handler->events.clear();
    call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", {0, 0});
    ASSERT_TRUE(runUntil([&] { return handler->events.size() >= 2; }));
    EXPECT_EQ(handler->events, (std::vector<platform::ButtonEvent>{
                                   {platform::MouseButton::secondary, Phase::press},
                                   {platform::MouseButton::secondary, Phase::release}}));
}

}  // namespace
}  // namespace wakecup::linux_backend
