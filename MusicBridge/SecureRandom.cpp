/*
 * Draws random bytes from OpenSSL in two ways: raw bytes, whose failure is reported to the caller,
 * and UUID texts, which fall back on std::random_device instead.
 */
#include "SecureRandom.hpp"

#include <openssl/rand.h>

#include <array>
#include <climits>
#include <cstdio>
#include <random>

namespace lirva {

tl::expected<std::vector<std::uint8_t>, BridgeError> secureRandomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count, 0);
    // RAND_bytes takes its count as an int, so a larger one would not survive the cast below.
    if (count > static_cast<std::size_t>(INT_MAX)) {
        return tl::make_unexpected(BridgeError::invalidMessage);
    }
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        return tl::make_unexpected(BridgeError::invalidMessage);
    }
    return bytes;
}

std::string randomUUIDText()
{
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // Identifiers need to be unique, not secret: the system device will do.
        std::random_device device;
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(device());
        }
    }
    // Six bits are fixed and the rest stay random: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8
    // becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    // 32 hex digits, 4 hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace lirva
