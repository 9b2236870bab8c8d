// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "RecordingTarget.h"
#include "platform/linux/desktop/DbusMenu.h"
#include "platform/linux/desktop/DbusTypes.h"
#include "wakecup/Selectors.h"
#include "wakecup/StatusItemMenu.h"

namespace wakecup::linux_backend {
namespace {

using Mode = SleepState::Mode;
constexpr platform::Date kNow{platform::Seconds(1'000'000)};

platform::Menu menuFor(Mode mode, std::optional<double> secondsLeft = std::nullopt,
                       bool withClickItem = false) {
    SleepState state;
    state.mode = mode;
    std::optional<platform::Date> until;
    if (secondsLeft) {
        until = kNow + platform::Seconds(*secondsLeft);
    }
    auto menu = StatusItemMenu(state, until, true, kNow).build({});
    if (withClickItem) {
        StatusItemMenu::addClickItem(menu, "Turn On Keep Awake", {});
    }
    return menu;
}

bool isSeparator(const DbusMenuLayout::Entry& entry) {
    return entry.properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
}

std::map<QString, int> idsByLabel(const DbusMenuLayout& layout) {
    std::map<QString, int> ids;
    for (const auto& entry : layout.entries()) {
        if (!isSeparator(entry)) {
            ids[entry.properties.value(QStringLiteral("label")).toString()] = entry.id;
        }
    }
    return ids;
}

TEST(DbusMenuLayout, SectionHeadersKeepTheirTextAndSeparatorsNeverMeet) {
    platform::Menu menu;
    menu.items = {platform::MenuItem::separator(),
                  platform::MenuItem{.title = "Status"},
                  platform::MenuItem::separator(),
                  platform::MenuItem::separator(),
                  platform::MenuItem::sectionHeader("Cycle through"),
                  platform::MenuItem{.title = "Keep_Awake", .isOn = true},
                  platform::MenuItem::separator()};
    DbusMenuLayout layout;
    layout.update(menu);
    const auto& entries = layout.entries();
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_FALSE(isSeparator(entries[0]));
    EXPECT_TRUE(isSeparator(entries[1]));
    EXPECT_EQ(entries[2].properties.value(QStringLiteral("label")).toString(), "Cycle through");
    EXPECT_EQ(entries[2].properties.value(QStringLiteral("enabled")), QVariant(false));
    // A plain underscore is not a mnemonic; the mark shows as a checkmark.
    EXPECT_EQ(entries[3].properties.value(QStringLiteral("label")).toString(), "Keep__Awake");
    EXPECT_EQ(entries[3].properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    EXPECT_EQ(entries[3].index, 5U);

    for (const auto& menuOfMode : {menuFor(Mode::off), menuFor(Mode::keepAwake, 600, true)}) {
        layout.update(menuOfMode);
        for (std::size_t i = 0; i + 1 < layout.entries().size(); ++i) {
            EXPECT_FALSE(isSeparator(layout.entries()[i]) && isSeparator(layout.entries()[i + 1]));
        }
        EXPECT_FALSE(isSeparator(layout.entries().front()));
        EXPECT_FALSE(isSeparator(layout.entries().back()));
    }
}

TEST(DbusMenuLayout, IdsStayWithTheirItemsAndEachRealChangeCountsOneRevision) {
    DbusMenuLayout layout;
    EXPECT_EQ(layout.update(menuFor(Mode::off)), DbusMenuLayout::Change::layout);
    const unsigned first = layout.revision();
    const auto off = idsByLabel(layout);

    EXPECT_EQ(layout.update(menuFor(Mode::off)), DbusMenuLayout::Change::none);
    EXPECT_EQ(layout.revision(), first);

    // The timer items appear: those that were there keep their ids; the status line reads
    // differently under the same id.
    EXPECT_EQ(layout.update(menuFor(Mode::keepAwake, 600)), DbusMenuLayout::Change::layout);
    EXPECT_EQ(layout.revision(), first + 1);
    const auto on = idsByLabel(layout);
    for (const char* label : {"Keep Awake", "Keep Awake (closed lid)", "Cycle through",
                              "Check for Updates...", "Quit wakecup"}) {
        EXPECT_EQ(on.at(label), off.at(label)) << label;
    }
    EXPECT_EQ(on.at(QString::fromUtf8("Keep Awake \u2014 10m left")), off.at("Sleeping normally"));

    // A minute later only two labels change: one revision, those two entries.
    EXPECT_EQ(layout.update(menuFor(Mode::keepAwake, 540)), DbusMenuLayout::Change::properties);
    EXPECT_EQ(layout.revision(), first + 2);
    EXPECT_EQ(layout.changedIds().size(), 2U);

    // Off and on again: the same ids as before.
    layout.update(menuFor(Mode::off));
    EXPECT_EQ(idsByLabel(layout), off);
    layout.update(menuFor(Mode::keepAwake, 600));
    EXPECT_EQ(idsByLabel(layout), on);
}

bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

// Counts the menu's signals as a host sees them, on a connection of its own.
class HostView final : public QObject {
    Q_OBJECT
  public:
    explicit HostView(const QString& path)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("dbusmenu-host"))) {
        const QString interface = QStringLiteral("com.canonical.dbusmenu");
        bus_.connect({}, path, interface, QStringLiteral("LayoutUpdated"), this,
                     SLOT(layoutUpdated(uint, int)));
        bus_.connect({}, path, interface, QStringLiteral("ItemsPropertiesUpdated"), this,
                     SLOT(propertiesUpdated()));
    }
    ~HostView() override { QDBusConnection::disconnectFromBus(QStringLiteral("dbusmenu-host")); }

