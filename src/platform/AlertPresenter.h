// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wakecup::platform {

enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

// What a person's answer to an alert means.
enum class AlertResponse {
    // The default button ("OK", "Enable"); Return presses it.
    accept,
    // The button that Escape presses ("Cancel").
    cancel,
    // No button closed the alert: the run loop ended under it.
    dismissed,
};

struct AlertButton {
    std::string title{};
    AlertResponse response = AlertResponse::accept;
    bool operator==(const AlertButton&) const = default;
};

struct Alert {
    AlertStyle style = AlertStyle::warning;
    std::string messageText{};
    std::string informativeText{};
    // In order; the first is the default button. The `cancel` button answers Escape; an alert
    // with one button lets Escape press it.
    std::vector<AlertButton> buttons{};
    // Width of an empty accessory view that widens the alert, in points.
    std::optional<double> accessoryWidth{};

    std::vector<std::string> buttonTitles() const {
        std::vector<std::string> titles;
        titles.reserve(buttons.size());
        for (const auto& button : buttons) {
            titles.push_back(button.title);
        }
        return titles;
    }
};

class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally on the main thread and returns what the chosen button means.
    virtual AlertResponse runModal(const Alert& alert) = 0;
};

}  // namespace wakecup::platform
