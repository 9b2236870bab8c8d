// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/SniTray.h"

#include "platform/linux/desktop/TrayGestures.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <QtEndian>

#include "platform/linux/Logging.h"
#include "platform/linux/desktop/TrayIconWidget.h"

namespace wakecup::linux_backend {

namespace {

// Shows the tray icon over D-Bus as a StatusNotifierItem and tracks whether a host is there to
// display it. Host tracking asks the watcher service asynchronously and folds its answers and
// signals into one state. The item object answers property reads from what the tray holds and
// hands gestures to the tray, which replays them from the event loop as button events. The first
// rendered image triggers registration with the watcher; later image and tooltip changes are only
// signalled, so hosts read the properties again. The menu is pulled from a callback, exported, and
// kept so that a chosen index can be looked up.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

}  // namespace

// Without a session bus nothing is watched or asked, so `changed` never runs and the queries keep
// their initial false.
StatusNotifierHostWatch::StatusNotifierHostWatch(std::function<void()> changed)
    : changed_(std::move(changed)) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    services_.setConnection(bus);
    services_.addWatchedService(kWatcherService);
    services_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(&services_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty new owner means the watcher left the bus, and its hosts count as gone
                // with it. A new owner knows nothing of the old state, so it is asked.
                if (owner.isEmpty()) {
                    set(false, false);
                } else {
                    ask();
                }
            });
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
    // Asked after the subscriptions are in place, so a host that registers in between is still
    // noticed.
    ask();
}

void StatusNotifierHostWatch::hostRegistered() {
    set(true, true);
}

void StatusNotifierHostWatch::hostUnregistered() {
    ask();
}

// Reads the watcher's property without blocking; the result arrives later through set(). Each
// question takes a new number, so with questions 3 and 4 both under way, the reply to 3 is dropped
// and only 4 counts.
void StatusNotifierHostWatch::ask() {
    auto message = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
    message << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const unsigned generation = ++generation_;
    // The timeout is in milliseconds. A watcher that stays silent that long ends in the error case
    // below.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* call) {
                QDBusPendingReply<QDBusVariant> reply = *call;
                call->deleteLater();
                if (generation != generation_) {
                    return;  // a newer question is on its way
                }
                // An error sets both flags to false: the host is then neither available nor
                // expected.
                if (reply.isError()) {
                    logDBusFailure(QStringLiteral("StatusNotifierWatcher host query"),
                                   reply.error());
                }
                set(!reply.isError() && reply.value().variant().toBool(), !reply.isError());
            });
}

// Runs the callback when either the availability or hostIsExpected() changes. For example, a
// watcher that first answers "no host" leaves `available_` false but turns the expectation from
// false to true, and that is reported.
void StatusNotifierHostWatch::set(bool available, bool watcherAnswered) {
    // Taken before the flags are overwritten, since hostIsExpected() is computed from them.
    const bool expectedBefore = hostIsExpected();
    watcherAnswered_ = watcherAnswered;
    // Only the first result sets this, even when it is a failed query; a host that arrives later
    // does not change it.
    if (!answered_) {
        answered_ = true;
        foundAtFirstAnswer_ = available;
    }
    if (!available) {
        ++generation_;  // a late answer about the old watcher must not count
    }
    if (available == available_) {
        if (hostIsExpected() != expectedBefore && changed_) {
            changed_();
        }
        return;
    }
    // Stored before the callback runs, so the callback can read the new state.
    available_ = available;
    qCDebug(lcTray) << (available ? "a StatusNotifierItem host is registered"
                                  : "the StatusNotifierItem host is gone");
    if (changed_) {
        changed_();
    }
}

// The object hosts talk to at /StatusNotifierItem.
class StatusNotifierObject final : public QDBusVirtualObject {
  public:
    // Only the reference is stored here, because the tray is still being constructed at this
    // point.
    explicit StatusNotifierObject(SniTray& tray) : tray_(tray) {}

