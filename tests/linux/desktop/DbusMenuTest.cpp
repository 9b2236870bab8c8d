// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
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
// A fixed clock for every menu in these tests. End times are set relative to it and it is also
// passed in as the current time, so 600 seconds left reads "10m left" on every run, whatever the
// real time is.
constexpr platform::Date kNow{platform::Seconds(1'000'000)};

// Goes through the real StatusItemMenu, so the layout is tested on the data the application
// builds. Without secondsLeft there is no end time and the menu has no timer line. The menu gets
// an empty target, since these tests look at entries and indices and send no actions.
platform::Menu menuFor(Mode mode, std::optional<double> secondsLeft = std::nullopt,
                       bool withClickItem = false) {
    SleepState state;
    state.mode = mode;
    std::optional<platform::Date> until;
    if (secondsLeft) {
        until = kNow + platform::Seconds(*secondsLeft);
    }
    auto menu = StatusItemMenu(state, until, true, kNow).build({});
    // The click item becomes the first entry. Its title is the same here for every mode, so it
    // adds no label change of its own when a test switches modes.
    if (withClickItem) {
        StatusItemMenu::addClickItem(menu, "Turn On Keep Awake", {});
    }
    return menu;
}

// A missing "type" gives an empty string and so counts as an ordinary entry. A heading sent as a
// labelled separator counts as a separator too, although it has text.
bool isSeparator(const DbusMenuLayout::Entry& entry) {
    return entry.properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
}

// Labels serve as keys because the tests know them in advance, while the ids are the layout's own
// choice. Separators are left out: without labels they would all fall on the same empty key. If
// two entries share a label, the later one wins.
std::map<QString, int> idsByLabel(const DbusMenuLayout& layout) {
    std::map<QString, int> ids;
    for (const auto& entry : layout.entries()) {
        if (!isSeparator(entry)) {
            ids[entry.properties.value(QStringLiteral("label")).toString()] = entry.id;
        }
    }
    return ids;
}

// The seven items become four entries: the leading separator goes, the pair in the middle becomes
// one and the trailing one goes, which leaves Status, a separator, the header and the checked
// item.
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
    // Stops the test on a wrong count, because the lines below index into the entries directly.
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_FALSE(isSeparator(entries[0]));
    EXPECT_TRUE(isSeparator(entries[1]));
    EXPECT_EQ(entries[2].properties.value(QStringLiteral("label")).toString(), "Cycle through");
    // Compares the QVariant itself, so the property has to be present and false. A missing one
    // would be an invalid QVariant and would not match.
    EXPECT_EQ(entries[2].properties.value(QStringLiteral("enabled")), QVariant(false));
    // A plain underscore is not a mnemonic; the mark shows as a checkmark.
    EXPECT_EQ(entries[3].properties.value(QStringLiteral("label")).toString(), "Keep__Awake");
    EXPECT_EQ(entries[3].properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    // The index is the position in menu.items, not among the entries. Keep_Awake is fourth in the
    // layout but has index 5, since the dropped separators still count. A choice is reported by
    // this index.
    EXPECT_EQ(entries[3].index, 5U);

    // The same layout object takes these menus after the hand-made one, so the separator rules are
    // checked on updates as well as on a first fill.
    for (const auto& menuOfMode : {menuFor(Mode::off), menuFor(Mode::keepAwake, 600, true)}) {
        layout.update(menuOfMode);
        // Written as i + 1 < size because size() - 1 would wrap round to a huge number if there
        // were no entries.
        for (std::size_t i = 0; i + 1 < layout.entries().size(); ++i) {
            EXPECT_FALSE(isSeparator(layout.entries()[i]) && isSeparator(layout.entries()[i + 1]));
        }
        EXPECT_FALSE(isSeparator(layout.entries().front()));
        EXPECT_FALSE(isSeparator(layout.entries().back()));
    }
}

