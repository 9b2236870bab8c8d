// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/DesktopAppearance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <unordered_map>

#include "platform/linux/Logging.h"

namespace wakecup::linux_backend {

namespace {

// Decides whether a tray icon should be drawn for a dark or a light panel, and tells its owner
// when that may have changed. Hints come from the desktop portal, KDE's colour file, the GTK
// preference, the panel's own settings and the Qt palette; the sources are watched and a change
// calls changed_. The owner then asks currentLook(), which gathers the hints and ranks them in
// resolve(). Separate static helpers judge colours given by a tray or pixels taken from the panel.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
// The desktops whose settings say how their panel looks (see resolve()).
constexpr const char* kDescribedDesktops[] = {"GNOME", "KDE", "XFCE", "MATE"};

}  // namespace

DesktopAppearance::DesktopAppearance(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)), gtk_([this] {
          if (changed_) {
              changed_();
          }
      }) {
    // Palette changes reach eventFilter() this way; without an application object there is nothing
    // to listen to.
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
    if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP"); desktop != nullptr) {
        currentDesktop_ = desktop;
    }
    if (currentDesktop_.find("KDE") != std::string::npos) {
        kdeglobals_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/kdeglobals");
        // The file is replaced when the scheme changes: watch the folder as well.
        kdeWatch_.addPath(QFileInfo(kdeglobals_).absolutePath());
        // The watcher cannot take a path that does not exist yet. A file created later is noticed
        // through the folder and added in readKdeColors().
        if (QFile::exists(kdeglobals_)) {
            kdeWatch_.addPath(kdeglobals_);
        }
        connect(&kdeWatch_, &QFileSystemWatcher::directoryChanged, this,
                [this] { readKdeColors(); });
        connect(&kdeWatch_, &QFileSystemWatcher::fileChanged, this, [this] { readKdeColors(); });
        // Read once here so that readKdeColors() has a value to compare with and stays silent
        // until the colour really differs.
        kdeWindowBackground_ = kdeWindowBackground(kdeglobals_);
    }
    panel_ = std::make_unique<PanelBackground>(currentDesktop_, [this] {
        if (changed_) {
            changed_();
        }
    });
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The slot's argument type must be known by name before the signal can be matched to it.
        qRegisterMetaType<QDBusVariant>("QDBusVariant");
        // Subscribes before the first read below, so a change made between the two is not lost.
        bus.connect(kPortalService, kPortalPath, kSettingsInterface,
                    QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
        // A portal that starts later (the session starts it, not us) is read then.
        portalWatch_.setConnection(bus);
        portalWatch_.addWatchedService(kPortalService);
        portalWatch_.setWatchMode(QDBusServiceWatcher::WatchForRegistration);
        connect(&portalWatch_, &QDBusServiceWatcher::serviceRegistered, this,
                [this] { readPortal(); });
        // The service watcher reports only registrations from now on, so a portal that already
        // runs is asked directly.
        readPortal();
    }
}

DesktopAppearance::~DesktopAppearance() = default;

