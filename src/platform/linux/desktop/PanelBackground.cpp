// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/PanelBackground.h"

#include <QColor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <memory>
#include <utility>

#include "platform/linux/Logging.h"
#include "platform/linux/ProcessWatch.h"
#include "platform/linux/desktop/PanelSettingsWatch.h"

namespace wakecup::linux_backend {

using platform::ColorScheme;

namespace {

// Works out whether the tray's panel is dark or light from the settings of the one desktop the
// constructor recognises. read() parses LXQt's file directly, asks xfconf over D-Bus for XFCE, or
// runs a chain of gsettings processes for MATE. Static functions turn the raw values into a
// scheme, and set() stores it and calls the callback when it differs. Since the D-Bus and process
// answers come later, generation_ marks which read they belong to and outdated ones are dropped.
constexpr platform::Seconds kGsettingsLimit{10};

QString unquoted(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.front() == QLatin1Char('\'') && value.back() == '\'') {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

// Uses HSL lightness, the mean of the largest and smallest channel: #202020 gives about 0.13 and
// is dark, #e0e0e0 about 0.88 and is light. Exactly half counts as light.
ColorScheme schemeOf(const QColor& colour) {
    return colour.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

// An xfconf array, as a list whether it came over D-Bus (av) or was built by hand.
QVariantList listOf(const QVariant& value) {
    // Qt leaves an array nested in a D-Bus reply undecoded, as a QDBusArgument. Other values
    // convert directly, and a missing property becomes an empty list.
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return value.toList();
    }
    QVariantList items;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType) {
        return items;
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant item;
        argument >> item;
        items.push_back(item.variant());
    }
    argument.endArray();
    return items;
}

}  // namespace

PanelBackground::PanelBackground(const std::string& currentDesktop, std::function<void()> changed,
                                 QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    // The value is a colon-separated list such as "ubuntu:MATE". Whole entries are compared,
    // ignoring case.
    const auto desktops = QString::fromStdString(currentDesktop).split(QLatin1Char(':'));
    xfce_ = desktops.contains(QStringLiteral("XFCE"), Qt::CaseInsensitive);
    mate_ = desktops.contains(QStringLiteral("MATE"), Qt::CaseInsensitive);
    lxqt_ = desktops.contains(QStringLiteral("LXQt"), Qt::CaseInsensitive);
    if (lxqt_) {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/lxqt");
        lxqtPanelConf_ = folder + QStringLiteral("/panel.conf");
        // The panel writes a new file in place of the old one: the folder tells.
        if (QDir(folder).exists()) {
            lxqtWatch_.addPath(folder);
        }
        connect(&lxqtWatch_, &QFileSystemWatcher::directoryChanged, this, [this] { read(); });
        read();
        return;
    }
    if (!xfce_ && !mate_) {
        // On other desktops nothing is watched and the scheme stays empty.
        return;
    }
    // Created before the first read, so a change made while that read is under way starts another.
    watch_ = std::make_unique<PanelSettingsWatch>([this] { read(); });
    read();
}

// Defined here because PanelSettingsWatch is only declared in the header, and unique_ptr needs the
// full type to delete it.
PanelBackground::~PanelBackground() = default;

void PanelBackground::read() {
    // Makes replies to earlier reads outdated: if read 2 starts while read 1 is waiting, the
    // answer to read 1 no longer matches and is ignored.
    ++generation_;
    if (lxqt_) {
        set(lxqtPanel(lxqtPanelConf_));
    } else if (xfce_) {
        readXfce();
    } else if (mate_) {
        readMate();
    }
}

void PanelBackground::set(std::optional<ColorScheme> scheme) {
    if (scheme == scheme_) {
        return;
    }
    // Stored before the call, so a listener that asks scheme() sees the new value.
    scheme_ = scheme;
    if (changed_) {
        changed_();
    }
}

void PanelBackground::readXfce() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
        QStringLiteral("org.xfce.Xfconf"), QStringLiteral("GetAllProperties"));
    message << QStringLiteral("xfce4-panel") << QStringLiteral("/");
    // The session's xfconfd, not one started for a colour.
    message.setAutoStartService(false);
    // Does not block: the reply, or an error after 2000 ms, arrives through the watcher. As a
    // child of this object, the watcher goes with it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = generation_](QDBusPendingCallWatcher* call) {
                QDBusPendingReply<QVariantMap> reply = *call;
                // Deleted later, as the watcher is still emitting the signal that runs this code.
                call->deleteLater();
                if (generation != generation_) {
                    return;  // a newer read is on its way
                }
                if (reply.isError()) {
                    // With auto-start off, this error just means that no xfconfd is running, so it
                    // is not logged.
                    if (reply.error().type() != QDBusError::ServiceUnknown) {
                        logDBusFailure(QStringLiteral("xfconf GetAllProperties"), reply.error());
                    }
                    set(std::nullopt);
                    return;
                }
                set(xfcePanel(reply.value()));
            });
}