    // This only describes the item; the answers come from properties() and handleMessage(). Keep
    // the three in step: a property listed here but absent there is answered with an error.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierItem\">"
            "<property name=\"Category\" type=\"s\" access=\"read\"/>"
            "<property name=\"Id\" type=\"s\" access=\"read\"/>"
            "<property name=\"Title\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
            "<property name=\"IconThemePath\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
            "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
            "<property name=\"IconAccessibleDesc\" type=\"s\" access=\"read\"/>"
            "<property name=\"AttentionAccessibleDesc\" type=\"s\" access=\"read\"/>"
            "<property name=\"XAyatanaLabel\" type=\"s\" access=\"read\"/>"
            "<property name=\"XAyatanaLabelGuide\" type=\"s\" access=\"read\"/>"
            "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
            "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
            "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/>"
            "<signal name=\"NewAttentionIcon\"/><signal name=\"NewOverlayIcon\"/>"
            "<signal name=\"NewToolTip\"/><signal name=\"NewStatus\"><arg type=\"s\"/></signal>"
            "</interface>");
    }

    // True means a reply was sent. False leaves the message to QtDBus, as for an interface this
    // object does not serve.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        const QString member = message.member();
        const QString interface = message.interface();
        const QVariantList arguments = message.arguments();
        // A default-constructed message has the type InvalidMessage, which serves below as the
        // mark for "no reply chosen yet".
        QDBusMessage reply;
        if (interface == QStringLiteral("org.freedesktop.DBus.Introspectable")) {
            reply = message.createReply(QStringLiteral("<node>") + introspect({}) +
                                        QStringLiteral("</node>"));
        } else if (interface == QStringLiteral("org.freedesktop.DBus.Properties")) {
            // Built for each request, so a host that reads after a change signal gets the current
            // values.
            const QVariantMap all = properties();
            if (member == QStringLiteral("GetAll")) {
                reply = message.createReply(QVariant::fromValue(all));
            } else if (member == QStringLiteral("Get") && arguments.size() == 2 &&
                       all.contains(arguments[1].toString())) {
                // `Get` has to return a D-Bus variant, hence the extra wrapping; in the `GetAll`
                // map QtDBus wraps the values itself.
                reply = message.createReply(
                    QVariant::fromValue(QDBusVariant(all.value(arguments[1].toString()))));
            } else {
                // Anything else on this interface ends here too, including `Set`: the properties
                // are read-only.
                reply = message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                    QStringLiteral("no such property"));
            }
        } else if (interface.isEmpty() || interface == kItemInterface) {
            // D-Bus lets a caller leave out the interface, so an empty one is accepted. The two
            // arguments of `Scroll` are a delta and an orientation, not a place. A call without
            // two arguments gives a null point, which globalGeometry() treats as no position.
            const QPoint at = arguments.size() == 2 && member != QStringLiteral("Scroll")
                                  ? QPoint(arguments[0].toInt(), arguments[1].toInt())
                                  : QPoint();
            if (member == QStringLiteral("Activate")) {
                tray_.hostActivated(at);
            } else if (member == QStringLiteral("ContextMenu")) {
                tray_.hostAskedForMenu(at);
            } else if (member != QStringLiteral("SecondaryActivate") &&
                       member != QStringLiteral("Scroll")) {
                // `SecondaryActivate` and `Scroll` skip this branch and get an empty reply:
                // accepted, but without effect.
                reply = message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
            }
            // The tray only queues a gesture, so the host gets this reply before the click has any
            // effect.
            if (reply.type() == QDBusMessage::InvalidMessage) {
                reply = message.createReply();
            }
        } else {
            return false;
        }
        connection.send(reply);
        return true;
    }

  private:
    // The value types must match the signatures given in introspect(). The menu path is therefore
    // a QDBusObjectPath, as a plain string would go out as "s" instead of "o".
    QVariantMap properties() const {
        // A typed empty list keeps the declared image signature even with no images in it.
        const DbusImageList none;
        return {
            {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), QStringLiteral("wakecup")},
            {QStringLiteral("Title"), QStringLiteral("wakecup")},
            {QStringLiteral("Status"), QStringLiteral("Active")},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconThemePath"), QString()},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(tray_.images())},
            {QStringLiteral("OverlayIconName"), QString()},
            {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(none)},
            {QStringLiteral("AttentionIconName"), QString()},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(none)},
            {QStringLiteral("AttentionMovieName"), QString()},
            {QStringLiteral("ToolTip"),
             QVariant::fromValue(DbusToolTip{QString(), {}, tray_.toolTip(), QString()})},
            {QStringLiteral("IconAccessibleDesc"), tray_.accessibleName()},
            {QStringLiteral("AttentionAccessibleDesc"), tray_.accessibleName()},
            // Asked for by the AppIndicator hosts; the item shows no text beside the icon.
            {QStringLiteral("XAyatanaLabel"), QString()},
            {QStringLiteral("XAyatanaLabelGuide"), QString()},
            {QStringLiteral("ItemIsMenu"), false},
            {QStringLiteral("Menu"),
             QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(SniTray::kMenuPath)))},
        };
    }

    // The tray owns this object through a unique_ptr, so the reference stays valid for the
    // object's whole life.
    SniTray& tray_;
};