// Hosts cache entries by id, so an id must go on meaning the same item. The test walks one layout
// through off, on, a minute later, off and on, and compares ids and revision after the steps. The
// order matters, as each expectation depends on the update before it.
TEST(DbusMenuLayout, IdsStayWithTheirItemsAndEachRealChangeCountsOneRevision) {
    DbusMenuLayout layout;
    EXPECT_EQ(layout.update(menuFor(Mode::off)), DbusMenuLayout::Change::layout);
    // Later revisions are compared with this one, so the test does not depend on the number the
    // layout starts from.
    const unsigned first = layout.revision();
    const auto off = idsByLabel(layout);

    // The menu is built anew with equal contents. The layout has to compare contents, otherwise
    // each rebuild would look like a change to the host.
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
    // The status line is the one entry looked up under two labels. Its text goes from "Sleeping
    // normally" to the time left, and the id must not follow the text.
    EXPECT_EQ(on.at(QString::fromUtf8("Keep Awake \u2014 10m left")), off.at("Sleeping normally"));

    // A minute later only two labels change: one revision, those two entries.
    EXPECT_EQ(layout.update(menuFor(Mode::keepAwake, 540)), DbusMenuLayout::Change::properties);
    EXPECT_EQ(layout.revision(), first + 2);
    // The two are the status line and the timer line, both going from 10m to 9m. The presets and
    // modes must not be listed, since nothing about them changed.
    EXPECT_EQ(layout.propertyChanges().size(), 2U);

    // Off and on again: the same ids as before.
    layout.update(menuFor(Mode::off));
    // Comparing the whole maps also shows that the timer entries are gone and that no other label
    // has appeared.
    EXPECT_EQ(idsByLabel(layout), off);
    // The timer entries were absent from the previous layout, yet they must come back under their
    // earlier ids, so the layout has to remember ids of items that have left.
    layout.update(menuFor(Mode::keepAwake, 600));
    EXPECT_EQ(idsByLabel(layout), on);
}

// Keeps the Qt event loop turning until the condition holds or ten seconds have passed. The
// exporter and the test's hosts live in this one thread, so calls, answers and signals move only
// while events are processed. The condition is tested once more at the end, so one met in the last
// round still counts.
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
    // Uses a named connection of its own instead of the shared session bus connection, so that
    // signals really travel over the bus as they do to another process. The empty service name
    // accepts the signals from any sender; path and interface narrow them down.
    explicit HostView(const QString& path)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("dbusmenu-host"))) {
        const QString interface = QStringLiteral("com.canonical.dbusmenu");
        bus_.connect({}, path, interface, QStringLiteral("LayoutUpdated"), this,
                     SLOT(layoutUpdated(uint, int)));
        // The slot takes no arguments although the signal carries some. Qt allows this, and here
        // only the number of signals matters.
        bus_.connect({}, path, interface, QStringLiteral("ItemsPropertiesUpdated"), this,
                     SLOT(propertiesUpdated()));
    }
    // Gives up the connection name. The connection itself closes once bus_, the remaining handle
    // on it, is destroyed too.
    ~HostView() override { QDBusConnection::disconnectFromBus(QStringLiteral("dbusmenu-host")); }

    // Sends the call asynchronously and runs the event loop until the answer is there. A blocking
    // call would hold up the very thread in which the exporter has to answer, and would end in a
    // timeout.
    QDBusMessage call(const QString& service, const QString& path, const QString& method,
                      const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("com.canonical.dbusmenu"), method);
        message.setArguments(arguments);
        // The call's limit of five seconds is below the ten of runUntil, so a call without an
        // answer finishes as an error reply before the wait gives up.
        QDBusPendingCallWatcher pending(bus_.asyncCall(message, 5000));
        runUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }
    // Lets signals already sent arrive: a call's answer comes after them.
    void sync(const QString& service, const QString& path) {
        // The answer itself is thrown away. What counts is that the exporter sends it over the
        // same connection as its signals, and D-Bus keeps the order of messages from one sender.
        call(service, path, QStringLiteral("GetProperty"), {0, QStringLiteral("children-display")});
    }

    std::vector<unsigned> layoutRevisions;
    // Counts signals, not the entries they list: one signal with two changed labels adds 1.
    int propertyUpdates = 0;

  public Q_SLOTS:
    void layoutUpdated(uint revision, int) { layoutRevisions.push_back(revision); }
    void propertiesUpdated() { ++propertyUpdates; }

  private:
    QDBusConnection bus_;
};

