// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Menu.h"
#include "platform/linux/desktop/DbusMenu.h"
#include "platform/linux/desktop/DbusTypes.h"
#include "platform/linux/desktop/TraySurface.h"

namespace wakecup::linux_backend {

// Watches the session bus for a StatusNotifierItem host for the whole run: a watcher service
// that says a host is registered with it.
class StatusNotifierHostWatch final : public QObject {
    Q_OBJECT
  public:
    explicit StatusNotifierHostWatch(std::function<void()> changed);
    bool hostIsAvailable() const { return available_; }
    // Whether the host was there when the watch first learnt about it, rather than arriving later.
    bool hostWasThereFromTheStart() const { return foundAtFirstAnswer_; }
    // A watcher runs but has no host yet, as while a panel starts.
    bool hostIsExpected() const { return watcherAnswered_ && !available_; }

  public Q_SLOTS:
    // The watcher's signal that a host has registered; D-Bus reaches public slots only.
    void hostRegistered();
    // A host left; the watcher may know another.
    void hostUnregistered();

  private:
    void ask();
    void set(bool available, bool watcherAnswered);

    std::function<void()> changed_;
    QDBusServiceWatcher services_;
    bool available_ = false;
    bool answered_ = false;
    bool foundAtFirstAnswer_ = false;
    bool watcherAnswered_ = false;
    unsigned generation_ = 0;
};

class StatusNotifierObject;

// The icon as a StatusNotifierItem on the session bus, with its menu exported as
// com.canonical.dbusmenu. The menu is asked for afresh whenever the state changes and when the
// host is about to show it, so the host opens it in place with its own gesture. Hosts
// report clicks, not presses, so there is no press-and-hold here: `Activate` is a press and a
// release at once.
class SniTray final : public QObject, public TraySurface {
  public:
    static constexpr const char* kItemPath = "/StatusNotifierItem";
    static constexpr const char* kMenuPath = "/MenuBar";

    SniTray(TraySurfaceCallbacks callbacks, const QString& toolTip);
    ~SniTray() override;
    SniTray(const SniTray&) = delete;
    SniTray& operator=(const SniTray&) = delete;

    void redraw() override;
    void setToolTip(const QString& text) override;
    void setAccessibleName(const QString& text) override;
    QRect globalGeometry() const override;
    bool isShown() const override { return registered_; }

    // The menu as the host reads it.
    const DbusMenuExporter& exportedMenu() const { return *menu_; }

    // What the item object answers with.
    const DbusImageList& images() const { return images_; }
    const QString& toolTip() const { return toolTip_; }
    const QString& accessibleName() const { return accessibleName_; }
    // A host's gesture at a place on the screen.
    void hostActivated(QPoint at);
    void hostAskedForMenu(QPoint at);

  private:
    void registerWithWatcher();
    void updateMenu();
    void refreshMenuSoon();
    void chosen(std::size_t index);
    void emitSignal(const char* name);

    TraySurfaceCallbacks callbacks_;
    QDBusConnection bus_;
    std::unique_ptr<StatusNotifierObject> object_;
    std::unique_ptr<DbusMenuExporter> menu_;
    QDBusServiceWatcher watcherRestarts_;
    std::optional<platform::Menu> menuData_;
    DbusImageList images_;
    QString toolTip_;
    QString accessibleName_;
    std::optional<QPoint> lastGesture_;
    bool objectRegistered_ = false;
    bool registered_ = false;
    bool refreshPending_ = false;
};

}  // namespace wakecup::linux_backend
