// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/desktop/TraySurface.h"

struct xcb_connection_t;

namespace wakecup::linux_backend {

class PanelSettingsWatch;
class TrayIconWidget;

// The icon docked in an X11 system tray (the freedesktop system-tray protocol over XEmbed): its
// own small window, asked into the tray that owns the tray selection, shown once embedded. It
// watches the tray selection for the whole run and, while active, docks whenever a tray announces
// itself, so it appears when a tray starts later and comes back when the tray restarts.
class XEmbedTray final : public QObject, public QAbstractNativeEventFilter, public TraySurface {
  public:
    // Null when the application does not run on X11.
    static std::unique_ptr<XEmbedTray> create(TraySurfaceCallbacks callbacks);
    ~XEmbedTray() override;

    // Whether some tray currently owns the tray selection of our screen.
    bool hasTrayManager() const;
    // Whether that tray says how it lays its icons out (_NET_SYSTEM_TRAY_ORIENTATION), as a
    // panel's own tray does; trays that hand icons on to another host do not.
    bool trayLaysOutIcons() const;
    // Docks into the tray there is (and any later one) while active; leaves it when not.
    void setActive(bool active);

    void redraw() override;
    void setToolTip(const QString& text) override;
    void setAccessibleName(const QString& text) override;
    QRect globalGeometry() const override;
    bool isShown() const override;
    std::optional<platform::Appearance> panelAppearance() const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    XEmbedTray(xcb_connection_t* connection, std::uint32_t root, int screenNumber,
               TraySurfaceCallbacks callbacks);

    void dockTo(std::uint32_t manager);
    void undock();
    void embedded();
    // Whether the window that holds the icon is seen where it is: a tray that hands the icon
    // on keeps it in a window it makes fully transparent.
    bool shownWhereItIs() const;
    // Reads the panel's colour from the screen around the icon.
    void samplePanel();
    // Reads it now and a few times more while the panel repaints.
    void samplePanelAsItSettles();
    void trayLost(std::uint32_t manager);
    std::uint32_t currentManager() const;
    bool managerVisualIsTranslucent(std::uint32_t manager) const;
    std::uint32_t iconWindow() const;
    void applyTexts();
    void readTrayColors();
    void setPanelAppearance(std::optional<platform::Appearance> appearance);
    void notifyTrayChanged();

    xcb_connection_t* connection_;
    std::uint32_t root_;
    TraySurfaceCallbacks callbacks_;
    struct Atoms;
    std::unique_ptr<Atoms> atoms_;
    std::uint32_t manager_ = 0;
    std::unique_ptr<TrayIconWidget> widget_;
    bool isEmbedded_ = false;
    int dispatchDepth_ = 0;
    std::vector<std::unique_ptr<TrayIconWidget>> retired_;
    QTimer embedFallback_;
    QTimer resample_;
    std::unique_ptr<PanelSettingsWatch> settingsWatch_;
    QString toolTip_;
    QString accessibleName_;
    bool active_ = false;
    // What the tray publishes as its icons' colours, else what its background shows.
    std::optional<platform::Appearance> trayColorsAppearance_;
    std::optional<platform::Appearance> backgroundAppearance_;
    std::optional<platform::Appearance> panelAppearance_;
};

}  // namespace wakecup::linux_backend
