// SPDX-License-Identifier: MIT
#include "wakecup/icon/StatusIconView.h"

#include "wakecup/icon/ClockGlyph.h"

namespace wakecup {

// Draws the status icon by turning model changes into animations and sampling them at the time of
// each frame. The constructor takes the model's current values as they are, so the first picture
// does not animate. Later notifications only record a date and tell the host; the targets are read
// in catchUp(), which the drawing and query methods run before they sample a value.
StatusIconView::StatusIconView(std::shared_ptr<StatusIconModel> model,
                               std::function<platform::Date()> clock)
    : model_(std::move(model)),
      clock_(std::move(clock)),
      fill_(model_->fillProgress()),
      steam_(model_->steamProgress()),
      hot_(model_->isLidSleepActive() ? 1 : 0),
      badge_(model_->showsTimer() ? 1 : 0) {
    // The model tells before it assigns: note when, and read the new values once the update
    // is over, at the next frame. A change at a later date means the earlier update is complete
    // (nothing of the new one is assigned yet), so it is caught up first and keeps its own date.
    observerToken_ = model_->addObserver([this](StatusIconModel::Property) {
        const platform::Date now = clock_();
        if (pendingChange_ && *pendingChange_ != now) {
            catchUp();
        }
        if (!pendingChange_) {
            pendingChange_ = now;
        }
        // The model still holds the old value here. The handler should only request a later frame:
        // calling render() or isAnimating() from it would use up the pending date before the new
        // value can be read.
        if (contentChanged_) {
            contentChanged_();
        }
    });
}

StatusIconView::~StatusIconView() {
    // The observer holds a plain `this`, and the shared model can outlive the view, so the
    // registration must end here.
    model_->removeObserver(observerToken_);
}

void StatusIconView::setContentChangedHandler(std::function<void()> handler) {
    contentChanged_ = std::move(handler);
}

platform::Color StatusIconView::tint(bool isLidSleepActive,
                                     const platform::Appearance& appearance) {
    if (!isLidSleepActive) {
        return appearance.primary;
    }
    return appearance.scheme == platform::ColorScheme::dark ? appearance.systemOrange
                                                            : kLightHotTint;
}

void StatusIconView::catchUp() {
    if (!pendingChange_) {
        return;
    }
    // Animations start at the date of the change, not at the frame that picks it up. A tint change
    // at 5.0 first drawn at 5.05 is therefore already almost halfway through its 0.107 s.
    const platform::Date at = *pendingChange_;
    pendingChange_.reset();
    // All four values are passed on every time; animate() ignores a target that is already set, so
    // an unchanged one keeps its running motion.
    fill_.animate(model_->fillProgress(), at, CoffeeCupSymbol::fillAnimation());
    steam_.animate(model_->steamProgress(), at,
                   CoffeeCupSymbol::steamAnimation(model_->steamDelay()));
    hot_.animate(model_->isLidSleepActive() ? 1 : 0, at, Animation::easeInOut(kTintDuration));
    badge_.animate(model_->showsTimer() ? 1 : 0, at, Animation::easeInOut(kTintDuration));
}

bool StatusIconView::isAnimating(platform::Date now) {
    // Without this, a change just notified would not count yet and the host could be told that the
    // icon is at rest.
    catchUp();
    return fill_.isAnimating(now) || steam_.isAnimating(now) || hot_.isAnimating(now) ||
           badge_.isAnimating(now);
}

CoffeeCupSymbol StatusIconView::symbol(platform::Date now, const platform::Appearance& appearance) {
    catchUp();
    // Fill, steam and tint are sampled at `now`, while the stream's visibility and the pour tilt
    // come straight from the model and switch at once. Both tints are taken from the current
    // appearance, so a new appearance shows immediately, even in the middle of a blend.
    return {.fill = fill_.value(now),
            .steam = steam_.value(now),
            .steamDelay = model_->steamDelay(),
            .showsPour = model_->showsPour(),
            .pourTilt = model_->pourTilt(),
            .tint = tint(false, appearance).mixed(tint(true, appearance), hot_.value(now))};
}

double StatusIconView::badgeOpacity(platform::Date now) {
    catchUp();
    return badge_.value(now);
}

platform::DrawList StatusIconView::render(platform::Size size, platform::Date now,
                                          const platform::Appearance& appearance) {
    const CoffeeCupSymbol cup = symbol(now, appearance);
    const platform::Color color = cup.tint;
    // A box of 30 by 22 puts the content at x = 4, y = 0. A box smaller than the content gives a
    // negative origin, so the icon stays centred and overhangs evenly.
    const platform::Rect content{(size.width - kContentSide) / 2, (size.height - kContentSide) / 2,
                                 kContentSide, kContentSide};
    // In a box of 22 by 22 the badge spans 11 to 23 on both axes, one unit past the content's
    // right and bottom edges.
    const platform::Rect badge{content.maxX() - kBadgeSide + kBadgeOffset,
                               content.maxY() - kBadgeSide + kBadgeOffset, kBadgeSide, kBadgeSide};
    // Read directly, since symbol() has already caught up with the model.
    const double badgeOpacity = badge_.value(now);

    platform::DrawList list;
    list.size = size;
    // One group, so that the badge's gap erases the cup only, never what lies behind the icon.
    list.beginLayer({});
    cup.draw(list, content);
    if (badgeOpacity > 0) {
        platform::Path gap;
        gap.addEllipse(badge);
        // Only the alpha matters for this blend: at opacity 0.5 half of the cup's coverage stays
        // under the badge, so the gap fades in together with the glyph.
        list.fill({.path = std::move(gap),
                   .color = {0, 0, 0, badgeOpacity},
                   .blend = platform::BlendMode::destinationOut});
    }
    list.endLayer();

    if (badgeOpacity > 0) {
        // Added after the group has ended, on top of the gap. The opacity multiplies the tint's
        // own alpha: 0.8 at half fade gives 0.4.
        list.fill({.path = clockGlyphPath(badge, kClockGlyphSize),
                   .color = color.withAlpha(color.alpha * badgeOpacity),
                   .rule = platform::FillRule::evenOdd});
    }
    return list;
}

}  // namespace wakecup
