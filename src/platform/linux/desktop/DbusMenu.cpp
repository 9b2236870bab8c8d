// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/DbusMenu.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QTimer>
#include <algorithm>
#include <set>

#include "platform/linux/Logging.h"
#include "platform/linux/ShownText.h"
#include "platform/linux/desktop/DbusTypes.h"

namespace wakecup::linux_backend {

namespace {

// Turns the application's menu into com.canonical.dbusmenu entries and answers a host's calls
// about them at one object path. setMenu() hands the menu to the layout, which gives items lasting
// ids, compares them with what was served before and counts a revision; the exporter then sends
// signals from that result. Incoming calls go through handleMessage() to answer(), which reads the
// same layout, so signals and replies agree. Opening and clicking run back through the callbacks:
// a refresh has to call setMenu() before it returns to be noticed, while a click is handled from
// the event loop after the reply.
const QString kInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");

// The prefix keeps the two number types apart: integer 5 gives i5, while 5.0 gives d5.000000. Any
// other content gives an empty string, so such items are told apart by their action alone.
std::string objectKey(const platform::RepresentedObject& object) {
    if (const auto* integer = std::get_if<std::int64_t>(&object)) {
        return "i" + std::to_string(*integer);
    }
    if (const auto* number = std::get_if<double>(&object)) {
        return "d" + std::to_string(*number);
    }
    return {};
}

// What an item is, independent of how it reads now: a label that changes keeps the id.
std::vector<std::string> itemKeys(const platform::Menu& menu) {
    std::vector<std::string> keys(menu.items.size());
    int plainTexts = 0;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const auto& item = menu.items[i];
        switch (item.kind) {
            case platform::MenuItemKind::separator:
                break;
            case platform::MenuItemKind::sectionHeader:
                keys[i] = "header:" + item.title;
                break;
            case platform::MenuItemKind::item:
                // Items without an action are known by their order among themselves: the first is
                // text:0, the second text:1. New wording keeps the key, but inserting one in front
                // shifts those behind it.
                keys[i] = item.action.empty()
                              ? "text:" + std::to_string(plainTexts++)
                              : "action:" + item.action + ":" + objectKey(item.representedObject);
                break;
        }
    }
    // A separator is known by what it stands before.
    std::string next = "end";
    // Walks backwards so that the key of what follows is known when a separator is reached: one in
    // front of text:0 becomes separator-before:text:0. A separator leaves `next` alone, so it is
    // named after a real item even when another separator lies between.
    for (std::size_t i = menu.items.size(); i-- > 0;) {
        if (menu.items[i].kind == platform::MenuItemKind::separator) {
            keys[i] = "separator-before:" + next;
        } else {
            next = keys[i];
        }
    }
    return keys;
}

// An empty list of names asks for everything, as the protocol has it. Names the entry lacks are
// left out without an error.
QVariantMap filtered(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty()) {
        return properties;
    }
    QVariantMap result;
    for (const auto& name : names) {
        if (properties.contains(name)) {
            result.insert(name, properties.value(name));
        }
    }
    return result;
}

// The root has id 0 and is not among the layout's entries, so answer() builds its properties from
// here. This one tells the host that there are children to show.
QVariantMap rootProperties() {
    return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
}

// Tells a bare rule from a heading sent as a labelled separator; both have the type "separator",
// and only the missing label sets them apart.
bool isPlainSeparator(const QVariantMap& properties) {
    return properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator") &&
           properties.value(QStringLiteral("label")).toString().isEmpty();
}

QDBusMessage error(const QDBusMessage& message, const QString& text) {
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), text);
}

}  // namespace

