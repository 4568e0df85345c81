// Builds JPEG 2000 data for tests: JP2 boxes (image header, colour
// specification, any box around a payload) and bare codestreams with a SIZ
// segment, the parts of a file that the header reader looks at.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornel::test::jp2 {

// A box: its 32-bit length computed from the payload, its type, the payload.
std::string box(std::string_view type, std::string_view payload);

// An image header box of 10 by 10 pixels: NC `components` (box offset 16)
// and BPC `bpc` (box offset 18; 255 when the depths vary).
std::string ihdr(std::uint32_t components, std::uint8_t bpc);

// A colour specification box: METH, PREC 0, APPROX and, for METH 1, EnumCS
// `enumerated`; for the other methods four bytes stand in for the profile.
std::string colr(std::uint8_t method, std::uint8_t approx, std::uint32_t enumerated = 16);

// A codestream: SOC, then a SIZ segment whose length is Lsiz as given (or
// computed) with one (Ssiz, XRsiz, YRsiz) triple per Ssiz byte, then SOT.
std::string codestream(std::uint32_t csiz, const std::vector<std::uint8_t>& ssiz, int lsiz = -1);


}  // namespace vornel::test::jp2
