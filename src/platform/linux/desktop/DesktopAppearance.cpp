#include "platform/linux/desktop/DesktopAppearance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>

namespace wakecup::linux_backend {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

}  // namespace

DesktopAppearance::DesktopAppearance(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot's argument type must be known by name before the signal can be matched to it.
        qRegisterMetaType<QDBusVariant>("QDBusVariant");
        bus.connect(kPortalService, kPortalPath, kSettingsInterface,
                    QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
        readPortal();
    }
}

DesktopAppearance::~DesktopAppearance() = default;

void DesktopAppearance::readPortal() {
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                  QStringLiteral("Read"));
    message << kAppearanceGroup << kColorSchemeKey;
    // Asynchronous: the palette serves until the answer arrives, and a missing portal costs
    // nothing at start.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                QDBusPendingReply<QVariant> reply = *call;
                call->deleteLater();
                if (reply.isError()) {
                    return;
                }
                const auto scheme = colorSchemeFrom(reply.value());
                if (scheme != portalColorScheme_) {
                    portalColorScheme_ = scheme;
                    if (changed_) {
                        changed_();
                    }
                }
            });
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key,
                                       const QDBusVariant& value) {
    if (group != kAppearanceGroup || key != kColorSchemeKey) {
        return;
    }
    portalColorScheme_ = colorSchemeFrom(value.variant());
    if (changed_) {
        changed_();
    }
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && changed_) {
        changed_();
    }
    return QObject::eventFilter(watched, event);
}

std::optional<unsigned> DesktopAppearance::colorSchemeFrom(const QVariant& value) {
    QVariant current = value;
    // The portal's Read wraps the value in one more variant than the setting has.
    for (int depth = 0; depth < 4; ++depth) {
        if (current.userType() == qMetaTypeId<QDBusVariant>()) {
            current = current.value<QDBusVariant>().variant();
        } else if (current.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto argument = current.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType) {
                return std::nullopt;
            }
            QDBusVariant inner;
            argument >> inner;
            current = inner.variant();
        } else {
            break;
        }
    }
    bool ok = false;
    const unsigned scheme = current.toUInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return scheme;
}

platform::Appearance DesktopAppearance::resolve(std::optional<unsigned> portalColorScheme,
                                                const QPalette& palette) {
    if (portalColorScheme == 1u) {
        return platform::Appearance::dark();
    }
    if (portalColorScheme == 2u) {
        return platform::Appearance::light();
    }
    const bool isDark = palette.color(QPalette::Window).lightness() <
                        palette.color(QPalette::WindowText).lightness();
    return isDark ? platform::Appearance::dark() : platform::Appearance::light();
}

platform::Appearance DesktopAppearance::current() const {
    return resolve(portalColorScheme_, QGuiApplication::palette());
}

}  // namespace wakecup::linux_backend
