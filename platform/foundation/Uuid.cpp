/*
 * Builds a version 4 UUID from 16 bytes of a per-thread 64-bit Mersenne Twister seeded once from
 * random_device.
 */
#include "platform/foundation/Uuid.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace platform {

std::string makeUuidString()
{
    thread_local std::mt19937_64 engine { std::random_device {}() };
    std::array<std::uint8_t, 16> bytes {};
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(engine());
    // Sets the version nibble to 4 and the top two bits of byte 8 to the variant, binary 10.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

} // namespace platform
