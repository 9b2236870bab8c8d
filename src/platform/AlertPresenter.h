// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wakecup::platform {

enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

// The response of the first button; the n-th button answers kAlertFirstButtonReturn + n - 1.
inline constexpr int kAlertFirstButtonReturn = 1000;

struct Alert {
    AlertStyle style = AlertStyle::warning;
    std::string messageText;
    std::string informativeText;
    // In order; the first is the default button. A button titled "Cancel" answers Escape.
    std::vector<std::string> buttons;
    // Width of an empty accessory view that widens the alert, in points.
    std::optional<double> accessoryWidth;
};

class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally on the main thread and returns the button's response.
    virtual int runModal(const Alert& alert) = 0;
};

}  // namespace wakecup::platform
