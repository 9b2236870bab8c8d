#include "platform/linux/desktop/TrayStatusBar.h"

#include <QCursor>
#include <algorithm>

#include "platform/linux/desktop/QtMenu.h"
#include "platform/linux/desktop/SniTray.h"
#include "platform/linux/desktop/XEmbedTray.h"

namespace wakecup::linux_backend {

namespace {

std::uint32_t maskBit(platform::EventType type) {
    switch (type) {
        case platform::EventType::leftMouseDown:
            return platform::kEventMaskLeftMouseDown;
        case platform::EventType::leftMouseUp:
            return platform::kEventMaskLeftMouseUp;
        case platform::EventType::rightMouseDown:
            return platform::kEventMaskRightMouseDown;
        case platform::EventType::rightMouseUp:
            return platform::kEventMaskRightMouseUp;
        case platform::EventType::other:
            break;
    }
    return 0;
}

}  // namespace

TrayStatusItem::TrayStatusItem(std::shared_ptr<QtApplication> application, TrayRoute route)
    : application_(std::move(application)) {
    const std::weak_ptr<bool> alive = alive_;
    appearance_ = std::make_unique<DesktopAppearance>([this, alive] {
        if (!alive.expired()) {
            scheduleFrame();
        }
    });

    TraySurfaceCallbacks callbacks;
    callbacks.render = [this, alive](QSizeF box, double pixelsPerPoint) {
        return alive.expired() ? QImage() : renderFrame(box, pixelsPerPoint);
    };
    callbacks.event = [this, alive](platform::EventType type) {
        if (!alive.expired()) {
            deliver(type);
        }
    };
    if (route != TrayRoute::statusNotifier) {
        auto xembed = XEmbedTray::create(callbacks);
        // With no X11 tray but a StatusNotifierItem host, the host shows the icon.
        if (xembed && route == TrayRoute::automatic && !xembed->hasTrayManager() &&
            SniTray::hostIsAvailable()) {
            xembed.reset();
        }
        surface_ = std::move(xembed);
    }
    if (!surface_ && route != TrayRoute::xembed) {
        surface_ = std::make_unique<SniTray>(callbacks);
    }

    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer_, &QTimer::timeout, [this] { frame(); });
}

TrayStatusItem::~TrayStatusItem() {
    *alive_ = false;
    alive_.reset();
    frameTimer_.stop();
    if (view_) {
        view_->setContentChangedHandler(nullptr);
    }
    surface_.reset();
}

void TrayStatusItem::setAction(std::weak_ptr<platform::ActionTarget> target, std::string selector) {
    target_ = std::move(target);
    selector_ = std::move(selector);
}

void TrayStatusItem::setToolTip(const std::string& text) {
    toolTip_ = text;
    if (surface_) {
        surface_->setToolTip(QString::fromStdString(text));
    }
}

void TrayStatusItem::setAccessibilityLabel(const std::string& text) {
    accessibilityLabel_ = text;
    if (surface_) {
        surface_->setAccessibleName(QString::fromStdString(text));
    }
}

void TrayStatusItem::performClick() {
    if (!menu_) {
        return;
    }
    // A copy: whatever a chosen item does may attach another menu.
    const platform::Menu menu = *menu_;
    const QRect place = surface_ ? surface_->globalGeometry() : QRect();
    runMenuAt(menu, place.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : place);
}

void TrayStatusItem::deliver(platform::EventType type) {
    if ((eventMask_ & maskBit(type)) == 0 || selector_.empty()) {
        return;
    }
    auto target = target_.lock();
    if (!target) {
        return;
    }
    QtApplication::EventScope scope(*application_, platform::Event{type});
    target->performAction(selector_, nullptr);
}

void TrayStatusItem::addHostedView(std::shared_ptr<platform::HostedView> view,
                                   platform::Size size) {
    if (view_) {
        view_->setContentChangedHandler(nullptr);
    }
    view_ = std::move(view);
    viewSize_ = size;
    const std::weak_ptr<bool> alive = alive_;
    // The change may still be in progress: draw later, never from inside the call.
    view_->setContentChangedHandler([this, alive] {
        if (!alive.expired()) {
            scheduleFrame();
        }
    });
    scheduleFrame();
}

QImage TrayStatusItem::renderFrame(QSizeF box, double pixelsPerPoint) {
    if (!view_) {
        return {};
    }
    const platform::Size size =
        box.isEmpty() ? viewSize_ : platform::Size{box.width(), box.height()};
    const auto list = view_->render(size, platform::systemNow(), appearance_->current());
    return painter_.paint(list, pixelsPerPoint);
}

void TrayStatusItem::scheduleFrame() {
    if (frameTimer_.isActive()) {
        return;
    }
    // Never faster than the frame rate, however often the content changes.
    const qint64 interval = 1000 / kMaximumFrameRate;
    const qint64 elapsed = sinceFrame_.isValid() ? sinceFrame_.elapsed() : interval;
    frameTimer_.start(static_cast<int>(std::max<qint64>(0, interval - elapsed)));
}

void TrayStatusItem::frame() {
    sinceFrame_.start();
    if (surface_) {
        surface_->redraw();
    }
    // Frames keep coming only while the picture moves.
    if (view_ && view_->isAnimating(platform::systemNow())) {
        frameTimer_.start(1000 / kMaximumFrameRate);
    }
}

TrayStatusBar::TrayStatusBar(std::shared_ptr<QtApplication> application, TrayRoute route)
    : application_(std::move(application)), route_(route) {}

std::unique_ptr<platform::StatusItem> TrayStatusBar::statusItem(double) {
    // Every item is square: the tray gives each icon a square.
    return std::make_unique<TrayStatusItem>(application_, route_);
}

}  // namespace wakecup::linux_backend
