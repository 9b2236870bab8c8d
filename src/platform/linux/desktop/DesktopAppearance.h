// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileSystemWatcher>
#include <QImage>
#include <QObject>
#include <QPalette>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Drawing.h"
#include "platform/linux/desktop/GtkSettings.h"
#include "platform/linux/desktop/PanelBackground.h"

namespace wakecup::linux_backend {

// What the desktop says about how its panel looks, for a tray that does not say it itself.
struct DesktopSignals {
    // The portal's colour-scheme value: 1 prefers dark, 2 prefers light, else no preference.
    std::optional<unsigned> portalColorScheme;
    // XDG_CURRENT_DESKTOP, e.g. "GNOME" or "ubuntu:GNOME" or "KDE".
    std::string currentDesktop;
    // KDE's colour scheme: the window background of kdeglobals, where set.
    std::optional<QColor> kdeWindowBackground;
    // What GTK's settings ask for, where they ask for anything.
    std::optional<platform::ColorScheme> gtkPreference;
    // What the panel's own settings give it (XFCE's and MATE's background colour), where set.
    std::optional<platform::ColorScheme> panelSettings;
};

// How the cup is drawn: in the appearance's colours and, where nothing says how the panel looks,
// with a rim of the other shade, so that it stands out on a dark bar and a light one alike.
struct IconLook {
    platform::Appearance appearance;
    bool outlined = false;
};

// The light or dark appearance of the desktop's panel, for a tray that does not tell (a
// StatusNotifierItem host): GNOME's top bar is dark whatever the colour scheme; KDE's panel
// follows its colour scheme; XFCE's and MATE's panel a colour of its own where it is given one;
// otherwise the freedesktop colour-scheme setting through the settings
// portal when it runs and states a preference, else GTK's settings when they ask for a look, else
// the application palette. Calls `changed` whenever the result may have changed.
class DesktopAppearance final : public QObject {
    Q_OBJECT
  public:
    explicit DesktopAppearance(std::function<void()> changed, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    platform::Appearance current() const;
    // The appearance, outlined where the desktop does not describe its panel.
    IconLook currentLook() const;

    // The portal's colour-scheme value (1 prefers dark, 2 prefers light, anything else states no
    // preference) decides; without a preference the palette does.
    static platform::Appearance resolve(std::optional<unsigned> portalColorScheme,
                                        const QPalette& palette);
    // GTK's preference decides; without one the palette does.
    static platform::Appearance resolve(std::optional<platform::ColorScheme> gtkPreference,
                                        const QPalette& palette);
    // The panel's appearance from what the desktop says, else the palette's.
    static platform::Appearance resolve(const DesktopSignals& hints, const QPalette& palette);
    // Whether the desktop's settings tell how its panel looks: GNOME's top bar, KDE's colour
    // scheme, and the panels drawn in the GTK theme (XFCE, MATE). A wlroots bar (waybar, swaybar),
    // LXQt's panel or an unknown desktop styles its bar itself, and no status-notifier host says
    // its colour.
    static bool describesPanel(const DesktopSignals& hints);
    // The resolved appearance where the desktop describes its panel or the panel's own settings
    // give it a colour; elsewhere a light cup with a dark rim, which reads on the usual dark bars
    // and on light ones.
    static IconLook look(const DesktopSignals& hints, const QPalette& palette);
    // An X11 tray's `_NET_SYSTEM_TRAY_COLORS` (foreground, error, warning, success as 16-bit
    // red, green, blue): a light foreground means a dark panel; the cup takes the foreground as
    // its primary colour. Nothing when not set.
    static std::optional<platform::Appearance> fromTrayColors(
        const std::vector<std::uint32_t>& colors);
    // The brightness of what the tray shows behind the icon. Nothing for an empty image.
    static std::optional<platform::Appearance> fromBackground(const QImage& background);
    // What an X11 tray's icon is drawn for: the tray's published colours, unless the pixels around
    // the icon show they would not stand out there (a panel given its own background colour
    // keeps its theme's icon colours); then the pixels decide.
    static std::optional<platform::Appearance> forTray(
        const std::optional<platform::Appearance>& trayColors,
        const std::optional<platform::Appearance>& background);
    // The panel's colour in `area` outside `icon`: the most common colour there, so a neighbour's
    // icon or a border does not tip it. Nothing when no pixel lies outside `icon`.
    static std::optional<QColor> panelColour(const QImage& area, const QRect& icon);
    // The window background of a kdeglobals file, where it has one.
    static std::optional<QColor> kdeWindowBackground(const QString& kdeglobalsPath);
    // The colour-scheme number inside a portal reply, which may be wrapped in variants.
    static std::optional<unsigned> colorSchemeFrom(const QVariant& value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  public Q_SLOTS:
    // The portal's change signal; D-Bus reaches public slots only.
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void readPortal();

    void readKdeColors();

    std::function<void()> changed_;
    std::optional<unsigned> portalColorScheme_;
    std::uint64_t portalChangesHeard_ = 0;
    std::string currentDesktop_;
    QString kdeglobals_;
    std::optional<QColor> kdeWindowBackground_;
    QFileSystemWatcher kdeWatch_;
    QDBusServiceWatcher portalWatch_;
    GtkSettings gtk_;
    std::unique_ptr<PanelBackground> panel_;
};

}  // namespace wakecup::linux_backend
