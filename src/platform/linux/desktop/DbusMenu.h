// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Menu.h"

namespace wakecup::linux_backend {

// The menu data as com.canonical.dbusmenu entries. An entry keeps its id for as long as the item
// it stands for is in the menu and whenever it comes back, so a host that read the menu stays
// in step; each real change counts one revision.
//
// Hosts cache what they read by id: on a new layout they read the properties of new ids only
// (GNOME's AppIndicator extension asks for no more than the type), so every entry that keeps its
// id and reads differently from how it was last served is listed in propertyChanges(), also
// when the layout changed in the same update.
class DbusMenuLayout {
  public:
    // How a heading is told to the host; dbusmenu has no heading type.
    enum class HeadingStyle {
        disabledItem,       // a disabled entry with the text: every host shows the text
        labelledSeparator,  // a separator with the text: GNOME Shell draws it as a titled rule
    };
    struct Entry {
        int id = 0;
        QVariantMap properties;
        // The item's index in the menu data.
        std::size_t index = 0;
    };
    struct PropertyChange {
        int id = 0;
        QVariantMap properties;  // all of them, as they are now
        QStringList removed;     // names the entry had and has no more
    };
    // `layout`: entries came, went or moved; property changes may come with it.
    enum class Change { none, properties, layout };

    // Takes `menu` as the menu now shown. Separators never stand side by side, first or last.
    Change update(const platform::Menu& menu);

    unsigned revision() const { return revision_; }
    const std::vector<Entry>& entries() const { return entries_; }
    // The entries of the last update that a host knows by id and that now read differently.
    const std::vector<PropertyChange>& propertyChanges() const { return propertyChanges_; }
    const Entry* find(int id) const;

    // One item's properties as the protocol names them; defaults are left out, but for the
    // toggle state.
    static QVariantMap propertiesOf(const platform::MenuItem& item,
                                    HeadingStyle headings = HeadingStyle::disabledItem);
    // Takes effect at the next update.
    void setHeadingStyle(HeadingStyle style) { headingStyle_ = style; }

  private:
    int idFor(const std::string& key);

    std::map<std::string, int> ids_;
    int nextId_ = 1;
    unsigned revision_ = 1;
    std::vector<Entry> entries_;
    // Each id's properties as last served: an entry that comes back is compared with these.
    std::map<int, QVariantMap> served_;
    std::vector<PropertyChange> propertyChanges_;
    HeadingStyle headingStyle_ = HeadingStyle::disabledItem;
};

// Serves a DbusMenuLayout on the bus at one object path.
class DbusMenuExporter final : public QDBusVirtualObject {
  public:
    struct Callbacks {
        // The host is about to show the menu: refresh it now (through setMenu).
        std::function<void()> aboutToShow;
        // The host's user chose the item at this index of the menu data.
        std::function<void(std::size_t index)> chosen;
    };
    DbusMenuExporter(QDBusConnection connection, QString path, Callbacks callbacks);
    ~DbusMenuExporter() override;
    DbusMenuExporter(const DbusMenuExporter&) = delete;
    DbusMenuExporter& operator=(const DbusMenuExporter&) = delete;

    bool isRegistered() const { return registered_; }
    const QString& path() const { return path_; }
    // Takes a new menu; tells the host with one signal when anything changed. True when it did.
    bool setMenu(const platform::Menu& menu);
    const DbusMenuLayout& layout() const { return layout_; }
    // How headings read from the next setMenu on.
    void setHeadingStyle(DbusMenuLayout::HeadingStyle style) { layout_.setHeadingStyle(style); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

  private:
    QDBusMessage answer(const QDBusMessage& message);
    bool refreshForHost();
    void choose(int id, const QString& eventId);

    QDBusConnection connection_;
    QString path_;
    Callbacks callbacks_;
    DbusMenuLayout layout_;
    bool registered_ = false;
};

}  // namespace wakecup::linux_backend
