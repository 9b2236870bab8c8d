#pragma once

#include <QImage>
#include <QWidget>

#include "platform/linux/desktop/TraySurface.h"

namespace wakecup::linux_backend {

// The small window that a tray embeds: it paints the icon over the tray's background and reports
// raw presses and releases.
class TrayIconWidget final : public QWidget {
  public:
    // The side of the hosting square, in points.
    static constexpr int kSide = 26;
    // The icon itself with its badge, which reaches one point beyond the 22-point symbol.
    static constexpr int kContentSide = 24;

    TrayIconWidget(const TraySurfaceCallbacks& callbacks, bool translucent);

    // Where the icon goes in a window of `area` points: the hosting square centred, at `scale`
    // times its own size, laid out in a box of `box` points.
    struct Placement {
        QRect target;
        QSizeF box;
        double scale = 1;
    };
    static Placement place(QSize area);

    // What the tray shows behind the icon when the window cannot be translucent.
    void setBackground(QImage background);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    const TraySurfaceCallbacks& callbacks_;
    bool translucent_;
    QImage background_;
};

}  // namespace wakecup::linux_backend