// Builds the map from scratch, so a property that no longer applies is simply absent. update()
// relies on that to find removed names, and on "type" being present exactly for entries drawn as a
// rule.
QVariantMap DbusMenuLayout::propertiesOf(const platform::MenuItem& item, HeadingStyle headings) {
    QVariantMap properties;
    switch (item.kind) {
        case platform::MenuItemKind::separator:
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
            // Leaves before the label is added; with one, isPlainSeparator() would take the rule
            // for a heading.
            return properties;
        case platform::MenuItemKind::sectionHeader:
            // A heading: most hosts draw a disabled entry with its text, where a bare separator
            // would lose the text; GNOME Shell gives a separator's label a line of its own.
            if (headings == HeadingStyle::labelledSeparator) {
                properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
            } else {
                properties.insert(QStringLiteral("enabled"), false);
            }
            break;
        case platform::MenuItemKind::item:
            // An ordinary item can serve as a heading too. Drawn as a titled rule it gets neither
            // "enabled" nor the toggle properties; in the other style it stays a normal entry.
            if (item.titlesWhatFollows && headings == HeadingStyle::labelledSeparator) {
                properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
                break;
            }
            if (!item.isEnabled) {
                properties.insert(QStringLiteral("enabled"), false);
            }
            if (item.isOn) {
                properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
            }
            // Always said, also when off: a host that reads an entry again may set back only
            // what the protocol gives a default (GNOME's extension keeps a checkmark it had).
            properties.insert(QStringLiteral("toggle-state"), item.isOn ? 1 : 0);
            // No "shortcut": the host owns the keyboard while its menu is open, so a key
            // shown there could not work.
            break;
    }
    // An underscore marks a mnemonic; a plain one is doubled.
    properties.insert(QStringLiteral("label"),
                      shownText(item.title).replace(QLatin1Char('_'), QStringLiteral("__")));
    return properties;
}

// Ids count up from 1, leaving 0 to the root. Keys are not erased, so an item that goes and
// returns finds its old number, and a number is not handed to a different key.
int DbusMenuLayout::idFor(const std::string& key) {
    const auto [place, added] = ids_.try_emplace(key, nextId_);
    if (added) {
        ++nextId_;
    }
    return place->second;
}

// Works in three steps: build the new entries, compare them with what was last served under the
// same ids, then compare the order of ids with the previous entries. The old entries_ must stay in
// place until that last comparison is done.
DbusMenuLayout::Change DbusMenuLayout::update(const platform::Menu& menu) {
    const auto keys = itemKeys(menu);
    std::vector<Entry> next;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const bool separator = menu.items[i].kind == platform::MenuItemKind::separator;
        // A titled heading carries a type as well, so a separator right after one is dropped like
        // a doubled one.
        if (separator &&
            (next.empty() || next.back().properties.contains(QStringLiteral("type")))) {
            continue;  // first, or right after another separator
        }
        auto properties = propertiesOf(menu.items[i], headingStyle_);
        if (!separator && properties.contains(QStringLiteral("type")) && !next.empty() &&
            isPlainSeparator(next.back().properties)) {
            // A heading drawn as a titled rule already parts the sections; a host hides the
            // plain rule before it, so it is not sent.
            next.pop_back();
        }
        // The index is the place in the menu data, not in `next`, and the two differ once a
        // separator is dropped: for separator, A, B the entry for A is the first one but keeps
        // index 1.
        next.push_back(Entry{idFor(keys[i]), std::move(properties), i});
    }
    // Titled headings with nothing below them go as well. Two of them may end the menu in a row,
    // hence a loop and not a single test.
    while (!next.empty() && next.back().properties.contains(QStringLiteral("type"))) {
        next.pop_back();
    }

    // The list describes one update, so it starts empty even if the previous changes were not
    // sent.
    propertyChanges_.clear();
    for (const auto& entry : next) {
        const auto served = served_.find(entry.id);
        if (served == served_.end()) {
            continue;  // new to every host: they ask for it
        }
        if (served->second != entry.properties) {
            PropertyChange change{entry.id, entry.properties, {}};
            // Names are compared against the last served map. When a disabled item becomes
            // enabled, "enabled" vanishes from its properties and must be reported as removed, or
            // a caching host would keep the item grey.
            for (auto name = served->second.keyBegin(); name != served->second.keyEnd(); ++name) {
                if (!entry.properties.contains(*name)) {
                    change.removed.push_back(*name);
                }
            }
            propertyChanges_.push_back(std::move(change));
        }
    }
    // Runs after the comparison, which needs the old values. Entries no longer in the menu keep
    // their record, so one that comes back altered is still reported.
    for (const auto& entry : next) {
        served_[entry.id] = entry.properties;
    }

    // With both ends given, std::equal also compares the lengths, so an entry added or taken away
    // at the end counts as a layout change too.
    const bool sameIds = std::equal(next.begin(), next.end(), entries_.begin(), entries_.end(),
                                    [](const Entry& a, const Entry& b) { return a.id == b.id; });
    Change change = Change::none;
    if (!sameIds) {
        change = Change::layout;
    } else if (!propertyChanges_.empty()) {
        change = Change::properties;
    }
    // Taken even when nothing shows differently: the indexes into the data may have moved.
    entries_ = std::move(next);
    // One step per update, however many entries differ. refreshForHost() detects a change by
    // comparing this number before and after.
    if (change != Change::none) {
        ++revision_;
    }
    return change;
}

