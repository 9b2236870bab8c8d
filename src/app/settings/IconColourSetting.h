// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "platform/Defaults.h"
#include "platform/linux/desktop/IconColour.h"

namespace wakecup::linux_backend {

// The person's choice of the cup's colour: kept in the settings file under kKey and applied to the
// tray, where it wins over everything the panel or the desktop says.
class IconColourSetting {
  public:
    static constexpr const char* kKey = "IconColour";

    IconColourSetting(std::shared_ptr<platform::Defaults> defaults,
                      std::shared_ptr<IconColourChoice> choice);

    IconColour value() const;
    // Saves the choice and applies it.
    void set(IconColour colour);
    // Calls `changed` after every change, whoever made it, until unsubscribe().
    int subscribe(std::function<void()> changed);
    void unsubscribe(int subscription);

    // What `defaults` hold; automatic when nothing is stored or the value is not a known one
    // (which is left in the file as it is).
    static IconColour read(const platform::Defaults& defaults);

  private:
    std::shared_ptr<platform::Defaults> defaults_;
    std::shared_ptr<IconColourChoice> choice_;
};

}  // namespace wakecup::linux_backend
