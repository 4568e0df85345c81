/*
 * Checks the namespace prefixes of the pdfaid and pdfuaid identification properties and parses XMP
 * integer text. Each prefix check finds the first document property with a given namespace and
 * local name and reports an issue code when it is written with a prefix other than the required
 * one. The two inspect functions run a fixed table of such checks, one table per namespace.
 * xmp_integer_value accepts an optional sign followed by Unicode decimal digits from the Basic
 * Multilingual Plane, within the signed 32-bit range. gather_xmp_integer reads ASCII digits from a
 * position and clamps the result.
 */
#include "metadata/identification.hpp"

#include <array>
#include <utf8proc.h>

#include "metadata/namespaces.hpp"
#include "metadata/properties.hpp"
#include "metadata/property_view.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::metadata {

namespace {

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool is_nd(char32_t c) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND;
}

// One prefix rule: the local name to look up, and the issue code to add when that property's
// prefix differs from the required one.
struct PrefixCheck {
    std::string_view local_name;
    std::uint8_t code;
};

constexpr std::array kPdfaidChecks = {
    PrefixCheck{"part", kPdfaidPartPrefixIssue},
    PrefixCheck{"conformance", kPdfaidConformancePrefixIssue},
    PrefixCheck{"amd", kPdfaidAmdPrefixIssue},
    PrefixCheck{"corr", kPdfaidCorrPrefixIssue},
};

constexpr std::array kPdfuaidChecks = {
    PrefixCheck{"part", kPdfuaidPartPrefixIssue},
    PrefixCheck{"amd", kPdfuaidAmdPrefixIssue},
    PrefixCheck{"corr", kPdfuaidCorrPrefixIssue},
};

// Runs every check in table order and collects the codes in a set, so two checks that share a code
// would add it only once.
template <std::size_t N>
std::set<std::uint8_t> prefix_issues(const std::vector<XmpProperty>& document_properties, std::string_view text,
                                     std::string_view namespace_uri, std::string_view required_prefix,
                                     const std::array<PrefixCheck, N>& checks) {
    std::set<std::uint8_t> issues;
    for (const PrefixCheck& check : checks) {
        if (identification_property_has_wrong_prefix(document_properties, text, namespace_uri, check.local_name,
                                                     required_prefix)) {
            issues.insert(check.code);
        }
    }
    return issues;
}

}  // namespace

bool identification_property_has_wrong_prefix(const std::vector<XmpProperty>& document_properties,
                                              std::string_view text, std::string_view namespace_uri,
                                              std::string_view local_name, std::string_view required_prefix) {
    // Only the first matching property is judged, and a packet without one gives no issue.
    const std::optional<XmpProperty> property = first_document_property(document_properties, namespace_uri, local_name);
    if (!property) return false;
    const std::optional<std::string_view> prefix = property_view::prefix(*property, text);
    // A prefix that cannot be read also gives no issue.
    return prefix && *prefix != required_prefix;
}

std::set<std::uint8_t> inspect_identification_prefixes(const std::vector<XmpProperty>& document_properties,
                                                       std::string_view text) {
    return prefix_issues(document_properties, text, ns::pdfaid, "pdfaid", kPdfaidChecks);
}

std::set<std::uint8_t> inspect_pdfua_identification_prefixes(const std::vector<XmpProperty>& document_properties,
                                                             std::string_view text) {
    return prefix_issues(document_properties, text, ns::pdfuaid, "pdfuaid", kPdfuaidChecks);
}

// Example: '7' (U+0037) walks down to '0' (U+0030), because U+002F is not a decimal digit, giving
// 7 - 0 = 7.
std::optional<std::uint8_t> decimal_digit_value(char16_t unit) {
    const char32_t c = unit;
    if (is_surrogate(c) || !is_nd(c)) return std::nullopt;
    // Unicode lays out its decimal digits in runs of ten, zero first; the
    // walk finds the start of the run. Runs are short, so this is cheap.
    char32_t lowest = c;
    while (lowest > 1 && !is_surrogate(lowest - 1) && is_nd(lowest - 1)) --lowest;
    // Where runs of ten sit back to back, the walk ends at the zero of the first run; the modulo
    // still gives the digit's place within its own run.
    return static_cast<std::uint8_t>((c - lowest) % 10);
}

std::optional<std::int32_t> xmp_integer_value(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t at = 0;

    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        at = 1;
    }
    if (at == text.size()) return std::nullopt;  // a sign alone

    // The negative bound is one larger, so "-2147483648" parses but "2147483648" does not.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    while (at < text.size()) {
        const std::optional<char32_t> c = utf8::decode_next(text, at);
        if (!c) return std::nullopt;
        // A character outside the Basic Multilingual Plane is two surrogate
        // code units, neither of them a digit.
        if (*c > 0xFFFF) return std::nullopt;
        const std::optional<std::uint8_t> digit = decimal_digit_value(static_cast<char16_t>(*c));
        if (!digit) return std::nullopt;
        magnitude = magnitude * 10 + *digit;
        // Checking after every digit keeps the 64-bit magnitude from overflowing however long the
        // text is.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// Returns the empty result, with `position` unchanged, when there is no ASCII digit at `position`.
// Otherwise `position` is left just past the digits.
GatheredInteger gather_xmp_integer(std::string_view bytes, std::size_t& position, std::int32_t maximum) {
    if (position >= bytes.size()) return {};
    // Unsigned arithmetic wraps without undefined behaviour; the result is
    // then read as two's complement.
    std::uint32_t number = 0;
    const std::size_t start = position;
    while (position < bytes.size() && bytes[position] >= '0' && bytes[position] <= '9') {
        number = number * 10u + static_cast<std::uint32_t>(bytes[position] - '0');
        ++position;
    }
    if (position == start) return {};
    const auto value = static_cast<std::int32_t>(number);
    // Example with maximum 59: "75" gives {true, 59}.
    if (value > maximum) return {true, maximum};
    // A run that wraps past 2^31 reads as negative and becomes 0; for example, "3000000000" wraps
    // to -1294967296 and gives {true, 0}.
    if (value < 0) return {true, 0};
    return {true, value};
}

}  // namespace vornel::metadata