// Gives null for the root's id 0 and for an id that was handed out earlier but is not in the menu
// now. The pointer goes into entries_, so it must not be kept across an update().
const DbusMenuLayout::Entry* DbusMenuLayout::find(int id) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [id](const Entry& entry) { return entry.id == id; });
    return found == entries_.end() ? nullptr : &*found;
}

DbusMenuExporter::DbusMenuExporter(QDBusConnection connection, QString path, Callbacks callbacks)
    : connection_(std::move(connection)), path_(std::move(path)), callbacks_(std::move(callbacks)) {
    // The custom types have to be known to Qt before a reply or signal carries them, so this comes
    // before the object can receive calls.
    registerDbusTypes();
    registered_ = connection_.registerVirtualObject(path_, this);
    if (!registered_) {
        qCDebug(lcTray) << "could not export the menu at" << path_;
    }
}

DbusMenuExporter::~DbusMenuExporter() {
    // Unregistering goes by path alone. After a failed registration the path may belong to another
    // object, which must not be removed here.
    if (registered_) {
        connection_.unregisterObject(path_);
    }
}

// Updates the layout even when the object is not on the bus, so the return value still tells
// whether the menu changed. Sends up to two signals, depending on what differs.
bool DbusMenuExporter::setMenu(const platform::Menu& menu) {
    const auto change = layout_.update(menu);
    if (change == DbusMenuLayout::Change::none || !registered_) {
        return change != DbusMenuLayout::Change::none;
    }
    // The properties first: a host that reads the new layout then finds the ids it kept already
    // up to date.
    if (!layout_.propertyChanges().empty()) {
        DbusMenuItemPropertiesList updated;
        DbusMenuRemovedPropertiesList removed;
        for (const auto& changed : layout_.propertyChanges()) {
            // The full current map is sent, not just the differing values. The second list holds
            // only entries that lost a property, and may be empty.
            updated.push_back({changed.id, changed.properties});
            if (!changed.removed.isEmpty()) {
                removed.push_back({changed.id, changed.removed});
            }
        }
        auto signal =
            QDBusMessage::createSignal(path_, kInterface, QStringLiteral("ItemsPropertiesUpdated"));
        signal << QVariant::fromValue(updated) << QVariant::fromValue(removed);
        connection_.send(signal);
    }
    if (change == DbusMenuLayout::Change::layout) {
        auto signal =
            QDBusMessage::createSignal(path_, kInterface, QStringLiteral("LayoutUpdated"));
        // The 0 names the root as the parent whose children changed, so the host reads the whole
        // menu again. The types, unsigned then int, match the "u" and "i" given in introspect().
        signal << layout_.revision() << 0;
        connection_.send(signal);
    }
    return true;
}

// Lets the application renew the menu while the host waits for its answer. A setMenu() call made
// later than this callback is not seen here, but still reaches the host through signals.
bool DbusMenuExporter::refreshForHost() {
    const unsigned before = layout_.revision();
    if (callbacks_.aboutToShow) {
        callbacks_.aboutToShow();
    }
    return layout_.revision() != before;
}

// Hosts also report events such as hovering or opening; these end here without effect.
void DbusMenuExporter::choose(int id, const QString& eventId) {
    if (eventId != QStringLiteral("clicked")) {
        return;
    }
    // After the answer: what the item does may open a dialog with its own loop.
    QTimer::singleShot(0, this, [this, id] {
        // Looks the id up when the timer fires, since the menu may have changed in between: a
        // vanished item is ignored and a moved one gives its current index. The root's id 0 finds
        // nothing. With `this` as context, the call is dropped if the exporter is gone by then.
        const auto* entry = layout_.find(id);
        if (entry != nullptr && callbacks_.chosen) {
            callbacks_.chosen(entry->index);
        }
    });
}

