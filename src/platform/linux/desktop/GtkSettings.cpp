// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/GtkSettings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <memory>
#include <utility>

#include "platform/linux/ProcessWatch.h"

namespace wakecup::linux_backend {

namespace {

using platform::ColorScheme;

// Merges two sources into one dark-or-light preference. read() parses both settings.ini files at
// once and stores their answer, then starts two background gsettings queries whose combined answer
// arrives later. After either step update() merges the stored answers, with dark winning, and
// calls the callback if the result differs. Folder changes reach read() through a timer.
std::optional<ColorScheme> darkest(std::optional<ColorScheme> a, std::optional<ColorScheme> b) {
    // An empty optional compares unequal to dark, so no check for emptiness is needed: nothing and
    // light give light, light and dark give dark.
    if (a == ColorScheme::dark || b == ColorScheme::dark) {
        return ColorScheme::dark;
    }
    return a ? a : b;
}

// gsettings answers from dconf or a keyfile at once; a session bus that hangs must not keep the
// next read from starting.
constexpr platform::Seconds kGsettingsLimit{10};

QString unquoted(QString value) {
    value = value.trimmed();
    // The size check keeps a lone quote from being taken as both ends of a pair.
    if (value.size() >= 2 && (value.front() == QLatin1Char('\'') || value.front() == '"') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

// The first read runs in here, so `changed` may be called before the constructor returns.
GtkSettings::GtkSettings(std::function<void()> changed, QObject* parent)
    : QObject(parent),
      changed_(std::move(changed)),
      configHome_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) {
    // The folders, as the files are replaced rather than written in place.
    for (const char* folder : {"/gtk-3.0", "/gtk-4.0", "/dconf"}) {
        const QString path = configHome_ + QLatin1String(folder);
        if (QDir(path).exists()) {
            watch_.addPath(path);
        }
    }
    // Tells of a GTK or dconf folder created later, which read() then starts to watch.
    if (QDir(configHome_).exists()) {
        watch_.addPath(configHome_);
    }
    // A burst of changes (a settings tool rewriting several files) is read once.
    settle_.setSingleShot(true);
    // Each change restarts the wait: changes at 0, 100 and 150 ms lead to one read at 350 ms.
    settle_.setInterval(200);
    connect(&settle_, &QTimer::timeout, this, [this] { read(); });
    connect(&watch_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
    read();
}

bool GtkSettings::isDarkThemeName(const QString& name) {
    // "Adwaita-dark", "Yaru-dark", "Arc-Dark", "Breeze-Dark", "Adwaita:dark" (GTK_THEME's form).
    const QString lower = unquoted(name).toLower();
    return lower.endsWith(QStringLiteral("-dark")) || lower.endsWith(QStringLiteral(":dark")) ||
           lower.contains(QStringLiteral("-dark-"));
}

// An ini file can only ask for dark: a light theme, a missing file and an unreadable one all give
// nothing.
std::optional<ColorScheme> GtkSettings::fromSettingsIni(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    QTextStream in(&file);
    bool inSettings = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSettings = line == QStringLiteral("[Settings]");
            continue;
        }
        // A commented-out "#gtk-theme-name=..." gets past this check, but its key keeps the "#"
        // and matches neither name below.
        const auto equals = line.indexOf(QLatin1Char('='));
        if (!inSettings || equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = unquoted(line.mid(equals + 1)).toLower();
        if ((key == QStringLiteral("gtk-application-prefer-dark-theme") &&
             (value == QStringLiteral("true") || value == QStringLiteral("1"))) ||
            (key == QStringLiteral("gtk-theme-name") && isDarkThemeName(value))) {
            return ColorScheme::dark;
        }
    }
    return std::nullopt;
}

std::optional<ColorScheme> GtkSettings::fromGnomeInterface(const QString& colorScheme,
                                                           const QString& gtkTheme) {
    const QString scheme = unquoted(colorScheme);
    // Tested before prefer-light, so 'prefer-light' with 'Adwaita-dark' gives dark.
    if (scheme == QStringLiteral("prefer-dark") || isDarkThemeName(gtkTheme)) {
        return ColorScheme::dark;
    }
    if (scheme == QStringLiteral("prefer-light")) {
        return ColorScheme::light;
    }
    return std::nullopt;
}

void GtkSettings::read() {
    // The watcher drops a folder that is deleted, so one that has come back has to be added again.
    for (const char* folder : {"/gtk-3.0", "/gtk-4.0", "/dconf"}) {
        const QString path = configHome_ + QLatin1String(folder);
        if (QDir(path).exists() && !watch_.directories().contains(path)) {
            watch_.addPath(path);
        }
    }
    fromFiles_ = darkest(fromSettingsIni(configHome_ + QStringLiteral("/gtk-3.0/settings.ini")),
                         fromSettingsIni(configHome_ + QStringLiteral("/gtk-4.0/settings.ini")));
    // Publishes the files' answer now, merged with GNOME's last one, rather than waiting for the
    // processes.
    update();
    readGnomeInterface();
}

void GtkSettings::readGnomeInterface() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty() || gnomeReadPending_) {
        return;
    }
    // Two short processes, in the background: `gsettings` knows where the values are kept
    // (dconf or a keyfile), and prints nothing for a schema that is not installed. It gets our
    // environment, which is how it finds this user's settings.
    gnomeReadPending_ = true;
    // Shared by both callbacks, which may finish in either order after this method has returned;
    // `left` counts down to the last.
    struct Read {
        QString scheme;
        QString theme;
        int left = 2;
    };
    auto read = std::make_shared<Read>();
    const auto get = [&](const char* key, QString Read::* value) {
        ProcessWatch::run(
            gsettings.toStdString(), {"get", "org.gnome.desktop.interface", key},
            platform::SpawnOptions{std::nullopt, true}, kGsettingsLimit,
            [this, read, value](const ProcessWatch::Outcome& outcome) {
                // A failed query leaves its string empty, which counts as no opinion, but is still
                // counted off below so that the pending flag is cleared.
                if (outcome.result.succeeded()) {
                    (*read).*value = QString::fromStdString(outcome.output).trimmed();
                }
                if (--read->left == 0) {
                    gnomeReadPending_ = false;
                    fromGnome_ = fromGnomeInterface(read->scheme, read->theme);
                    update();
                }
            },
            this);
    };
    get("color-scheme", &Read::scheme);
    get("gtk-theme", &Read::theme);
}

void GtkSettings::update() {
    const auto next = darkest(fromFiles_, fromGnome_);
    if (next == preference_) {
        return;
    }
    // Stored before the call, so a listener asking preference() gets the new value.
    preference_ = next;
    if (changed_) {
        changed_();
    }
}

}  // namespace wakecup::linux_backend
