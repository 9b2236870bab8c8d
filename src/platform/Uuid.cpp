// SPDX-License-Identifier: MIT
#include "platform/Uuid.h"

#include <array>
#include <cstdint>
#include <random>

namespace wakecup::platform {

// Draws sixteen random bytes as two 64-bit words, overwrites the version and variant bits, then
// writes the bytes as hexadecimal with dashes before bytes 4, 6, 8 and 10. Each thread seeds its
// own generator on its first call, so concurrent callers share no state and need no lock.
std::string makeRandomUuid() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        auto word = generator();
        for (std::size_t j = 0; j < 8; ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace wakecup::platform