// The revision is the first value of a GetLayout answer. value(0) gives 0 for an answer without
// arguments, where at(0) would be out of range.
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
    // The callback needs the exporter, which does not exist yet while its callbacks are being
    // passed in. The pointer is filled in right after construction, before any event is processed,
    // so AboutToShow cannot find it null.
    DbusMenuExporter* exporterPointer = nullptr;
    DbusMenuExporter exporter(bus, path,
                              {.aboutToShow = [&] { exporterPointer->setMenu(next); },
                               .chosen = [&](std::size_t index) { chosen.push_back(index); }});
    exporterPointer = &exporter;
    ASSERT_TRUE(exporter.isRegistered());
    exporter.setMenu(next);

    // Created after the first menu is set, so the host's counts begin with the changes made below.
    HostView host(path);
    // The unique name of the connection is enough to address the exporter; no well-known name has
    // to be registered.
    const QString service = bus.baseService();
    // Also makes sure the subscriptions are in force before the next change, since the bus handles
    // this connection's messages in order.
    host.sync(service, path);
    const QStringList noNames;

    // One state change: one LayoutUpdated (the status line reading differently under its id
    // comes with it), and GetLayout answers its revision.
    next = menuFor(Mode::keepAwake, 600, true);
    EXPECT_TRUE(exporter.setMenu(next));
    // Setting the same menu again must report no change and send nothing. A second signal from
    // here would show up in the counts after the sync.
    EXPECT_FALSE(exporter.setMenu(next));
    host.sync(service, path);
    ASSERT_EQ(host.layoutRevisions.size(), 1U);
    EXPECT_EQ(host.propertyUpdates, 1);
    // Asks from the root, id 0, with depth -1 for the whole tree, and with no names for all
    // properties.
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
    // From 600 to 480 seconds the same entries stay and only the texts change, from 10m to 8m. The
    // menu is not set here; the aboutToShow callback does that when the host asks.
    next = menuFor(Mode::keepAwake, 480, true);
    EXPECT_TRUE(
        host.call(service, path, QStringLiteral("AboutToShow"), {0}).arguments().value(0).toBool());
    host.sync(service, path);
    EXPECT_EQ(host.layoutRevisions.size(), 1U);
    EXPECT_EQ(host.propertyUpdates, 2);
    layout = host.call(service, path, QStringLiteral("GetLayout"), {0, -1, noNames});
    EXPECT_EQ(layoutRevision(layout), exporter.layout().revision());
    // A change of labels alone raises the revision without a LayoutUpdated, so the answer must now
    // be newer than the last revision the host was told.
    EXPECT_GT(layoutRevision(layout), host.layoutRevisions.back());

    // A click on an entry reaches the item by its index in the menu data; unknown ids are errors.
    const auto& quit = exporter.layout().entries().back();
    host.call(service, path, QStringLiteral("Event"),
              {quit.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U});
    // Waits for the choice separately, so the test does not require it to be delivered before the
    // Event call is answered.
    ASSERT_TRUE(runUntil([&] { return !chosen.empty(); }));
    // Looks the index up in the menu data, which still holds what the layout left out, and so
    // checks that the right item was meant and not just that some index arrived.
    EXPECT_EQ(next.items.at(chosen[0]).action, selectors::kQuit);
    EXPECT_EQ(host.call(service, path, QStringLiteral("Event"),
                        {4242, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U})
                  .type(),
              QDBusMessage::ErrorMessage);
}

