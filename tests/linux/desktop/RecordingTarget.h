// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Menu.h"
#include "platform/StatusBar.h"

namespace wakecup::linux_backend::testing {

// Records every action it receives with the sender's represented object.
class RecordingTarget final : public platform::ActionTarget {
  public:
    struct Received {
        std::string selector;
        platform::RepresentedObject object;
    };

    void performAction(std::string_view selector, const platform::MenuItem& sender) override {
        received.push_back({std::string(selector), sender.representedObject});
        if (onAction) {
            onAction();
        }
    }

    std::vector<Received> received;
    std::function<void()> onAction;
};

// Records the button events a status item delivers and answers with a set menu.
class RecordingHandler final : public platform::StatusItemHandler {
  public:
    void buttonEvent(platform::ButtonEvent event) override {
        events.push_back(event);
        if (onEvent) {
            onEvent(event);
        }
    }
    platform::Menu currentMenu() override {
        ++menusAsked;
        return menu;
    }

    std::vector<platform::ButtonEvent> events;
    std::function<void(platform::ButtonEvent)> onEvent;
    platform::Menu menu;
    int menusAsked = 0;
};

}  // namespace wakecup::linux_backend::testing