// The signatures must match what answer() reads and writes, as nothing checks them against each
// other. For example, (ia{sv}av) is the layout node that the operators for DbusMenuLayoutItem
// produce.
QString DbusMenuExporter::introspect(const QString&) const {
    return QStringLiteral(
        "<interface name=\"com.canonical.dbusmenu\">"
        "<property name=\"Version\" type=\"u\" access=\"read\"/>"
        "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
        "<property name=\"Status\" type=\"s\" access=\"read\"/>"
        "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
        "<method name=\"GetLayout\"><arg type=\"i\" direction=\"in\"/>"
        "<arg type=\"i\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"out\"/><arg type=\"(ia{sv}av)\" direction=\"out\"/></method>"
        "<method name=\"GetGroupProperties\"><arg type=\"ai\" direction=\"in\"/>"
        "<arg type=\"as\" direction=\"in\"/><arg type=\"a(ia{sv})\" direction=\"out\"/></method>"
        "<method name=\"GetProperty\"><arg type=\"i\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
        "<method name=\"Event\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" "
        "direction=\"in\"/><arg type=\"v\" direction=\"in\"/><arg type=\"u\" "
        "direction=\"in\"/></method>"
        "<method name=\"EventGroup\"><arg type=\"a(isvu)\" direction=\"in\"/>"
        "<arg type=\"ai\" direction=\"out\"/></method>"
        "<method name=\"AboutToShow\"><arg type=\"i\" direction=\"in\"/>"
        "<arg type=\"b\" direction=\"out\"/></method>"
        "<method name=\"AboutToShowGroup\"><arg type=\"ai\" direction=\"in\"/>"
        "<arg type=\"ai\" direction=\"out\"/><arg type=\"ai\" direction=\"out\"/></method>"
        "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\"/>"
        "<arg type=\"a(ias)\"/></signal>"
        "<signal name=\"LayoutUpdated\"><arg type=\"u\"/><arg type=\"i\"/></signal>"
        "<signal name=\"ItemActivationRequested\"><arg type=\"i\"/><arg type=\"u\"/></signal>"
        "</interface>");
}

// Returning false leaves the message unhandled, and Qt then sends an error to the caller itself.
bool DbusMenuExporter::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) {
        return false;
    }
    QDBusMessage reply = answer(message);
    if (reply.type() == QDBusMessage::InvalidMessage) {
        return false;
    }
    connection_.send(reply);
    return true;
}