    QDBusMessage call(const QString& service, const QString& path, const QString& method,
                      const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("com.canonical.dbusmenu"), method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher pending(bus_.asyncCall(message, 5000));
        runUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }
    // Lets signals already sent arrive: a call's answer comes after them.
    void sync(const QString& service, const QString& path) {
        call(service, path, QStringLiteral("GetProperty"), {0, QStringLiteral("children-display")});
    }

    std::vector<unsigned> layoutRevisions;
    int propertyUpdates = 0;

  public Q_SLOTS:
    void layoutUpdated(uint revision, int) { layoutRevisions.push_back(revision); }
    void propertiesUpdated() { ++propertyUpdates; }

  private:
    QDBusConnection bus_;
};

unsigned layoutRevision(const QDBusMessage& reply) {
    return reply.arguments().value(0).toUInt();
}

TEST(DbusMenuExporter, OneChangeOneSignalTheCurrentRevisionAndChoicesByIndex) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    const QString path = QStringLiteral("/DbusMenuTest");
    platform::Menu next = menuFor(Mode::off, std::nullopt, true);
    std::vector<std::size_t> chosen;
    DbusMenuExporter* exporterPointer = nullptr;
    DbusMenuExporter exporter(bus, path,
                              {.aboutToShow = [&] { exporterPointer->setMenu(next); },
                               .chosen = [&](std::size_t index) { chosen.push_back(index); }});
    exporterPointer = &exporter;
    ASSERT_TRUE(exporter.isRegistered());
    exporter.setMenu(next);

    HostView host(path);
    const QString service = bus.baseService();
    host.sync(service, path);
    const QStringList noNames;

    // One state change: one LayoutUpdated, and GetLayout answers its revision.
    next = menuFor(Mode::keepAwake, 600, true);
    EXPECT_TRUE(exporter.setMenu(next));
    EXPECT_FALSE(exporter.setMenu(next));
    host.sync(service, path);
    ASSERT_EQ(host.layoutRevisions.size(), 1U);
    EXPECT_EQ(host.propertyUpdates, 0);
    auto layout = host.call(service, path, QStringLiteral("GetLayout"), {0, -1, noNames});
    ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
    EXPECT_EQ(layoutRevision(layout), host.layoutRevisions.back());
    DbusMenuLayoutItem root;
    layout.arguments().value(1).value<QDBusArgument>() >> root;
    ASSERT_EQ(static_cast<std::size_t>(root.children.size()), exporter.layout().entries().size());
    EXPECT_EQ(root.children[0].properties.value(QStringLiteral("label")).toString(),
              "Turn On Keep Awake");

