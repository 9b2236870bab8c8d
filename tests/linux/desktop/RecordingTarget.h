// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Menu.h"

namespace wakecup::linux_backend::testing {

// Records every action it receives with the sender's represented object.
class RecordingTarget final : public platform::ActionTarget {
  public:
    // hadSender tells a null sender from a real one whose represented object is empty, since both
    // leave object at its default value.
    struct Received {
        std::string selector;
        platform::RepresentedObject object;
        bool hadSender = false;
    };

    void performAction(std::string_view selector, const platform::MenuItem* sender) override {
        // Stored before onAction runs, so the callback already finds this action as the last entry
        // of received.
        received.push_back(
            {std::string(selector),
             sender != nullptr ? sender->representedObject : platform::RepresentedObject{},
             sender != nullptr});
        // Calling an empty std::function throws, so a test that only needs the record can leave
        // onAction unset.
        if (onAction) {
            onAction();
        }
    }

    std::vector<Received> received;
    std::function<void()> onAction;
};

}  // namespace wakecup::linux_backend::testing