// Builds the reply without sending it. Problems within the interfaces served here become error
// replies; an invalid message stands for a call to some other interface.
QDBusMessage DbusMenuExporter::answer(const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    const QString interface = message.interface();

    if (interface == kIntrospectable && member == QStringLiteral("Introspect")) {
        return message.createReply(
            QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object "
                           "Introspection 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">"
                           "<node>") +
            introspect(path_) + QStringLiteral("</node>"));
    }
    // The menu's own properties are constant and read-only, so a Set ends in the error below. The
    // Version is written as 3U because it is declared as "u", and a plain 3 would go out as a
    // signed integer.
    if (interface == kProperties) {
        const QVariantMap all{{QStringLiteral("Version"), 3U},
                              {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                              {QStringLiteral("Status"), QStringLiteral("normal")},
                              {QStringLiteral("IconThemePath"), QStringList()}};
        if (member == QStringLiteral("GetAll")) {
            return message.createReply(QVariant::fromValue(all));
        }
        // Get is declared to return a variant, so the value is wrapped in QDBusVariant; otherwise
        // it would be sent as its bare type.
        if (member == QStringLiteral("Get") && arguments.size() == 2 &&
            all.contains(arguments[1].toString())) {
            return message.createReply(
                QVariant::fromValue(QDBusVariant(all.value(arguments[1].toString()))));
        }
        return error(message, QStringLiteral("no such property"));
    }
    // D-Bus allows a call without an interface; it is then taken as meant for the menu.
    if (!interface.isEmpty() && interface != kInterface) {
        return {};
    }

    if (member == QStringLiteral("GetLayout") && arguments.size() == 3) {
        const int parent = arguments[0].toInt();
        const int depth = arguments[1].toInt();
        const QStringList names = arguments[2].toStringList();
        DbusMenuLayoutItem root;
        root.id = parent;
        if (parent == 0) {
            root.properties = filtered(rootProperties(), names);
            // The menu is one level deep, so a depth of 1 and the protocol's -1 for no limit give
            // the same children. Only 0 holds them back.
            if (depth != 0) {
                for (const auto& entry : layout_.entries()) {
                    root.children.push_back({entry.id, filtered(entry.properties, names), {}});
                }
            }
        } else if (const auto* entry = layout_.find(parent)) {
            root.properties = filtered(entry->properties, names);
        } else {
            return error(message, QStringLiteral("no such menu item"));
        }
        // The revision comes first and belongs to the entries sent with it, so a host can relate
        // this layout to the LayoutUpdated signal it received.
        auto reply = message.createReply();
        reply << layout_.revision() << QVariant::fromValue(root);
        return reply;
    }
    if (member == QStringLiteral("GetGroupProperties") && arguments.size() == 2) {
        const auto ids = qdbus_cast<QList<int>>(arguments[0]);
        const QStringList names = arguments[1].toStringList();
        DbusMenuItemPropertiesList result;
        // Answers in menu order rather than in the order asked, and skips unknown ids. An empty
        // list of ids stands for all entries, without the root.
        for (const auto& entry : layout_.entries()) {
            if (ids.isEmpty() || ids.contains(entry.id)) {
                result.push_back({entry.id, filtered(entry.properties, names)});
            }
        }
        if (ids.contains(0)) {
            result.push_front({0, filtered(rootProperties(), names)});
        }
        return message.createReply(QVariant::fromValue(result));
    }
    if (member == QStringLiteral("GetProperty") && arguments.size() == 2) {
        const int id = arguments[0].toInt();
        // An unknown id yields an empty map and therefore the same error as an unknown name.
        const QVariantMap properties =
            id == 0 ? rootProperties()
                    : (layout_.find(id) != nullptr ? layout_.find(id)->properties : QVariantMap());
        const QString name = arguments[1].toString();
        if (!properties.contains(name)) {
            return error(message, QStringLiteral("no such property"));
        }
        return message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name))));
    }
    // The reply can go out at once because choose() merely queues the action. The root is accepted
    // although it is no entry, since hosts send events such as opening for it.
    if (member == QStringLiteral("Event") && arguments.size() == 4) {
        const int id = arguments[0].toInt();
        if (id != 0 && layout_.find(id) == nullptr) {
            return error(message, QStringLiteral("no such menu item"));
        }
        choose(id, arguments[1].toString());
        return message.createReply();
    }
    if (member == QStringLiteral("EventGroup") && arguments.size() == 1) {
        QList<int> unknown;
        // Being const matters: it selects the reading overloads of beginArray() and
        // beginStructure(), where a non-const argument would choose the writing ones.
        const auto events = arguments[0].value<QDBusArgument>();
        events.beginArray();
        while (!events.atEnd()) {
            int id = 0;
            QString eventId;
            QDBusVariant data;
            uint timestamp = 0;
            events.beginStructure();
            // The four fields have to be read in the order of (isvu), including the data and time
            // that are not used, to get to the next event.
            events >> id >> eventId >> data >> timestamp;
            events.endStructure();
            // One unknown id does not stop the group; it is returned to the host while the other
            // events are carried out.
            if (id != 0 && layout_.find(id) == nullptr) {
                unknown.push_back(id);
            } else {
                choose(id, eventId);
            }
        }
        events.endArray();
        return message.createReply(QVariant::fromValue(unknown));
    }
    if (member == QStringLiteral("AboutToShow") && arguments.size() == 1) {
        // Only the root can trigger a refresh, as no entry has a submenu. For another id the &&
        // stops before the callback is run.
        const bool changed = arguments[0].toInt() == 0 && refreshForHost();
        return message.createReply(changed);
    }
    if (member == QStringLiteral("AboutToShowGroup") && arguments.size() == 1) {
        const auto ids = qdbus_cast<QList<int>>(arguments[0]);
        QList<int> updates;
        QList<int> unknown;
        // A refresh for 0 may replace the entries in the middle of this loop, so ids after it are
        // checked against the renewed menu.
        for (const int id : ids) {
            if (id == 0) {
                if (refreshForHost()) {
                    updates.push_back(0);
                }
            } else if (layout_.find(id) == nullptr) {
                unknown.push_back(id);
            }
        }
        auto reply = message.createReply();
        reply << QVariant::fromValue(updates) << QVariant::fromValue(unknown);
        return reply;
    }
    // Also reached by a known method with the wrong number of arguments, because the tests above
    // check both together.
    return error(message, QStringLiteral("unknown method ") + member);
}

}  // namespace wakecup::linux_backend
