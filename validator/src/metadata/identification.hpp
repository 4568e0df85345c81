// The PDF/A and PDF/UA identification properties: the check that they are
// written with their own prefixes, the reading of part numbers as integers,
// and the digit reader that the XMP date grammar shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "metadata/xmp_metadata.hpp"

namespace vornel::metadata {

// Codes of XmpMetadata::pdfaid_prefix_issues: the pdfaid property written
// with a prefix other than "pdfaid". The values are those the rules engine
// reads.
inline constexpr std::uint8_t kPdfaidPartPrefixIssue = 4;
inline constexpr std::uint8_t kPdfaidConformancePrefixIssue = 5;
inline constexpr std::uint8_t kPdfaidAmdPrefixIssue = 6;
inline constexpr std::uint8_t kPdfaidCorrPrefixIssue = 7;
// Codes of XmpMetadata::pdfuaid_prefix_issues (prefix other than "pdfuaid").
inline constexpr std::uint8_t kPdfuaidPartPrefixIssue = 3;
inline constexpr std::uint8_t kPdfuaidAmdPrefixIssue = 4;
inline constexpr std::uint8_t kPdfuaidCorrPrefixIssue = 5;

// Each of these reads the full list of top-level properties
// (property_view::document_properties), which the packet's parse builds once.

// Whether the first top-level property with that namespace URI and local
// name is written with a prefix, and that prefix differs (byte for byte)
// from `required_prefix`. No such property, or one written without a prefix,
// gives false.
bool identification_property_has_wrong_prefix(const std::vector<XmpProperty>& document_properties,
                                              std::string_view text, std::string_view namespace_uri,
                                              std::string_view local_name, std::string_view required_prefix);

// The pdfaid codes of part, conformance, amd and corr (4 to 7).
std::set<std::uint8_t> inspect_identification_prefixes(const std::vector<XmpProperty>& document_properties,
                                                       std::string_view text);
// The pdfuaid codes of part, amd and corr (3 to 5).
std::set<std::uint8_t> inspect_pdfua_identification_prefixes(const std::vector<XmpProperty>& document_properties,
                                                             std::string_view text);

// The value of a decimal digit: a UTF-16 code unit outside the surrogate
// range whose general category is Nd. The value is the distance from the
// lowest code point of the unit's run of consecutive Nd code points, modulo
// 10, which gives 0 to 9 for every block of ten digits (ASCII, Arabic-Indic,
// fullwidth, ...). None for any other unit.
std::optional<std::uint8_t> decimal_digit_value(char16_t unit);

// A text of decimal digits (any Nd digit of the Basic Multilingual Plane)
// after an optional "+" or "-", as a signed 32-bit integer. No white space,
// fraction, exponent or separator; leading zeros are fine. None when the
// text is not of that form or the number does not fit.
std::optional<std::int32_t> xmp_integer_value(std::string_view text);

// The result of gather_xmp_integer.
struct GatheredInteger {
    bool read = false;       // at least one digit was read
    std::int32_t value = 0;  // clamped to 0..maximum

    friend bool operator==(const GatheredInteger&, const GatheredInteger&) = default;
};

// Reads the ASCII digits at `position` and advances `position` past them.
// The number accumulates in 32-bit two's-complement arithmetic, wrapping on
// overflow; a result above `maximum` gives `maximum`, a negative one (only
// after a wrap) gives 0. No digit: {false, 0}, position unchanged.
GatheredInteger gather_xmp_integer(std::string_view bytes, std::size_t& position, std::int32_t maximum);

}  // namespace vornel::metadata