void PanelBackground::readMate() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) {
        return;
    }
    // Three short steps, each a `gsettings get` in the background: the notification area's
    // object, its panel, that panel's background.
    const auto get = [this, gsettings, generation = generation_](
                         const QString& schema, const char* key,
                         std::function<void(const QString&)> then) {
        // Each later step holds a copy of `get`, and with it the generation the chain began with,
        // so a newer read stops the old chain at whichever step it has reached.
        ProcessWatch::run(
            gsettings.toStdString(), {"get", schema.toStdString(), key},
            platform::SpawnOptions{std::nullopt, true}, kGsettingsLimit,
            [this, generation, then = std::move(then)](const ProcessWatch::Outcome& outcome) {
                if (generation != generation_) {
                    return;
                }
                // A failed step passes on an empty string: an empty object list gives no area, and
                // an empty type gives no scheme.
                then(outcome.result.succeeded() ? QString::fromStdString(outcome.output).trimmed()
                                                : QString());
            },
            this);
    };
    get(QStringLiteral("org.mate.panel"), "object-id-list", [this, get](const QString& objects) {
        // For the id 'notification-area' the next query goes to the path
        // /org/mate/panel/objects/notification-area/.
        const QString area = mateNotificationArea(objects);
        const auto withPanel = [this, get](const QString& panel) {
            const QString schema =
                QStringLiteral("org.mate.panel.toplevel.background:/org/mate/panel/toplevels/") +
                panel + QStringLiteral("/background/");
            get(schema, "type", [this, get, schema](const QString& type) {
                get(schema, "color",
                    [this, type](const QString& colour) { set(matePanel(type, colour)); });
            });
        };
        if (area.isEmpty()) {
            set(std::nullopt);
            return;
        }
        get(QStringLiteral("org.mate.panel.object:/org/mate/panel/objects/") + area +
                QStringLiteral("/"),
            "toplevel-id", [withPanel](const QString& panel) {
                const QString id = unquoted(panel);
                // An empty or failed answer falls back to the panel named "top".
                withPanel(id.isEmpty() ? QStringLiteral("top") : id);
            });
    });
}

std::optional<ColorScheme> PanelBackground::xfcePanel(const QVariantMap& properties) {
    // The panel whose plugins include the tray; the first panel where none does.
    QString panel;
    const auto panels = listOf(properties.value(QStringLiteral("/panels")));
    for (const auto& id : panels) {
        const QString name = QStringLiteral("panel-%1").arg(id.toInt());
        for (const auto& plugin :
             listOf(properties.value(QStringLiteral("/panels/") + name + "/plugin-ids"))) {
            // A plugin's own property holds its type name: with plugin-ids [3, 6], the tray is
            // found when /plugins/plugin-6 is "systray".
            if (properties.value(QStringLiteral("/plugins/plugin-%1").arg(plugin.toInt()))
                    .toString() == QStringLiteral("systray")) {
                panel = name;
            }
        }
        if (!panel.isEmpty()) {
            break;
        }
    }
    if (panel.isEmpty()) {
        if (panels.isEmpty()) {
            return std::nullopt;
        }
        panel = QStringLiteral("panel-%1").arg(panels.front().toInt());
    }
    const QString prefix = QStringLiteral("/panels/") + panel + QLatin1Char('/');
    // 0: the theme's background, 1: a solid colour, 2: an image.
    const auto style = properties.value(prefix + QStringLiteral("background-style"), 0u).toUInt();
    if (style == 1) {
        const auto rgba = listOf(properties.value(prefix + QStringLiteral("background-rgba")));
        // Four channels from 0 to 1, alpha last: [0.1, 0.1, 0.1, 1.0] is dark, while the same
        // colour with alpha 0.3 gives nothing.
        if (rgba.size() == 4 && rgba[3].toDouble() >= 0.5) {
            return schemeOf(QColor::fromRgbF(static_cast<float>(rgba[0].toDouble()),
                                             static_cast<float>(rgba[1].toDouble()),
                                             static_cast<float>(rgba[2].toDouble())));
        }
        return std::nullopt;
    }
    // Counts only with the theme's background. With the switch off the answer is nothing rather
    // than light.
    if (style == 0 && properties.value(QStringLiteral("/panels/dark-mode")).toBool()) {
        return ColorScheme::dark;
    }
    return std::nullopt;
}

