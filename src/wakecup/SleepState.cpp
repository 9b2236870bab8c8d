// SPDX-License-Identifier: MIT
#include "wakecup/SleepState.h"

#include <algorithm>

namespace wakecup {

// Checks raw numbers before they become modes, and finds the next mode by walking cycleOrder from
// the current one, passing over modes whose availability flag is off.
std::optional<SleepState::Mode> SleepState::modeFromRawValue(std::int64_t rawValue) {
    switch (rawValue) {
        case 0:
            return Mode::off;
        case 1:
            return Mode::keepAwake;
        case 2:
            return Mode::keepAwakeClosedLid;
        default:
            return std::nullopt;
    }
}

bool SleepState::isAvailable(Mode candidate) const {
    switch (candidate) {
        case Mode::off:
            return true;
        case Mode::keepAwake:
            return keepAwakeAvailable;
        case Mode::keepAwakeClosedLid:
            return keepAwakeClosedLidAvailable;
    }
    // Reached only by a value outside the enumerators; it counts as unavailable.
    return false;
}

SleepState::Mode SleepState::nextMode() const {
    const auto position = static_cast<std::size_t>(
        std::find(cycleOrder.begin(), cycleOrder.end(), mode) - cycleOrder.begin());
    // The third candidate is the current mode itself; `off` always qualifies before that ends.
    for (std::size_t step = 1; step <= cycleOrder.size(); ++step) {
        // The modulo wraps the walk: from keepAwakeClosedLid (position 2), step 1 gives index 0,
        // off. From off with keepAwake unavailable, step 2 gives keepAwakeClosedLid.
        const Mode candidate = cycleOrder[(position + step) % cycleOrder.size()];
        if (isAvailable(candidate)) {
            return candidate;
        }
    }
    return Mode::off;
}

}  // namespace wakecup
