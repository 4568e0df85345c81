/*
 * Reads the fixed header fields of an ICC profile: the size declared in the first four bytes, and
 * the version, device class and colour space. It also tests whether a parsed header describes an
 * input profile usable under PDF/A-1 or PDF/A-2.
 */
#include "document/icc_header.hpp"

#include <array>

#include "document/text_strings.hpp"

namespace vornel {

std::string signature(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Each byte is passed to append_utf8 in turn, so that a signature with bytes above 0x7F still
    // yields valid text.
    for (unsigned char byte : bytes) append_utf8(text, byte);
    return text;
}

std::optional<std::uint32_t> icc_declared_size(std::string_view data) {
    if (data.size() < 4) return std::nullopt;
    std::uint32_t size = 0;
    // This is big-endian: bytes 00 00 0C 48 give 3144.
    for (std::size_t i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(data[i]);
    return size;
}

std::optional<IccHeader> IccHeader::parse(std::string_view data) {
    // Twenty bytes are needed to reach the colour-space signature at offsets 16 to 19.
    if (data.size() < 20) return std::nullopt;
    IccHeader header;
    header.major_version = static_cast<std::uint8_t>(data[8]);
    // The minor version is the high nibble of byte 9; for example, 0x40 gives 4.
    header.minor_version = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[9]) >> 4);
    header.device_class = signature(data.substr(12, 4));
    header.colour_space = signature(data.substr(16, 4));
    return header;
}

namespace {

bool input_profile_class_and_space(const IccHeader& header) {
    static constexpr std::array<std::string_view, 4> classes = {"prtr", "mntr", "scnr", "spac"};
    // The signatures are four bytes each, so the trailing spaces in "RGB " and "Lab " must match.
    static constexpr std::array<std::string_view, 4> spaces = {"RGB ", "CMYK", "GRAY", "Lab "};
    bool class_ok = false;
    for (auto c : classes) class_ok = class_ok || header.device_class == c;
    bool space_ok = false;
    for (auto s : spaces) space_ok = space_ok || header.colour_space == s;
    return class_ok && space_ok;
}

}  // namespace

bool IccHeader::conforms_to_pdfa_1_input_profile() const {
    // Major versions 0 to 2 pass here, whereas the PDF/A-2 test below also accepts 3 and 4.
    return input_profile_class_and_space(*this) && major_version < 3;
}

bool IccHeader::conforms_to_pdfa_2_input_profile() const {
    return input_profile_class_and_space(*this) && major_version < 5;
}

}  // namespace vornel
