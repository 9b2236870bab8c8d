// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "platform/Clock.h"
#include "platform/Drawing.h"
#include "platform/StatusBar.h"

namespace wakecup::platform {

// Content that a host (a status item's button) shows: the host asks for a draw list whenever it
// needs a frame and keeps asking, frame after frame, only while the content animates. The view
// never receives mouse events. Main thread only.
class HostedView {
  public:
    virtual ~HostedView() = default;

    // The picture at `now`, laid out in a box of `size` points, for `appearance`.
    virtual DrawList render(Size size, Date now, const Appearance& appearance) = 0;

    // Whether the picture may still change after `now` without a new content change: an
    // animation is running or waiting for its delay.
    virtual bool isAnimating(Date now) = 0;

    // The host's callback for "the content changed". It may come while the change is still being
    // made: the host schedules a redraw and does not render from inside the call. Null clears it.
    virtual void setContentChangedHandler(std::function<void()> handler) = 0;
};

}  // namespace wakecup::platform
