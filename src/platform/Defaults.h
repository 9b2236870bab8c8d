// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace wakecup::platform {

// A stored setting: Boolean, integer, floating point or text.
using DefaultsValue = std::variant<bool, std::int64_t, double, std::string>;

// The user's settings store.
class Defaults {
  public:
    virtual ~Defaults() = default;
    virtual std::optional<DefaultsValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, DefaultsValue value) = 0;

    // The stored Boolean, or absent when the key is missing or holds another type.
    std::optional<bool> boolValue(std::string_view key) const {
        auto value = object(key);
        if (value && std::holds_alternative<bool>(*value)) {
            return std::get<bool>(*value);
        }
        return std::nullopt;
    }
};

}  // namespace wakecup::platform