// Asks for the current colour scheme and returns without waiting. On an error, including the
// timeout of 2000 milliseconds, the last known scheme stays in force.
void DesktopAppearance::readPortal() {
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                  QStringLiteral("Read"));
    message << kAppearanceGroup << kColorSchemeKey;
    // Only a portal that runs: starting one (and its document portal's file system) for a colour
    // would be out of all proportion.
    message.setAutoStartService(false);
    // Asynchronous: the palette serves until the answer arrives, and a missing portal costs
    // nothing at start.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
    // A SettingChanged handed over before the answer is newer than it, and wins.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, sentAt = portalChangesHeard_](QDBusPendingCallWatcher* call) {
                QDBusPendingReply<QVariant> reply = *call;
                // The call object is still sending its signal here, so it must be deleted later
                // and not at once.
                call->deleteLater();
                // If the request left with the counter at 3 and a signal has since made it 4, the
                // answer describes an older state and is dropped.
                if (portalChangesHeard_ != sentAt) {
                    return;
                }
                if (reply.isError()) {
                    // No portal running is no failure.
                    if (reply.error().type() != QDBusError::ServiceUnknown &&
                        reply.error().name() !=
                            QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
                        logDBusFailure(QStringLiteral("portal Settings.Read"), reply.error());
                    }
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

// The portal sends this signal for its other settings too, so group and key are checked first. A
// value that cannot be read clears the scheme, and the remaining hints decide.
void DesktopAppearance::settingChanged(const QString& group, const QString& key,
                                       const QDBusVariant& value) {
    if (group != kAppearanceGroup || key != kColorSchemeKey) {
        return;
    }
    portalColorScheme_ = colorSchemeFrom(value.variant());
    // Marks an outstanding readPortal() answer as outdated.
    ++portalChangesHeard_;
    if (changed_) {
        changed_();
    }
}

void DesktopAppearance::readKdeColors() {
    // The watcher drops a file that is deleted or replaced, so the new one has to be added again.
    // Doing this before reading means that a write during the read still triggers another round.
    if (QFile::exists(kdeglobals_) && !kdeWatch_.files().contains(kdeglobals_)) {
        kdeWatch_.addPath(kdeglobals_);
    }
    const auto background = kdeWindowBackground(kdeglobals_);
    // The folder is the general configuration folder, where unrelated files change as well;
    // without this test each of those would cause a redraw. A file that disappears gives no
    // colour, which counts as a change.
    if (background != kdeWindowBackground_) {
        kdeWindowBackground_ = background;
        if (changed_) {
            changed_();
        }
    }
}

// Reads the file line by line up to the first BackgroundNormal in the window group. The line
// BackgroundNormal=239,240,241 gives that red, green and blue. A missing file, group or key, or a
// malformed value, gives no colour.
std::optional<QColor> DesktopAppearance::kdeWindowBackground(const QString& kdeglobalsPath) {
    QFile file(kdeglobalsPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    QTextStream in(&file);
    bool inWindowColors = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Evaluated for every group header, so the flag goes off again when the next group
            // starts. The comparison is exact: a header with a further part behind [Colors:Window]
            // does not match.
            inWindowColors = line == QStringLiteral("[Colors:Window]");
        } else if (inWindowColors && line.startsWith(QStringLiteral("BackgroundNormal="))) {
            const auto parts = line.mid(line.indexOf(QLatin1Char('=')) + 1).split(QLatin1Char(','));
            // Three numbers are enough; further ones are ignored.
            if (parts.size() < 3) {
                return std::nullopt;
            }
            bool ok[3] = {};
            const int red = parts[0].trimmed().toInt(&ok[0]);
            const int green = parts[1].trimmed().toInt(&ok[1]);
            const int blue = parts[2].trimmed().toInt(&ok[2]);
            if (!ok[0] || !ok[1] || !ok[2]) {
                return std::nullopt;
            }
            const QColor color(red, green, blue);
            // QColor is invalid when a channel lies outside 0 to 255, so a value such as 300 is
            // refused here.
            return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Takes the first three values as the red, green and blue of the foreground, with 16 bits each.
// The foreground tells the opposite about the panel: 65535 three times is white, lightness 1, so
// the panel is taken as dark and the icon becomes white. Fewer than three values give no answer.
std::optional<platform::Appearance> DesktopAppearance::fromTrayColors(
    const std::vector<std::uint32_t>& colors) {
    if (colors.size() < 3) {
        return std::nullopt;
    }
    const QColor foreground =
        QColor::fromRgba64(static_cast<quint16>(colors[0]), static_cast<quint16>(colors[1]),
                           static_cast<quint16>(colors[2]));
    auto appearance = foreground.lightnessF() > 0.5 ? platform::Appearance::dark()
                                                    : platform::Appearance::light();
    // The cup in the tray's own icon colour, like the icons beside it.
    appearance.primary = {foreground.redF(), foreground.greenF(), foreground.blueF(), 1};
    return appearance;
}

std::optional<platform::Appearance> DesktopAppearance::fromBackground(const QImage& background) {
    if (background.isNull() || background.width() == 0 || background.height() == 0) {
        return std::nullopt;
    }
    // The loop reads each row as QRgb values, which requires this 32-bit format.
    const QImage rgb = background.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            // Relative luminance of sRGB, close enough without linearising for light or dark.
            sum += 0.2126 * qRed(line[x]) + 0.7152 * qGreen(line[x]) + 0.0722 * qBlue(line[x]);
        }
    }
    // The weights add up to 1, so the mean stays between 0 and 255 and 128 is the middle. An area
    // of plain (30, 30, 30) has the mean 30 and counts as dark.
    const double mean = sum / (static_cast<double>(rgb.width()) * rgb.height());
    return mean < 128 ? platform::Appearance::dark() : platform::Appearance::light();
}

// Tray colours are preferred because they also bring the icon's exact colour, but only while they
// agree with the pixels. If they say dark and the background is light, the background wins. With
// neither, the result is empty.
std::optional<platform::Appearance> DesktopAppearance::forTray(
    const std::optional<platform::Appearance>& trayColors,
    const std::optional<platform::Appearance>& background) {
    if (trayColors && (!background || background->scheme == trayColors->scheme)) {
        return trayColors;
    }
    return background;
}

// Finds the prevailing colour around the icon; `icon` is given in the pixel coordinates of `area`.
// The result is empty if there is no image or the icon covers all of it.
std::optional<QColor> DesktopAppearance::panelColour(const QImage& area, const QRect& icon) {
    if (area.isNull()) {
        return std::nullopt;
    }
    const QImage rgb = area.convertToFormat(QImage::Format_RGB32);
    // Counted in buckets of 16 levels per channel; the colour is the mean of the biggest bucket,
    // so a gradient or dithering does not split the panel into many colours.
    struct Bucket {
        int count = 0;
        qint64 red = 0, green = 0, blue = 0;
    };
    std::unordered_map<QRgb, Bucket> buckets;
    // This pointer may be kept while buckets are added, as std::unordered_map does not move its
    // elements when it grows.
    const Bucket* best = nullptr;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (icon.contains(x, y)) {
                continue;
            }
            const QRgb pixel = line[x];
            // Keeps the upper four bits of each channel and drops alpha. (35, 38, 41) and (40, 38,
            // 44) both fall into 0x202020; if they were the only two pixels there, the result
            // would be their rounded-down mean, (37, 38, 42).
            auto& bucket = buckets[pixel & 0xf0f0f0u];
            ++bucket.count;
            bucket.red += qRed(pixel);
            bucket.green += qGreen(pixel);
            bucket.blue += qBlue(pixel);
            // Counts only grow, so comparing with the bucket just raised is enough. On a tie, the
            // bucket that reached the count first stays.
            if (best == nullptr || bucket.count > best->count) {
                best = &bucket;
            }
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return QColor(static_cast<int>(best->red / best->count),
                  static_cast<int>(best->green / best->count),
                  static_cast<int>(best->blue / best->count));
}

// A filter on the application object sees events of other objects too, hence the test on
// `watched`. The event is passed on, not consumed.
bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && changed_) {
        changed_();
    }
    return QObject::eventFilter(watched, event);
}