    // AboutToShow says whether it changed anything; labels alone go as a property update.
    EXPECT_FALSE(
        host.call(service, path, QStringLiteral("AboutToShow"), {0}).arguments().value(0).toBool());
    next = menuFor(Mode::keepAwake, 480, true);
    EXPECT_TRUE(
        host.call(service, path, QStringLiteral("AboutToShow"), {0}).arguments().value(0).toBool());
    host.sync(service, path);
    EXPECT_EQ(host.layoutRevisions.size(), 1U);
    EXPECT_EQ(host.propertyUpdates, 1);
    layout = host.call(service, path, QStringLiteral("GetLayout"), {0, -1, noNames});
    EXPECT_EQ(layoutRevision(layout), exporter.layout().revision());
    EXPECT_GT(layoutRevision(layout), host.layoutRevisions.back());

    // A click on an entry reaches the item by its index in the menu data; unknown ids are errors.
    const auto& quit = exporter.layout().entries().back();
    host.call(service, path, QStringLiteral("Event"),
              {quit.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U});
    ASSERT_TRUE(runUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(next.items.at(chosen[0]).action, selectors::kQuit);
    EXPECT_EQ(host.call(service, path, QStringLiteral("Event"),
                        {4242, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U})
                  .type(),
              QDBusMessage::ErrorMessage);
}

// dbusmenu has no heading type. Where the host draws a labelled separator as a heading (GNOME
// Shell), "Cycle through" and the timer line are sent as one; elsewhere as disabled entries that
// keep their text. The status line stays an entry either way, and each keeps its id.
TEST(DbusMenuLayout, HeadingsAreSentTheWayTheHostDrawsThem) {
    const auto menu = menuFor(Mode::keepAwake, 5400);
    const QString timer = QStringLiteral("Timer \u2014 1h 30m left");
    const QString status = QStringLiteral("Keep Awake \u2014 1h 30m left");
    const auto entryLabelled = [](const DbusMenuLayout& layout, const QString& label) {
        for (const auto& entry : layout.entries()) {
            if (entry.properties.value(QStringLiteral("label")).toString() == label) {
                return entry;
            }
        }
        ADD_FAILURE() << "no entry " << label.toStdString();
        return DbusMenuLayout::Entry{};
    };
    struct Case {
        DbusMenuLayout::HeadingStyle style;
        bool headingsAreSeparators;
    };
    for (const Case c : {Case{DbusMenuLayout::HeadingStyle::disabledItem, false},
                         Case{DbusMenuLayout::HeadingStyle::labelledSeparator, true}}) {
        DbusMenuLayout layout;
        layout.setHeadingStyle(c.style);
        layout.update(menu);
        for (const QString& heading : {QStringLiteral("Cycle through"), timer}) {
            const auto entry = entryLabelled(layout, heading);
            EXPECT_EQ(isSeparator(entry), c.headingsAreSeparators) << heading.toStdString();
            if (!c.headingsAreSeparators) {
                EXPECT_FALSE(entry.properties.value(QStringLiteral("enabled"), true).toBool())
                    << heading.toStdString();
            }
        }
        EXPECT_EQ(entryLabelled(layout, timer).properties.contains(QStringLiteral("toggle-state")),
                  !c.headingsAreSeparators);
        const auto line = entryLabelled(layout, status);
        EXPECT_FALSE(isSeparator(line));
        EXPECT_FALSE(line.properties.value(QStringLiteral("enabled"), true).toBool());
    }

    // A host found later: the same ids, their properties announced as changed.
    DbusMenuLayout layout;
    layout.update(menu);
    const int headingId = entryLabelled(layout, QStringLiteral("Cycle through")).id;
    const int timerId = entryLabelled(layout, timer).id;
    layout.setHeadingStyle(DbusMenuLayout::HeadingStyle::labelledSeparator);
    EXPECT_NE(layout.update(menu), DbusMenuLayout::Change::none);
    EXPECT_EQ(entryLabelled(layout, QStringLiteral("Cycle through")).id, headingId);
    EXPECT_EQ(entryLabelled(layout, timer).id, timerId);
    const auto& changed = layout.changedIds();
    EXPECT_NE(std::find(changed.begin(), changed.end(), headingId), changed.end());
    EXPECT_NE(std::find(changed.begin(), changed.end(), timerId), changed.end());
}

}  // namespace
}  // namespace wakecup::linux_backend

#include "DbusMenuTest.moc"
