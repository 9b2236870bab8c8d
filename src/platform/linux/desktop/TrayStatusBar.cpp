// SPDX-License-Identifier: MIT
#include "platform/linux/desktop/TrayStatusBar.h"

#include <QCursor>
#include <algorithm>
#include <cmath>

#include "platform/linux/ShownText.h"
#include "platform/linux/desktop/QtMenu.h"
#include "platform/linux/desktop/SniTray.h"
#include "platform/linux/desktop/XEmbedTray.h"
#include "platform/linux/icon/IconOutline.h"

namespace wakecup::linux_backend {

// Keeps one tray icon on the host that should show it and draws the hosted view there. News of
// hosts goes through chooseHostSoon() to chooseHost(), which sets host_; surface() turns host_
// into the object that texts, menus and redraws are sent to. Redraws run from scheduleFrame() to
// frame(), and the surface gets its pixels back through callbacks_.render, which calls
// renderFrame(). callbacks_ must be filled before a surface is created with it.
TrayStatusItem::TrayStatusItem(TrayRoute route, NoTrayNotice notice,
                               std::shared_ptr<TrayHost> hostReport,
                               std::shared_ptr<IconColourChoice> iconColour)
    : iconColour_(std::move(iconColour)),
      route_(route),
      hostReport_(std::move(hostReport)),
      notice_(std::move(notice)) {
    // The lambdas below keep a copy of this watch. The destructor ends the token first, so a call
    // that arrives later does nothing or returns an empty result.
    const auto alive = alive_.watch();
    if (iconColour_) {
        iconColourSubscription_ = iconColour_->subscribe([this, alive] {
            if (alive) {
                scheduleFrame();
            }
        });
    }
    appearance_ = std::make_unique<DesktopAppearance>([this, alive] {
        if (alive) {
            scheduleFrame();
        }
    });

    callbacks_.render = [this, alive](QSizeF box, double pixelsPerPoint) {
        return alive ? renderFrame(box, pixelsPerPoint) : QImage();
    };
    callbacks_.event = [this, alive](platform::ButtonEvent event) {
        if (alive) {
            deliver(event);
        }
    };
    callbacks_.menu = [this, alive] { return alive ? currentMenu() : platform::Menu{}; };
    callbacks_.trayChanged = [this, alive] {
        if (alive) {
            // Both calls are needed: chooseHost() returns without drawing when the host stays the
            // same, yet the tray's look may have changed.
            chooseHostSoon();
            scheduleFrame();
        }
    };
    // Both kinds of host are watched for the whole run.
    if (route_ != TrayRoute::statusNotifier) {
        xembed_ = XEmbedTray::create(callbacks_);
    }
    if (route_ != TrayRoute::xembed) {
        sniWatch_ = std::make_unique<StatusNotifierHostWatch>([this, alive] {
            if (alive) {
                chooseHostSoon();
            }
        });
    }

    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer_, &QTimer::timeout, [this] { frame(); });

    xembedGrace_.setSingleShot(true);
    xembedGrace_.setInterval(kXEmbedGraceMilliseconds);
    QObject::connect(&xembedGrace_, &QTimer::timeout, [this] {
        // Lets the next chooseHost() past the wait that started this timer; without it the wait
        // would begin again.
        xembedGraceOver_ = true;
        chooseHost();
    });

    statusNotifierHostGrace_.setSingleShot(true);
    statusNotifierHostGrace_.setInterval(kStatusNotifierHostGraceMilliseconds);
    QObject::connect(&statusNotifierHostGrace_, &QTimer::timeout, [this] {
        // Nothing clears this flag, so once the wait has run out, this item does not wait for an
        // expected host again.
        statusNotifierHostGraceOver_ = true;
        chooseHost();
    });

    noticeTimer_.setSingleShot(true);
    QObject::connect(&noticeTimer_, &QTimer::timeout, [this] {
        // An icon that has a host at this moment means no notice, even if its tray goes away
        // later, as the timer is started only once.
        if (host_ == TrayHost::none && notice_.tell) {
            notice_.tell();
        }
    });
    if (notice_.tell) {
        noticeTimer_.start(notice_.afterMilliseconds);
    }
    // After the caller has hosted the view and set the texts, so the icon arrives complete.
    chooseHostSoon();
}

// Null while no host is chosen, so callers check. The xembed case has an object, because
// chooseHost() picks that host only when xembed_ exists.
TraySurface* TrayStatusItem::surface() const {
    switch (host_) {
        case TrayHost::xembed:
            return xembed_.get();
        case TrayHost::statusNotifier:
            return sni_.get();
        case TrayHost::none:
            break;
    }
    return nullptr;
}

