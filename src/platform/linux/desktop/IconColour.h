// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace wakecup::linux_backend {

// The colour a person chose for the cup: automatic follows the panel; light is a light cup (for
// dark panels), dark a dark one (for light panels).
enum class IconColour { automatic, light, dark };

// "automatic", "light" or "dark", as the settings file and the command line spell them.
const char* iconColourName(IconColour colour);
std::optional<IconColour> iconColourFromName(std::string_view name);

// The choice in force, shared by the tray and its icons; whoever shows the cup listens.
class IconColourChoice {
  public:
    IconColour value() const { return value_; }
    void set(IconColour colour);

    // Calls `changed` after every change until unsubscribe() with the returned number.
    int subscribe(std::function<void()> changed);
    void unsubscribe(int subscription);

  private:
    IconColour value_ = IconColour::automatic;
    std::map<int, std::function<void()>> listeners_;
    int next_ = 1;
};

}  // namespace wakecup::linux_backend
