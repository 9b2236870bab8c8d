// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/DisplayList.h"

namespace wakecup::linux_backend {

// The displays as the kernel's DRM connectors show them under <root>/sys/class/drm: a connector
// is online when its status is not "disconnected" and it is enabled. eDP, LVDS, DSI and DPI
// connectors are the computer's own panel. Writeback connectors are not displays.
class SysfsDisplayList final : public platform::DisplayList {
  public:
    explicit SysfsDisplayList(const std::string& root = "/");

    // Sorted by connector name; absent when the DRM directory cannot be read. Main thread.
    std::optional<std::vector<platform::OnlineDisplay>> onlineDisplays() override;

    // The connector type of a sysfs entry name such as "card0-HDMI-A-1" ("HDMI-A"); empty when
    // the name is not a connector's.
    static std::string connectorType(const std::string& entryName);
    static bool isBuiltinType(const std::string& type);

  private:
    std::string drmDirectory_;
};

}  // namespace wakecup::linux_backend