// A host as the shell's AppIndicator extension is one: it keeps each entry it read by id. On
// LayoutUpdated it reads only the ids and types and asks for the properties of ids it does not
// know; ItemsPropertiesUpdated changes the entries it knows.
enum class HostKind {
    // Forgets entries once they leave the layout (the extension on GNOME 43).
    forgetsRemoved,
    // Keeps them for when they come back.
    keepsRemoved,
    // Forgets them, and while its menu is closed only notes that properties changed; on opening
    // it reads every entry's properties again, first setting back label, enabled, visible and
    // type alone (the extension on GNOME 45 and later).
    rereadsOnOpening,
};

// Signals from the exporter change the cache or set a flag, settle() then does the pending reads,
// and shown() renders the result from the cache alone. exported() renders a fresh full read in the
// same format. Where the two differ, the exporter changed something without announcing it in a way
// this kind of host notices.
class CachingHost final : public QObject {
    Q_OBJECT
  public:
    // Subscribes before the first read, so a change between the two is not missed. The connection
    // name is fixed, so one of these hosts must be gone before the next is made.
    CachingHost(QString service, QString path, HostKind kind)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("dbusmenu-caching-host"))),
          service_(std::move(service)),
          path_(std::move(path)),
          kind_(kind) {
        const QString interface = QStringLiteral("com.canonical.dbusmenu");
        bus_.connect({}, path_, interface, QStringLiteral("LayoutUpdated"), this,
                     SLOT(layoutUpdated(uint, int)));
        // Takes the raw message because the arguments are lists of the menu's own D-Bus types,
        // which the slot converts itself.
        bus_.connect({}, path_, interface, QStringLiteral("ItemsPropertiesUpdated"), this,
                     SLOT(propertiesUpdated(QDBusMessage)));
        readLayout();
    }
    ~CachingHost() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("dbusmenu-caching-host"));
    }

    QDBusMessage call(const QString& method, const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(
            service_, path_, QStringLiteral("com.canonical.dbusmenu"), method);
        message.setArguments(arguments);
        QDBusPendingCallWatcher pending(bus_.asyncCall(message, 5000));
        runUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }
    // Takes in every signal sent so far, then reads what they said to read, as on opening.
    void settle() {
        // A round trip as in HostView::sync: by the time it is answered, the slots have run for
        // the signals sent earlier and the flags below are up to date.
        call(QStringLiteral("GetProperty"), {0, QStringLiteral("children-display")});
        if (layoutPending_) {
            // Cleared before reading, because the read runs the event loop. A signal that arrives
            // meanwhile sets the flag again and is not lost.
            layoutPending_ = false;
            readLayout();
        }
        // Comes after the layout, since readLayout() replaces order_. Done the other way round, it
        // would ask for ids that have already left the menu.
        if (propertiesPending_) {
            propertiesPending_ = false;
            QList<int> ids(order_.begin(), order_.end());
            readProperties(ids);
        }
    }
    // The menu as this host shows it, one line an entry.
    std::vector<std::string> shown() const {
        std::vector<std::string> entries;
        for (const int id : order_) {
            // at() throws for an id without known properties, so an entry whose properties were
            // never obtained cannot pass as an empty line.
            entries.push_back(described(id, known_.at(id)));
        }
        return entries;
    }
    // The menu as it is exported: every property read afresh.
    std::vector<std::string> exported() {
        std::vector<std::string> entries;
        for (const auto& child : layout(QStringList())) {
            entries.push_back(described(child.id, child.properties));
        }
        return entries;
    }

    std::vector<unsigned> revisions;

  public Q_SLOTS:
    // Only notes the signal. Reading the layout here would run the event loop again in the middle
    // of delivering a signal.
    void layoutUpdated(uint revision, int) {
        revisions.push_back(revision);
        layoutPending_ = true;
    }
    void propertiesUpdated(const QDBusMessage& signal) {
        if (kind_ == HostKind::rereadsOnOpening) {
            propertiesPending_ = true;
            return;
        }
        const auto updated = qdbus_cast<DbusMenuItemPropertiesList>(signal.arguments().value(0));
        const auto removed = qdbus_cast<DbusMenuRemovedPropertiesList>(signal.arguments().value(1));
        for (const auto& item : updated) {
            // Ids the host does not know are passed over. If they are in the layout, readLayout()
            // fetches their properties in full.
            if (const auto entry = known_.find(item.id); entry != known_.end()) {
                for (auto property = item.properties.begin(); property != item.properties.end();
                     ++property) {
                    entry->second.insert(property.key(), property.value());
                }
            }
        }
        // A property that no longer applies leaves the cache only if its name is sent here. If the
        // exporter just stopped mentioning a toggle-state of 1, the entry would keep its "
        // [checked]".
        for (const auto& item : removed) {
            if (const auto entry = known_.find(item.id); entry != known_.end()) {
                for (const auto& name : item.names) {
                    entry->second.remove(name);
                }
            }
        }
    }

  private:
    // An entry as a host draws it.
    static std::string described(int id, const QVariantMap& properties) {
        QString text = QString::number(id) + QLatin1Char(' ');
        // Returns before the label is read, so a separator looks the same whatever other
        // properties are left in the cache.
        if (properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator")) {
            return (text + QStringLiteral("---")).toStdString();
        }
        text += properties.value(QStringLiteral("label")).toString();
        if (properties.value(QStringLiteral("toggle-type")).toString() ==
                QStringLiteral("checkmark") &&
            properties.value(QStringLiteral("toggle-state")).toInt() == 1) {
            text += QStringLiteral(" [checked]");
        }
        // Missing "enabled" and "visible" count as true, so an exporter may leave them out or send
        // true and the line is the same.
        if (!properties.value(QStringLiteral("enabled"), true).toBool()) {
            text += QStringLiteral(" [grey]");
        }
        if (!properties.value(QStringLiteral("visible"), true).toBool()) {
            text += QStringLiteral(" [hidden]");
        }
        return text.toStdString();
    }
    QList<DbusMenuLayoutItem> layout(const QStringList& names) {
        const auto reply = call(QStringLiteral("GetLayout"), {0, -1, names});
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can be used only in functions
        // that return void.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const unsigned revision = reply.arguments().value(0).toUInt();
        // Equal revisions are fine, since the layout is often read twice without a change in
        // between. Only a step backwards is an error.
        EXPECT_GE(revision, lastRevision_) << "revisions go back";
        lastRevision_ = revision;
        DbusMenuLayoutItem root;
        reply.arguments().value(1).value<QDBusArgument>() >> root;
        return root.children;
    }
    // Rebuilds the order from ids alone and asks for properties only where the id is new. An id
    // that is already known keeps its cached properties even if it now stands for something else,
    // which is what makes reused ids and unannounced changes visible.
    void readLayout() {
        const auto children = layout({QStringLiteral("type"), QStringLiteral("children-display")});
        order_.clear();
        QList<int> unknown;
        for (const auto& child : children) {
            order_.push_back(child.id);
            if (!known_.contains(child.id)) {
                unknown.push_back(child.id);
            }
        }
        // With keepsRemoved, an entry that comes back is still known and is not read again, so it
        // shows its old properties unless the exporter announces what has changed.
        if (kind_ != HostKind::keepsRemoved) {
            std::erase_if(known_, [&](const auto& entry) {
                return std::find(order_.begin(), order_.end(), entry.first) == order_.end();
            });
        }
        readProperties(unknown);
    }
    void readProperties(const QList<int>& ids) {
        if (ids.isEmpty()) {
            return;
        }
        const auto reply =
            call(QStringLiteral("GetGroupProperties"), {QVariant::fromValue(ids), QStringList()});
        for (const auto& item :
             qdbus_cast<DbusMenuItemPropertiesList>(reply.arguments().value(0))) {
            // Creates the entry when the id is new; otherwise the old properties stay as the base
            // for the steps below.
            auto& properties = known_[item.id];
            // Only these four are set back. A toggle-state of 1 from an earlier read stays if the
            // answer leaves it out, and the entry would go on showing " [checked]", so the
            // exporter has to send the changed value.
            for (const char* name : {"label", "enabled", "visible", "type"}) {
                properties.remove(QString::fromLatin1(name));
            }
            for (auto property = item.properties.begin(); property != item.properties.end();
                 ++property) {
                properties.insert(property.key(), property.value());
            }
        }
    }

    QDBusConnection bus_;
    QString service_;
    QString path_;
    HostKind kind_;
    bool layoutPending_ = false;
    bool propertiesPending_ = false;
    unsigned lastRevision_ = 0;
    // Properties by id. With keepsRemoved it can also hold entries that are not in order_ at the
    // moment.
    std::map<int, QVariantMap> known_;
    // The ids in the order of the last layout read; this, not known_, decides what is shown.
    std::vector<int> order_;
};

