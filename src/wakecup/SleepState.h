// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace wakecup {

// A plain value whose const queries derive their answers from its fields alone, so a copy with
// another mode can show what would follow from it.
struct SleepState {
    enum class Mode : std::int64_t { off = 0, keepAwake = 1, keepAwakeClosedLid = 2 };

    // Accepts 0, 1 and 2 and nothing else.
    static std::optional<Mode> modeFromRawValue(std::int64_t rawValue);
    static constexpr std::int64_t rawValue(Mode mode) { return static_cast<std::int64_t>(mode); }

    Mode mode = Mode::off;
    bool lidSleepInstalled = false;
    bool lidSleepEnabled = false;
    // Clearing an availability flag leaves `mode` as it is; the owner must switch away from a mode
    // that became unavailable.
    bool keepAwakeAvailable = true;
    bool keepAwakeClosedLidAvailable = true;

    bool isKeepingAwake() const { return mode != Mode::off; }
    bool lidSleepActive() const {
        return mode == Mode::keepAwakeClosedLid && lidSleepInstalled && lidSleepEnabled;
    }
    bool isAvailable(Mode candidate) const;
    Mode nextMode() const;
    // Changes the mode only; releasing the assertion and lid-sleep rule is left to the caller.
    void thermalShutdown() { mode = Mode::off; }

    bool operator==(const SleepState&) const = default;

  private:
    static constexpr std::array<Mode, 3> cycleOrder{Mode::off, Mode::keepAwake,
                                                    Mode::keepAwakeClosedLid};
};

}  // namespace wakecup
