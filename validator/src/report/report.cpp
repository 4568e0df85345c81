/*
 * Gives each profile and failure category its names, maps numbers to profiles, says which profiles
 * are implemented and how many checks each declares, and builds and judges reports. Profile names
 * come from one table whose row order must match the enumeration's values, so a new profile needs
 * its row at the same position. A report's exit code looks at Operational failures before the pass
 * flag.
 */
#include "report/report.hpp"

#include <algorithm>
#include <ostream>
#include <utility>

namespace vornel {

namespace {

// The three spellings of one profile: for messages and the text form, for the JSON "profile"
// value, and for the Python repr.
struct ProfileNames {
    std::string_view display;
    std::string_view serialised;
    std::string_view debug;
};

// Indexed by the profile's value.
constexpr std::array<ProfileNames, 13> kProfileNames = {{
    {"PDF/A-1b", "a-1b", "PdfA1b"},
    {"PDF/A-1a", "a-1a", "PdfA1a"},
    {"PDF/A-2b", "a-2b", "PdfA2b"},
    {"PDF/A-2a", "a-2a", "PdfA2a"},
    {"PDF/A-2u", "a-2u", "PdfA2u"},
    {"PDF/A-3b", "a-3b", "PdfA3b"},
    {"PDF/A-3a", "a-3a", "PdfA3a"},
    {"PDF/A-3u", "a-3u", "PdfA3u"},
    {"PDF/A-4", "a-4", "PdfA4"},
    {"PDF/A-4e", "a-4e", "PdfA4e"},
    {"PDF/A-4f", "a-4f", "PdfA4f"},
    {"PDF/UA-1", "ua-1", "PdfUa1"},
    {"PDF/UA-2", "ua-2", "PdfUa2"},
}};

// Uses the enumerator's value as the row index, so the caller must pass one of the thirteen
// enumerators; for example, PdfUa1 (11) reads row 11, "PDF/UA-1".
const ProfileNames& names_of(ValidationProfile profile) {
    return kProfileNames[static_cast<std::size_t>(profile)];
}

}  // namespace

std::string_view debug_name(FailureCategory category) {
    switch (category) {
        case FailureCategory::Operational: return "Operational";
        case FailureCategory::Parser: return "Parser";
        case FailureCategory::Metadata: return "Metadata";
        case FailureCategory::Conformance: return "Conformance";
    }
    // Reached only for a value that is none of the four enumerators.
    return "Conformance";
}

// Looks the value up in the ordered list: 11 gives PdfUa1, while 13 or more gives nothing.
std::optional<ValidationProfile> validation_profile_from_value(std::uint64_t value) {
    if (value >= kAllValidationProfiles.size()) return std::nullopt;
    return kAllValidationProfiles[value];
}

std::string_view display_name(ValidationProfile profile) { return names_of(profile).display; }
std::string_view serialised_name(ValidationProfile profile) { return names_of(profile).serialised; }
std::string_view debug_name(ValidationProfile profile) { return names_of(profile).debug; }

bool is_implemented(ValidationProfile profile) {
    const auto value = static_cast<std::uint8_t>(profile);
    // Values 0 to 7 are the PDF/A-1, -2 and -3 profiles; PdfUa1 is 11, which lies past the PDF/A-4
    // profiles.
    return value < 8 || profile == ValidationProfile::PdfUa1;
}

std::optional<std::uint64_t> check_total(ValidationProfile profile) {
    switch (profile) {
        case ValidationProfile::PdfA1b: return 135;
        case ValidationProfile::PdfA1a: return 141;
        case ValidationProfile::PdfA2b: return 145;
        case ValidationProfile::PdfA2a: return 155;
        case ValidationProfile::PdfA2u: return 147;
        case ValidationProfile::PdfA3b: return 147;
        case ValidationProfile::PdfA3a: return 157;
        case ValidationProfile::PdfA3u: return 149;
        case ValidationProfile::PdfUa1: return 48;
        // PDF/A-4, -4e, -4f and PDF/UA-2, the profiles is_implemented rejects, declare no total.
        default: return std::nullopt;
    }
}

ValidationReport ValidationReport::single_failure(ValidationProfile profile, std::string_view rule_id,
                                                  std::string message, FailureCategory category) {
    ValidationReport report;
    report.failures.push_back(ValidationFailure{std::string(rule_id), std::move(message), std::nullopt, category});
    // The counts match the one failure: 1 total, 0 passed, 1 failed.
    report.total = 1;
    report.passed = 0;
    report.failed = 1;
    report.checks_passed = false;
    report.preliminary = false;
    report.profile = profile;
    return report;
}

bool ValidationReport::has_operational_failure() const {
    return std::any_of(failures.begin(), failures.end(), [](const ValidationFailure& failure) {
        return failure.category == FailureCategory::Operational;
    });
}

std::int32_t ValidationReport::exit_code() const {
    // An Operational failure wins even when checks_passed is true, so such a report exits with 1.
    if (has_operational_failure()) return 1;
    return checks_passed ? 0 : 2;
}

}  // namespace vornel