// One state in a sequence. The text names the step when an expectation fails, and an empty
// secondsLeft means no timer.
struct MenuStep {
    const char* what;
    SleepState state;
    std::optional<double> secondsLeft;
    bool canCheckForUpdates = true;
};

SleepState stateOf(Mode mode, bool keepAwakeAvailable = true, bool closedLidAvailable = true) {
    SleepState state;
    state.mode = mode;
    state.keepAwakeAvailable = keepAwakeAvailable;
    state.keepAwakeClosedLidAvailable = closedLidAvailable;
    return state;
}

// The first entry turns on what a click turns on, as the tray's menu has it.
platform::Menu menuOf(const MenuStep& step) {
    std::optional<platform::Date> until;
    if (step.secondsLeft) {
        until = kNow + platform::Seconds(*step.secondsLeft);
    }
    auto menu = StatusItemMenu(step.state, until, step.canCheckForUpdates, kNow).build({});
    // Unlike in menuFor, the title depends on the mode, so the first entry itself changes its
    // label between steps.
    StatusItemMenu::addClickItem(
        menu, step.state.mode == Mode::off ? "Turn On Keep Awake" : "Turn Off", {});
    return menu;
}

// Runs one sequence of menus past each kind of host and compares its cached view with a fresh read
// after each step.
TEST(DbusMenuExporter, AHostThatKeepsWhatItReadByIdShowsTheMenuAfterEveryChange) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    // The order is part of the test, since the cache carries over from step to step. Timer entries
    // come, go and return, the mode and cycle checks change, and the update check is disabled and
    // enabled again, so leftovers of an earlier step would show in a later one.
    const std::vector<MenuStep> steps{
        {"off", stateOf(Mode::off), {}},
        {"a click turns keep-awake on", stateOf(Mode::keepAwake), {}},
        {"a 15 min preset", stateOf(Mode::keepAwake), 900},
        {"a minute later", stateOf(Mode::keepAwake), 840},
        {"a 1 hour preset", stateOf(Mode::keepAwake), 3600},
        {"indefinitely", stateOf(Mode::keepAwake), {}},
        {"closed lid left out of the cycle", stateOf(Mode::keepAwake, true, false), {}},
        {"updates cannot be checked", stateOf(Mode::keepAwake, true, false), {}, false},
        {"closed-lid mode with 90 min", stateOf(Mode::keepAwakeClosedLid), 5400, false},
        {"off again", stateOf(Mode::off), {}, false},
        {"on again, indefinitely", stateOf(Mode::keepAwake), {}},
        {"keep-awake left out of the cycle, off", stateOf(Mode::off, false, true), {}},
        {"closed-lid mode with 5 min", stateOf(Mode::keepAwakeClosedLid, false, true), 300},
    };
    const QString path = QStringLiteral("/DbusMenuCachingTest");
    for (const auto kind :
         {HostKind::forgetsRemoved, HostKind::keepsRemoved, HostKind::rereadsOnOpening}) {
        SCOPED_TRACE(kind == HostKind::forgetsRemoved ? "a host that forgets removed entries"
                     : kind == HostKind::keepsRemoved ? "a host that keeps removed entries"
                                                      : "a host that reads again on opening");
        // Each kind gets a new exporter and host on the same path. Both are destroyed at the end
        // of the round, the host first, which frees the path and the connection name for the next.
        DbusMenuExporter exporter(bus, path, {});
        ASSERT_TRUE(exporter.isRegistered());
        exporter.setMenu(menuOf(steps.front()));
        CachingHost host(bus.baseService(), path, kind);
        // The two views have to agree before any change, so a later difference comes from a step
        // and not from the first read.
        ASSERT_EQ(host.shown(), host.exported());
        for (const auto& step : steps) {
            exporter.setMenu(menuOf(step));
            host.settle();
            const auto shown = host.shown();
            EXPECT_EQ(shown, host.exported()) << step.what;
            ASSERT_FALSE(shown.empty());
            // Compares only the end because the line begins with the id. A mark such as " [grey]"
            // after the title would fail too, so the entry also has to be enabled and unchecked.
            EXPECT_THAT(shown.front(),
                        ::testing::EndsWith(step.state.mode == Mode::off ? " Turn On Keep Awake"
                                                                         : " Turn Off"))
                << step.what;
        }
        // Sorted and without equal neighbours together mean strictly increasing: 3, 5, 6 passes,
        // while 3, 5, 5 does not.
        EXPECT_TRUE(std::is_sorted(host.revisions.begin(), host.revisions.end()) &&
                    std::adjacent_find(host.revisions.begin(), host.revisions.end()) ==
                        host.revisions.end())
            << "each LayoutUpdated names a newer revision";
    }
}

