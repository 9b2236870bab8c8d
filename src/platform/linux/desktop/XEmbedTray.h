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

class TrayIconWidget;

// The icon docked in an X11 system tray (the freedesktop system-tray protocol over XEmbed): its
// own small window, asked into the tray that owns the tray selection, shown once embedded. It
// docks again whenever a tray announces itself, so it appears when a tray starts later and comes
// back when the tray restarts.
class XEmbedTray final : public QObject, public QAbstractNativeEventFilter, public TraySurface {
  public:
    // Null when the application does not run on X11.
    static std::unique_ptr<XEmbedTray> create(TraySurfaceCallbacks callbacks);
    ~XEmbedTray() override;

    // Whether some tray currently owns the tray selection of our screen.
    bool hasTrayManager() const;

    void redraw() override;
    void setToolTip(const QString& text) override;
    void setAccessibleName(const QString& text) override;
    QRect globalGeometry() const override;
    bool isShown() const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    XEmbedTray(xcb_connection_t* connection, std::uint32_t root, int screenNumber,
               TraySurfaceCallbacks callbacks);

    void dockTo(std::uint32_t manager);
    void undock();
    void embedded(int attempt = 0);
    void trayLost(std::uint32_t manager);
    std::uint32_t currentManager() const;
    bool managerVisualIsTranslucent(std::uint32_t manager) const;
    std::uint32_t iconWindow() const;
    void applyTexts();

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
    QString toolTip_;
    QString accessibleName_;
};

}  // namespace wakecup::linux_backend