void TrayStatusItem::chooseHostSoon() {
    // Several reports in one pass of the event loop lead to a single choice.
    if (hostChoicePending_) {
        return;
    }
    hostChoicePending_ = true;
    QTimer::singleShot(0, [this, alive = alive_.watch()] {
        if (alive) {
            // Cleared before choosing, so a change reported during chooseHost() queues another
            // round instead of being lost.
            hostChoicePending_ = false;
            chooseHost();
        }
    });
}

void TrayStatusItem::chooseHost() {
    TrayHosts hosts;
    if (xembed_ && xembed_->hasTrayManager()) {
        hosts.xembedTray = true;
        hosts.xembedTrayIsPanels = xembed_->trayLaysOutIcons();
    }
    if (sniWatch_) {
        hosts.statusNotifierHost = sniWatch_->hostIsAvailable();
        hosts.statusNotifierHostExpected = sniWatch_->hostIsExpected();
    }
    const auto choice = chooseTrayHost(route_, host_, hosts, statusNotifierHostGraceOver_);
    if (choice.awaitStatusNotifierHost) {
        // A running wait is not restarted, so repeated reports cannot stretch it beyond its 3000
        // ms. If the expected host registers earlier, that report leads back here and the choice
        // no longer asks to wait.
        if (!statusNotifierHostGrace_.isActive()) {
            statusNotifierHostGrace_.start();
        }
        return;
    }
    statusNotifierHostGrace_.stop();
    const TrayHost next = choice.host;
    if (next == host_) {
        return;
    }
    // A panel that starts after us and offers both kinds of host starts them one after the
    // other: give its X11 tray a moment, so the choice does not settle on the host where a press
    // cannot be held. A host that was there before us is taken at once.
    if (host_ == TrayHost::none && next == TrayHost::statusNotifier && xembed_ &&
        !sniWatch_->hostWasThereFromTheStart() && !xembedGraceOver_) {
        // If a panel's own X11 tray turns up within the 250 ms, chooseTrayHost() answers xembed,
        // as the current host is still none. Otherwise the timer sets xembedGraceOver_ and the
        // status-notifier host is taken.
        if (!xembedGrace_.isActive()) {
            xembedGrace_.start();
        }
        return;
    }
    xembedGrace_.stop();
    // Reset so that a host appearing after a later loss of the icon gets a wait of its own.
    xembedGraceOver_ = false;
    host_ = next;
    if (hostReport_) {
        *hostReport_ = next;
    }
    // The X11 side is only switched on or off, since it must go on reporting trays. The SniTray
    // exists only while it is the host.
    if (xembed_) {
        xembed_->setActive(next == TrayHost::xembed);
    }
    if (next == TrayHost::statusNotifier) {
        sni_ = std::make_unique<SniTray>(callbacks_, shownText(toolTip_));
    } else {
        sni_.reset();
    }
    // The texts may have been set while there was no surface, so the new one gets the stored
    // copies.
    if (auto* now = surface()) {
        now->setToolTip(shownText(toolTip_));
        now->setAccessibleName(shownText(accessibilityLabel_));
    }
    scheduleFrame();
}

TrayStatusItem::~TrayStatusItem() {
    // Ending the token comes first, so callbacks fired during the teardown find the item gone. The
    // view is shared and may outlive the item, so its handler is removed as well.
    alive_.end();
    if (iconColour_) {
        iconColour_->unsubscribe(iconColourSubscription_);
    }
    frameTimer_.stop();
    noticeTimer_.stop();
    xembedGrace_.stop();
    statusNotifierHostGrace_.stop();
    if (view_) {
        view_->setContentChangedHandler(nullptr);
    }
    sni_.reset();
    xembed_.reset();
}

void TrayStatusItem::setToolTip(const std::string& text) {
    toolTip_ = text;
    if (auto* now = surface()) {
        now->setToolTip(shownText(text));
    }
}

void TrayStatusItem::setAccessibilityLabel(const std::string& text) {
    accessibilityLabel_ = text;
    if (auto* now = surface()) {
        now->setAccessibleName(shownText(text));
    }
}

void TrayStatusItem::showMenu(const platform::Menu& menu) {
    const auto* now = surface();
    // Without a surface, or with one that reports an empty place, the menu opens at the pointer.
    const QRect place = now != nullptr ? now->globalGeometry() : QRect();
    runMenuAt(menu, place.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : place);
}

void TrayStatusItem::deliver(platform::ButtonEvent event) {
    // The handler is held weakly: lock() keeps it alive during the call, and an event without a
    // handler is dropped.
    if (auto handler = handler_.lock()) {
        handler->buttonEvent(event);
    }
}