std::optional<ColorScheme> PanelBackground::matePanel(const QString& type, const QString& colour) {
    if (unquoted(type) != QStringLiteral("color")) {
        return std::nullopt;
    }
    const QString value = unquoted(colour);
    // Groups 1 to 3 are the channels from 0 to 255 and group 4 the optional alpha. Without an
    // alpha the colour counts as opaque.
    static const QRegularExpression rgba(
        QStringLiteral(R"(^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([0-9.]+)\s*)?\)$)"));
    QColor parsed;
    if (const auto match = rgba.match(value); match.hasMatch()) {
        if (!match.captured(4).isEmpty() && match.captured(4).toDouble() < 0.5) {
            return std::nullopt;  // mostly see-through: what is behind decides
        }
        parsed =
            QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    } else {
        // Takes "#202020" or a colour name. Text that is neither, or empty, gives an invalid
        // colour and so no scheme.
        parsed = QColor(value);
    }
    return parsed.isValid() ? std::optional<ColorScheme>(schemeOf(parsed)) : std::nullopt;
}

std::optional<ColorScheme> PanelBackground::lxqtPanel(const QString& panelConfPath) {
    if (!QFile::exists(panelConfPath)) {
        return std::nullopt;
    }
    QSettings conf(panelConfPath, QSettings::IniFormat);
    const QStringList panels = conf.value(QStringLiteral("panels")).toStringList();
    if (panels.isEmpty()) {
        return std::nullopt;
    }
    // Stays the choice unless a panel in the loop has the status-notifier plugin; the first such
    // panel wins.
    QString panel = panels.front();
    for (const auto& name : panels) {
        if (conf.value(name + QStringLiteral("/plugins"))
                .toStringList()
                .contains(QStringLiteral("statusnotifier"))) {
            panel = name;
            break;
        }
    }
    conf.beginGroup(panel);
    // A missing opacity counts as 100. At 50 the colour is still used, at 49 it is not.
    if (!conf.value(QStringLiteral("background-image")).toString().isEmpty() ||
        conf.value(QStringLiteral("opacity"), 100).toInt() < 50) {
        return std::nullopt;
    }
    // Written as "#e0e0e0" by hand, as a serialised colour by the panel's own dialog.
    const QVariant value = conf.value(QStringLiteral("background-color"));
    QColor colour = value.value<QColor>();
    // A missing key ends up as an invalid colour here too, and so gives nothing.
    if (!colour.isValid()) {
        colour = QColor(value.toString());
    }
    return colour.isValid() ? std::optional<ColorScheme>(schemeOf(colour)) : std::nullopt;
}

QString PanelBackground::mateNotificationArea(const QString& objectIdList) {
    static const QRegularExpression ids(QStringLiteral("'([^']*)'"));
    // Takes the quoted ids in order: "['clock', 'notification-area']" skips the first and returns
    // the second without its quotes. An empty list gives an empty string.
    for (auto match = ids.globalMatch(objectIdList); match.hasNext();) {
        QString id = match.next().captured(1);
        if (id.contains(QStringLiteral("notification"), Qt::CaseInsensitive)) {
            return id;
        }
    }
    return {};
}

}  // namespace wakecup::linux_backend
