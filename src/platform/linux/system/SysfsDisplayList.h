// SPDX-License-Identifier: MIT
#pragma once

#include <map>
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

    // Fails when the DRM directory cannot be read. Main thread.
    platform::DisplayError onlineDisplayList(std::span<platform::DisplayID> displays,
                                             std::uint32_t& count) override;
    // True for a built-in connector listed by this object; false for an unknown identifier.
    bool isBuiltin(platform::DisplayID display) override;

    // The connector type of a sysfs entry name such as "card0-HDMI-A-1" ("HDMI-A"); empty when
    // the name is not a connector's.
    static std::string connectorType(const std::string& entryName);
    static bool isBuiltinType(const std::string& type);

  private:
    // The identifier of a connector; stable for the object's lifetime.
    platform::DisplayID identifierOf(const std::string& entryName);

    std::string drmDirectory_;
    std::map<std::string, platform::DisplayID> identifiers_;
    std::map<platform::DisplayID, std::string> names_;
};

}  // namespace wakecup::linux_backend
