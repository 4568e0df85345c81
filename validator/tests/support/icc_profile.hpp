// The first 128 bytes of an ICC profile, for fixtures: only the header
// fields the validator reads are set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornel::test {

// A header with the given device class, data colour space and version
// (major, and the minor version's upper nibble).
inline std::string icc_profile_bytes(std::string_view device_class, std::string_view space, std::uint8_t major,
                                     std::uint8_t minor_nibble) {
    std::string data(128, '\0');
    data[8] = static_cast<char>(major);
    data[9] = static_cast<char>(minor_nibble << 4);
    data.replace(12, 4, device_class);
    data.replace(16, 4, space);
    return data;
}

// The profile with `size` written as its declared size (header bytes 0 to
// 3, big-endian).
inline std::string declaring_size(std::string profile, std::uint32_t size) {
    for (std::size_t i = 0; i < 4 && i < profile.size(); ++i)
        profile[i] = static_cast<char>((size >> (8 * (3 - i))) & 0xFF);
    return profile;
}

}  // namespace vornel::test