// dbusmenu has no heading type. Where the host draws a labelled separator as a heading (GNOME
// Shell), "Cycle through" and the timer line are sent as one; elsewhere as disabled entries that
// keep their text. The status line stays an entry either way, and each keeps its id.
TEST(DbusMenuLayout, HeadingsAreSentTheWayTheHostDrawsThem) {
    const auto menu = menuFor(Mode::keepAwake, 5400);
    const QString timer = QStringLiteral("Timer \u2014 1h 30m left");
    const QString status = QStringLiteral("Keep Awake \u2014 1h 30m left");
    // Returns a copy, so the result does not depend on later updates of the layout. A missing
    // label is recorded as a failure, and the empty entry returned lets the remaining checks run.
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
        // Set before the first update, so these cases cover a layout that knows its host from the
        // start. The change of style on a filled layout follows below.
        layout.setHeadingStyle(c.style);
        layout.update(menu);
        for (const QString& heading : {QStringLiteral("Cycle through"), timer}) {
            const auto entry = entryLabelled(layout, heading);
            EXPECT_EQ(isSeparator(entry), c.headingsAreSeparators) << heading.toStdString();
            // Only the disabled item has to say that it cannot be chosen. The default of true
            // makes a missing property fail.
            if (!c.headingsAreSeparators) {
                EXPECT_FALSE(entry.properties.value(QStringLiteral("enabled"), true).toBool())
                    << heading.toStdString();
            }
        }
        // The timer line is marked as on in the menu data. As an item it carries that mark, but as
        // a separator it must not.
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
    // The menu data is the same, so the change must come from the new style alone. Whether it is
    // reported as layout or as properties is left open.
    EXPECT_NE(layout.update(menu), DbusMenuLayout::Change::none);
    EXPECT_EQ(entryLabelled(layout, QStringLiteral("Cycle through")).id, headingId);
    EXPECT_EQ(entryLabelled(layout, timer).id, timerId);
    const auto& changed = layout.propertyChanges();
    const auto announced = [&changed](int id) {
        return std::any_of(changed.begin(), changed.end(),
                           [id](const DbusMenuLayout::PropertyChange& c) { return c.id == id; });
    };
    // Without these announcements, a host that keeps entries by id would go on drawing both lines
    // in the old style.
    EXPECT_TRUE(announced(headingId));
    EXPECT_TRUE(announced(timerId));
}

}  // namespace
}  // namespace wakecup::linux_backend

#include "DbusMenuTest.moc"
