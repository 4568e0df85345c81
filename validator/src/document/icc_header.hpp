// The header facts of an ICC profile that the PDF/A rules judge: device
// class, data colour space and version, and the size the profile declares.
// Output intents and ICCBased colour spaces read profiles the same way; no
// colour management is done, only the first 20 bytes are looked at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornel {

struct IccHeader {
    std::string device_class;  // bytes 12-15, one character per byte
    std::string colour_space;  // bytes 16-19, one character per byte
    std::uint8_t major_version = 0;
    std::uint8_t minor_version = 0;

    // Nothing for fewer than 20 bytes.
    static std::optional<IccHeader> parse(std::string_view data);

    // Input, display, output or colour-space profiles of RGB, CMYK, gray or
    // Lab data, of a major version below 3 (PDF/A-1) or below 5 (PDF/A-2/3).
    bool conforms_to_pdfa_1_input_profile() const;
    bool conforms_to_pdfa_2_input_profile() const;

    friend bool operator==(const IccHeader&, const IccHeader&) = default;
};

// The size of the whole profile that header bytes 0 to 3 declare (a
// big-endian count of bytes); none for fewer than 4 bytes. A profile whose
// data are shorter than this is cut short: its tags may lie past the end.
// Data longer than declared are accepted (the declared profile is whole).
std::optional<std::uint32_t> icc_declared_size(std::string_view data);

// The text with one character per byte, each byte value taken as the Unicode
// code point of the same number (so bytes above 0x7F become two UTF-8 bytes).
std::string signature(std::string_view bytes);

}  // namespace vornel
