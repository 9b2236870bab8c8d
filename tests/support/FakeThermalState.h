// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ThermalState.h"

namespace wakecup::testing {

// A thermal state set by the test; counts reads.
class FakeThermalState final : public platform::ThermalStateSource {
  public:
    platform::ThermalState thermalState() const override {
        ++reads;
        return state;
    }
    void setWatching(bool value) override { watching = value; }
    platform::ThermalState state = platform::ThermalState::nominal;
    mutable int reads = 0;
    bool watching = false;
};

}  // namespace wakecup::testing