// Unwraps nested variants until a plain value is left: a variant holding a variant holding 1 takes
// two rounds. The loop is limited to four, and anything that is still wrapped or is no number then
// gives no scheme.
std::optional<unsigned> DesktopAppearance::colorSchemeFrom(const QVariant& value) {
    QVariant current = value;
    // The portal's Read wraps the value in one more variant than the setting has.
    for (int depth = 0; depth < 4; ++depth) {
        if (current.userType() == qMetaTypeId<QDBusVariant>()) {
            current = current.value<QDBusVariant>().variant();
        } else if (current.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto argument = current.value<QDBusArgument>();
            // An encoded array or structure cannot be a colour scheme, and reading it as a variant
            // would fail.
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

// In the portal's setting 1 means dark and 2 means light. Other values, such as 0 for no
// preference, and a missing one leave the decision to the palette.
platform::Appearance DesktopAppearance::resolve(std::optional<unsigned> portalColorScheme,
                                                const QPalette& palette) {
    if (portalColorScheme == 1u) {
        return platform::Appearance::dark();
    }
    if (portalColorScheme == 2u) {
        return platform::Appearance::light();
    }
    // The empty optional is spelled out with its type because a bare std::nullopt would fit both
    // this overload and the next.
    return resolve(std::optional<platform::ColorScheme>{}, palette);
}

platform::Appearance DesktopAppearance::resolve(std::optional<platform::ColorScheme> gtkPreference,
                                                const QPalette& palette) {
    if (gtkPreference) {
        return *gtkPreference == platform::ColorScheme::dark ? platform::Appearance::dark()
                                                             : platform::Appearance::light();
    }
    // A window darker than its text means a dark theme: lightness 40 against 240 gives dark. Equal
    // values give light.
    const bool isDark = palette.color(QPalette::Window).lightness() <
                        palette.color(QPalette::WindowText).lightness();
    return isDark ? platform::Appearance::dark() : platform::Appearance::light();
}

namespace {

// Compares whole entries, ignoring case: "ubuntu:GNOME" matches GNOME, but a longer name that
// merely contains it does not.
bool isDesktop(const DesktopSignals& hints, const char* name) {
    // XDG_CURRENT_DESKTOP is a colon-separated list.
    return QString::fromStdString(hints.currentDesktop)
        .split(QLatin1Char(':'))
        .contains(QLatin1String(name), Qt::CaseInsensitive);
}

}  // namespace

// Ranks the hints, with the first that applies deciding: GNOME counts as dark whatever the others
// say, then KDE's window colour, the panel's own settings, the portal, the GTK preference and
// finally the palette.
platform::Appearance DesktopAppearance::resolve(const DesktopSignals& hints,
                                                const QPalette& palette) {
    if (isDesktop(hints, "GNOME")) {
        return platform::Appearance::dark();
    }
    if (isDesktop(hints, "KDE") && hints.kdeWindowBackground) {
        // (35, 38, 41) has a lightness of about 0.15, so it gives dark.
        return hints.kdeWindowBackground->lightnessF() < 0.5 ? platform::Appearance::dark()
                                                             : platform::Appearance::light();
    }
    if (hints.panelSettings) {
        return *hints.panelSettings == platform::ColorScheme::dark ? platform::Appearance::dark()
                                                                   : platform::Appearance::light();
    }
    // Tested here for 1 and 2 so that a portal without a preference passes on to the GTK hint; the
    // overload called below would go straight to the palette.
    if (hints.portalColorScheme == 1u || hints.portalColorScheme == 2u) {
        return resolve(hints.portalColorScheme, palette);
    }
    return resolve(hints.gtkPreference, palette);
}

bool DesktopAppearance::describesPanel(const DesktopSignals& hints) {
    return std::any_of(std::begin(kDescribedDesktops), std::end(kDescribedDesktops),
                       [&](const char* name) { return isDesktop(hints, name); });
}

// Pairs the appearance with a flag that is true when no hint describes the panel. Dark is then a
// fixed choice, and the portal, GTK and palette are not consulted.
IconLook DesktopAppearance::look(const DesktopSignals& hints, const QPalette& palette) {
    // A panel given a colour of its own is described by it, whatever the desktop.
    if (describesPanel(hints) || hints.panelSettings) {
        return {resolve(hints, palette), false};
    }
    return {platform::Appearance::dark(), true};
}

platform::Appearance DesktopAppearance::current() const {
    return currentLook().appearance;
}

// Works from the stored portal and KDE values and asks the GTK and panel sources at the time of
// the call, so the result is current whenever changed_ fires. The values are matched by position
// and must follow the field order of DesktopSignals.
IconLook DesktopAppearance::currentLook() const {
    return look(DesktopSignals{portalColorScheme_, currentDesktop_, kdeWindowBackground_,
                               gtk_.preference(), panel_->scheme()},
                QGuiApplication::palette());
}

}  // namespace wakecup::linux_backend