platform::Menu TrayStatusItem::currentMenu() const {
    auto handler = handler_.lock();
    return handler ? handler->currentMenu() : platform::Menu{};
}

void TrayStatusItem::addHostedView(std::shared_ptr<platform::HostedView> view,
                                   platform::Size size) {
    // A replaced view must no longer schedule frames for this item.
    if (view_) {
        view_->setContentChangedHandler(nullptr);
    }
    view_ = std::move(view);
    viewSize_ = size;
    // The change may still be in progress: draw later, never from inside the call.
    view_->setContentChangedHandler([this, alive = alive_.watch()] {
        if (alive) {
            scheduleFrame();
        }
    });
    scheduleFrame();
}

// An empty box means the view is laid out at its hosting size and only the pixel density grows. A
// 52-point slot for the 26-point square gives scale 2, so at device ratio 1 this runs with an
// empty box and 2 pixels per point.
QImage TrayStatusItem::renderFrame(QSizeF box, double pixelsPerPoint) {
    if (!view_) {
        return {};
    }
    const platform::Size size =
        box.isEmpty() ? viewSize_ : platform::Size{box.width(), box.height()};
    const auto look = iconLook();
    const auto list = view_->render(size, platform::systemNow(), look.appearance);
    QImage frame = painter_.paint(list, pixelsPerPoint);
    if (!look.outlined) {
        return frame;
    }
    // About a point wide, and never less than a pixel.
    const int radius = std::max(1, static_cast<int>(std::lround(pixelsPerPoint)));
    // The weighted sum is the colour's brightness, and the rim takes the opposite: white gives 1.0
    // and a black rim, black gives 0 and a white one. Green weighs most, so pure green (0.7152)
    // counts as light and pure red (0.2126) as dark.
    const auto& primary = look.appearance.primary;
    const bool lightCup =
        0.2126 * primary.red + 0.7152 * primary.green + 0.0722 * primary.blue > 0.5;
    return withOutline(frame, lightCup ? QColor(0, 0, 0) : QColor(255, 255, 255), radius);
}

platform::Appearance TrayStatusItem::appearance() const {
    return iconLook().appearance;
}

IconLook TrayStatusItem::iconLook() const {
    // A light cup is drawn as on a dark panel, and the other way round.
    switch (iconColour_ ? iconColour_->value() : IconColour::automatic) {
        case IconColour::light:
            return {platform::Appearance::dark(), false};
        case IconColour::dark:
            return {platform::Appearance::light(), false};
        case IconColour::automatic:
            break;
    }
    // The panel's own word first; the desktop's for a tray that gives none.
    if (const auto* now = surface()) {
        if (const auto panel = now->panelAppearance()) {
            return {*panel, false};
        }
    }
    // Only this last path can ask for a rim; the ones above return false for it.
    return appearance_->currentLook();
}

void TrayStatusItem::scheduleFrame() {
    if (frameTimer_.isActive()) {
        return;
    }
    // Never faster than the frame rate, however often the content changes.
    const qint64 interval = 1000 / kMaximumFrameRate;
    // The interval is 33 ms in whole numbers. A frame 10 ms ago leaves a wait of 23 ms; one 50 ms
    // ago, or none yet, gives 0, which draws on the next pass of the event loop.
    const qint64 elapsed = sinceFrame_.isValid() ? sinceFrame_.elapsed() : interval;
    frameTimer_.start(static_cast<int>(std::max<qint64>(0, interval - elapsed)));
}

void TrayStatusItem::frame() {
    // Restarted before drawing, so the time spent in redraw() counts towards the interval.
    sinceFrame_.start();
    if (auto* now = surface()) {
        now->redraw();
    }
    // Frames keep coming only while the picture moves.
    if (view_ && view_->isAnimating(platform::systemNow())) {
        // start() replaces any deadline set during redraw(), so one timer drives both animation
        // and single updates.
        frameTimer_.start(1000 / kMaximumFrameRate);
    }
}

TrayStatusBar::TrayStatusBar(TrayRoute route, NoTrayNotice notice)
    : route_(route), notice_(std::move(notice)) {}

// The items share host_ and iconColour_ with the bar, while each gets its own copy of the notice.
// The report starts at none because a new item has not chosen a host yet.
std::unique_ptr<platform::StatusItem> TrayStatusBar::addStatusItem() {
    *host_ = TrayHost::none;
    return std::make_unique<TrayStatusItem>(route_, notice_, host_, iconColour_);
}

}  // namespace wakecup::linux_backend
