// SPDX-License-Identifier: MIT
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/Drawing.h"

namespace wakecup::linux_backend {

// Whether GTK's settings ask for a dark look: gtk-application-prefer-dark-theme or a dark theme
// name in settings.ini (GTK 3 and 4), or GNOME's org.gnome.desktop.interface color-scheme and
// gtk-theme keys. Dark when any of them says so; light only when the color-scheme key prefers
// light; nothing otherwise. Watches the files and calls `changed` when the answer may differ.
class GtkSettings final : public QObject {
  public:
    explicit GtkSettings(std::function<void()> changed, QObject* parent = nullptr);

    std::optional<platform::ColorScheme> preference() const { return preference_; }

    // What one settings.ini says.
    static std::optional<platform::ColorScheme> fromSettingsIni(const QString& path);
    // What GNOME's color-scheme and gtk-theme values say, as `gsettings get` prints them
    // ("'prefer-dark'", "'Adwaita-dark'"); either may be empty.
    static std::optional<platform::ColorScheme> fromGnomeInterface(const QString& colorScheme,
                                                                   const QString& gtkTheme);
    static bool isDarkThemeName(const QString& name);

  private:
    void read();
    void readGnomeInterface();
    void update();

    std::function<void()> changed_;
    QString configHome_;
    QFileSystemWatcher watch_;
    QTimer settle_;
    std::optional<platform::ColorScheme> fromFiles_;
    std::optional<platform::ColorScheme> fromGnome_;
    std::optional<platform::ColorScheme> preference_;
    bool gnomeReadPending_ = false;
};

}  // namespace wakecup::linux_backend
