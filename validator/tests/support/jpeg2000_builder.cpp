/*
 * Writes JPEG 2000 fixture bytes: a JP2 box is its big-endian length, four-byte type and payload,
 * and a codestream is SOC, a SIZ segment with mostly constant fields, and SOT.
 */
#include "support/jpeg2000_builder.hpp"

#include "support/font_builder.hpp"

namespace vornel::test::jp2 {

std::string box(std::string_view type, std::string_view payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + std::string(type) + std::string(payload);
}

// The payload is height 10, width 10, NC, BPC and three zero bytes, 14 bytes in all, so the box is
// 22 bytes.
std::string ihdr(std::uint32_t components, std::uint8_t bpc) {
    return box("ihdr", be32(10) + be32(10) + be16(components) + std::string(1, static_cast<char>(bpc)) +
                           std::string(3, '\0'));
}

std::string colr(std::uint8_t method, std::uint8_t approx, std::uint32_t enumerated) {
    const std::string payload{static_cast<char>(method), '\0', static_cast<char>(approx)};
    return box("colr", payload + (method == 1 ? be32(enumerated) : std::string("\x01\x02\x03\x04", 4)));
}

std::string codestream(std::uint32_t csiz, const std::vector<std::uint8_t>& ssiz, int lsiz) {
    std::string components;
    for (std::uint8_t s : ssiz) components += std::string{static_cast<char>(s), '\x01', '\x01'};
    // The computed Lsiz counts Lsiz, Rsiz, the 32 bytes of size fields, Csiz and three bytes per
    // component, so two components give 38 + 6 = 44; Csiz is written apart from `ssiz`, so the two
    // may disagree.
    const std::uint32_t length =
        lsiz >= 0 ? static_cast<std::uint32_t>(lsiz) : 38 + static_cast<std::uint32_t>(components.size());
    return std::string("\xFF\x4F\xFF\x51", 4) + be16(length) + be16(0) + std::string(32, '\x01') + be16(csiz) +
           components + std::string("\xFF\x90", 2);
}

}  // namespace vornel::test::jp2
