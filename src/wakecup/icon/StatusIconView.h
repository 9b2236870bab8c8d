// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/Clock.h"
#include "platform/Drawing.h"
#include "platform/HostedView.h"
#include "wakecup/icon/Animation.h"
#include "wakecup/icon/CoffeeCupSymbol.h"
#include "wakecup/icon/StatusIconModel.h"

namespace wakecup {

// The status item's picture: the coffee cup symbol in the tint for the appearance and the lid
// state, with a clock badge while a timer runs. It follows the model and animates every change.
// Main thread only.
class StatusIconView final : public platform::HostedView {
  public:
    // The content is this square, centred in whatever box the host gives.
    static constexpr double kContentSide = 22;
    static constexpr double kBadgeSide = 12;
    static constexpr double kBadgeOffset = 1;
    static constexpr double kClockGlyphSize = 8.5;
    // Colour and badge changes.
    static constexpr double kTintDuration = 0.16 / 1.5;

    // The hot colour on a light appearance; on a dark one it is the platform's orange.
    static constexpr platform::Color kLightHotTint{0.761, 0.255, 0.047, 1};

    // `clock` dates the model's changes; it must be the clock whose dates the host passes in.
    explicit StatusIconView(std::shared_ptr<StatusIconModel> model,
                            std::function<platform::Date()> clock = platform::systemNow);
    ~StatusIconView() override;

    StatusIconView(const StatusIconView&) = delete;
    StatusIconView& operator=(const StatusIconView&) = delete;

    platform::DrawList render(platform::Size size, platform::Date now,
                              const platform::Appearance& appearance) override;
    bool isAnimating(platform::Date now) override;
    void setContentChangedHandler(std::function<void()> handler) override;

    // The symbol as it shows at `now`, every animated input at its value on screen.
    CoffeeCupSymbol symbol(platform::Date now, const platform::Appearance& appearance);
    // How far the timer badge has faded in at `now`, 0…1.
    double badgeOpacity(platform::Date now);

    // The tint without animation: the hot colour while lid-close prevention is active.
    static platform::Color tint(bool isLidSleepActive, const platform::Appearance& appearance);

  private:
    // Starts the animations for every model change seen since the last call.
    void catchUp();

    std::shared_ptr<StatusIconModel> model_;
    std::function<platform::Date()> clock_;
    StatusIconModel::ObserverToken observerToken_;
    std::function<void()> contentChanged_;
    // When the model first changed since the last catch-up.
    std::optional<platform::Date> pendingChange_;

    AnimatedValue fill_;
    AnimatedValue steam_;
    AnimatedValue hot_;    // 0 = primary colour, 1 = hot colour
    AnimatedValue badge_;  // badge opacity
};

}  // namespace wakecup