SniTray::SniTray(TraySurfaceCallbacks callbacks, const QString& toolTip)
    : callbacks_(std::move(callbacks)),
      bus_(QDBusConnection::sessionBus()),
      object_(std::make_unique<StatusNotifierObject>(*this)),
      toolTip_(toolTip) {
    // QtDBus can send custom structs only once their types are registered, so this precedes both
    // exports.
    registerDbusTypes();
    menu_ = std::make_unique<DbusMenuExporter>(
        bus_, QString::fromLatin1(kMenuPath),
        DbusMenuExporter::Callbacks{.aboutToShow = [this] { updateMenu(); },
                                    .chosen = [this](std::size_t index) { chosen(index); }});
    // When this is false, redraw() never registers the item and isShown() stays false.
    objectRegistered_ = bus_.isConnected() &&
                        bus_.registerVirtualObject(QString::fromLatin1(kItemPath), object_.get());
    if (!objectRegistered_) {
        qCDebug(lcTray) << "could not export the StatusNotifierItem";
    }
    // A watcher that restarts has forgotten the item.
    watcherRestarts_.setConnection(bus_);
    watcherRestarts_.addWatchedService(kWatcherService);
    watcherRestarts_.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
    connect(&watcherRestarts_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // Before the first icon there is nothing to repeat: redraw() registers the item once it
        // has an image.
        if (registered_) {
            registerWithWatcher();
        }
    });
    // Everything is in place before the item registers with the host, after its first icon.
    refreshMenuSoon();
    // This can run the render callback and, through the registration, the menu callback before the
    // constructor returns, so neither may rely on the caller already holding the tray.
    redraw();
}

// The path is released in the destructor body, before the members go, so no call is routed to
// `object_` during its destruction. Queued timers have the tray as their context and are dropped
// with it.
SniTray::~SniTray() {
    qCDebug(lcTray) << "the StatusNotifierItem is withdrawn";
    if (objectRegistered_) {
        bus_.unregisterObject(QString::fromLatin1(kItemPath));
    }
}

// Runs after the first icon and again for each watcher that appears. The new one may belong to
// another desktop shell, so the heading style is chosen anew each time, before the menu is filled.
void SniTray::registerWithWatcher() {
    // The watcher's owner reads the menu; GNOME Shell shows a heading as a titled rule.
    menu_->setHeadingStyle(statusNotifierHostOpensMenuOnClick(bus_)
                               ? DbusMenuLayout::HeadingStyle::labelledSeparator
                               : DbusMenuLayout::HeadingStyle::disabledItem);
    updateMenu();
    auto message = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                  QStringLiteral("RegisterStatusNotifierItem"));
    // The connection's unique name identifies the item, so it needs no well-known name. Hosts look
    // for the item at the conventional path, which `kItemPath` must therefore keep.
    message << bus_.baseService();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // A failure is only logged. `registered_` stays true, so the next watcher to start is
        // asked again.
        if (call->isError()) {
            logDBusFailure(QStringLiteral("StatusNotifierWatcher registration"), call->error());
        }
    });
}

// The signals sent here carry no value; the host answers them by reading the property. Callers
// must therefore store the new value first.
void SniTray::emitSignal(const char* name) {
    if (registered_) {
        bus_.send(QDBusMessage::createSignal(QString::fromLatin1(kItemPath), kItemInterface,
                                             QString::fromLatin1(name)));
    }
}

void SniTray::hostActivated(QPoint at) {
    // Set before the queued events run, so a callback that asks globalGeometry() gets the place of
    // this click.
    lastGesture_ = at;
    // Not inside the host's D-Bus call: what the click does may open a dialog.
    QTimer::singleShot(0, this, [this] {
        if (callbacks_.event) {
            callbacks_.event({platform::MouseButton::primary, platform::ButtonEvent::Phase::press});
            callbacks_.event(
                {platform::MouseButton::primary, platform::ButtonEvent::Phase::release});
        }
    });
}

void SniTray::hostAskedForMenu(QPoint at) {
    lastGesture_ = at;
    // The host's context-menu gesture, a right click on the icon: what it opens runs its own loop,
    // so not inside the host's call.
    QTimer::singleShot(0, this, [this] {
        if (callbacks_.event) {
            // The release follows only when the press callback has returned, so after a menu
            // opened by the press has closed.
            callbacks_.event(
                {platform::MouseButton::secondary, platform::ButtonEvent::Phase::press});
            callbacks_.event(
                {platform::MouseButton::secondary, platform::ButtonEvent::Phase::release});
        }
    });
}

