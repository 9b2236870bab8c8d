// SPDX-License-Identifier: MIT
#include "app/cli/Duration.h"

namespace wakecup::cli {

// Converts between seconds and short texts such as 1h30m, in both directions and without shared
// state. parseDuration() reads number and unit pairs and gives nothing for input it does not
// accept in full; formatDuration() writes the same form back.
std::optional<std::int64_t> parseDuration(std::string_view text) {
    constexpr struct {
        char unit;
        std::int64_t seconds;
    } units[] = {{'h', 3600}, {'m', 60}, {'s', 1}};
    std::size_t nextUnit = 0;  // units must come in order, each once
    std::int64_t total = 0;
    std::size_t i = 0;
    if (text.empty()) {
        return std::nullopt;
    }
    while (i < text.size()) {
        std::int64_t number = 0;
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            number = number * 10 + (text[i] - '0');
            if (number > kMaxDurationSeconds) {
                return std::nullopt;  // also keeps the sum below from overflowing
            }
            ++i;
        }
        if (i == start || i == text.size()) {
            return std::nullopt;  // a unit without a number, or a number without a unit
        }
        // The search starts after the last unit used, which enforces the order: in 30m1h only s is
        // left after m, so h is not found.
        std::size_t u = nextUnit;
        while (u < std::size(units) && units[u].unit != text[i]) {
            ++u;
        }
        if (u == std::size(units)) {
            return std::nullopt;
        }
        // For 1h30m: 3600, then 3600 + 30 * 60 = 5400.
        total += number * units[u].seconds;
        if (total > kMaxDurationSeconds) {
            return std::nullopt;
        }
        nextUnit = u + 1;
        ++i;
    }
    // Refuses 0s and 0h0m.
    if (total <= 0) {
        return std::nullopt;
    }
    return total;
}

// Parts that are zero are left out: 7200 gives 2h, 3605 gives 1h5s.
std::string formatDuration(std::int64_t seconds) {
    if (seconds <= 0) {
        return "0s";
    }
    std::string text;
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds % 3600 / 60;
    const std::int64_t rest = seconds % 60;
    if (hours > 0) {
        text += std::to_string(hours) + "h";
    }
    if (minutes > 0) {
        text += std::to_string(minutes) + "m";
    }
    if (rest > 0) {
        text += std::to_string(rest) + "s";
    }
    return text;
}

}  // namespace wakecup::cli