void SniTray::updateMenu() {
    if (!callbacks_.menu) {
        return;
    }
    // The kept copy and the exported menu are replaced together, so an index from the host points
    // into the same item list.
    menuData_ = callbacks_.menu();
    menu_->setMenu(*menuData_);
}

// Merges requests: three calls in one turn of the event loop lead to a single rebuild.
void SniTray::refreshMenuSoon() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change requested while it runs queues another one.
        refreshPending_ = false;
        updateMenu();
    });
}

void SniTray::chosen(std::size_t index) {
    // The index comes from another process and may refer to an older menu. With 5 items, index 5
    // is ignored, yet the refresh below still happens.
    if (menuData_ && index < menuData_->items.size()) {
        // A copy: the action may rebuild the menu.
        const platform::MenuItem item = menuData_->items[index];
        // Separators, headings and disabled items do nothing, even if a host reports them as
        // chosen.
        if (item.kind == platform::MenuItemKind::item && item.isEnabled) {
            platform::sendAction(item);
        }
    }
    // What the choice changed shows in the menu at once.
    refreshMenuSoon();
}

// Renders both sizes, and tells the host only if the result differs from the last one. If either
// size gives no image, the earlier set stays in use.
void SniTray::redraw() {
    if (!callbacks_.render) {
        return;
    }
    DbusImageList images;
    // The sizes panels ask for: 22 pixels at the usual scale and 44 at twice that.
    for (const int pixels : {22, 44}) {
        // The scale is relative to `kSide`, and the cast keeps its fraction. ARGB32 gives four
        // bytes per pixel with colours not multiplied by alpha.
        const QImage image =
            callbacks_.render(QSizeF(), static_cast<double>(pixels) / TrayIconWidget::kSide)
                .convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            return;  // nothing to show yet
        }
        // Four bytes per pixel: an image of 22 by 22 takes 1936 bytes. The buffer can start
        // uninitialized because the loops below write every pixel.
        QByteArray pixelsData(static_cast<qsizetype>(image.width()) * image.height() * 4,
                              Qt::Uninitialized);
        auto* out = reinterpret_cast<quint32*>(pixelsData.data());
        for (int y = 0; y < image.height(); ++y) {
            // The protocol wants the bytes in the order A, R, G, B on every machine: the pixel
            // 0xFF102030 is sent as FF 10 20 30. Going by scan line keeps any row padding out of
            // the data.
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                *out++ = qToBigEndian(row[x]);
            }
        }
        images.push_back({image.width(), image.height(), pixelsData});
    }
    // The sizes are compared first because std::equal reads as many elements from `images_` as
    // `images` has. Before the first drawing that is 2 against 0, so the first icon always counts
    // as new.
    const bool same = images.size() == images_.size() &&
                      std::equal(images.begin(), images.end(), images_.begin(),
                                 [](const DbusImage& a, const DbusImage& b) {
                                     // The height needs no check: equal widths and equal byte
                                     // counts imply equal heights.
                                     return a.width == b.width && a.pixels == b.pixels;
                                 });
    if (same) {
        return;
    }
    // Stored before the registration, since a host may read the icon as soon as it learns of the
    // item.
    images_ = std::move(images);
    if (!registered_ && objectRegistered_) {
        // This means the watcher has been asked, not that it agreed. It is set first so that
        // signals are sent from here on.
        registered_ = true;
        registerWithWatcher();
        qCDebug(lcTray) << "the icon is shown as a StatusNotifierItem";
        return;
    }
    // Also reached when the object could not be exported; emitSignal() then sends nothing.
    emitSignal("NewIcon");
}

void SniTray::setToolTip(const QString& text) {
    if (text == toolTip_) {
        return;
    }
    toolTip_ = text;
    emitSignal("NewToolTip");
    // The state or the time left changed: the menu says so too.
    refreshMenuSoon();
}

// No signal goes out for this; hosts see the new name the next time they read the properties.
void SniTray::setAccessibleName(const QString& text) {
    accessibleName_ = text;
}

// Gives a rectangle of one pixel, as the icon's real bounds are not known here. A gesture at
// exactly (0, 0) counts as one without a position, because that is a null point.
QRect SniTray::globalGeometry() const {
    // Hosts tell where the gesture was; without that, the pointer is the best guess.
    if (lastGesture_ && !lastGesture_->isNull()) {
        return {*lastGesture_, QSize(1, 1)};
    }
    return {QCursor::pos(), QSize(1, 1)};
}

}  // namespace wakecup::linux_backend
