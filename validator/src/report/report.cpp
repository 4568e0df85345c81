#include "report/report.hpp"

#include <algorithm>
#include <ostream>
#include <utility>

namespace vornel {

namespace {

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

const ProfileNames& names_of(ValidationProfile profile) {
    return kProfileNames[static_cast<std::size_t>(profile)];
}

// The word that replaces "PDFA1B"/"PDFA1A" at the start of a rule identifier
// in a PDF/A-2 or PDF/A-3 report; nothing for the profiles whose identifiers
// stay as the engine wrote them.
std::optional<std::string_view> rewritten_rule_word(ValidationProfile profile) {
    switch (profile) {
        case ValidationProfile::PdfA2b: return "PDFA2B";
        case ValidationProfile::PdfA2a: return "PDFA2A";
        case ValidationProfile::PdfA2u: return "PDFA2U";
        case ValidationProfile::PdfA3b: return "PDFA3B";
        case ValidationProfile::PdfA3a: return "PDFA3A";
        case ValidationProfile::PdfA3u: return "PDFA3U";
        default: return std::nullopt;
    }
}

}  // namespace

std::string_view debug_name(FailureCategory category) {
    switch (category) {
        case FailureCategory::Operational: return "Operational";
        case FailureCategory::Parser: return "Parser";
        case FailureCategory::Metadata: return "Metadata";
        case FailureCategory::Conformance: return "Conformance";
    }
    return "Conformance";
}

std::optional<ValidationProfile> validation_profile_from_value(std::uint64_t value) {
    if (value >= kAllValidationProfiles.size()) return std::nullopt;
    return kAllValidationProfiles[value];
}

std::string_view display_name(ValidationProfile profile) { return names_of(profile).display; }
std::string_view serialised_name(ValidationProfile profile) { return names_of(profile).serialised; }
std::string_view debug_name(ValidationProfile profile) { return names_of(profile).debug; }

bool is_implemented(ValidationProfile profile) {
    const auto value = static_cast<std::uint8_t>(profile);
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
        default: return std::nullopt;
    }
}

ValidationReport ValidationReport::single_failure(ValidationProfile profile, std::string_view rule_id,
                                                  std::string message, FailureCategory category) {
    ValidationReport report;
    report.failures.push_back(ValidationFailure{std::string(rule_id), std::move(message), std::nullopt, category});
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
    if (has_operational_failure()) return 1;
    return checks_passed ? 0 : 2;
}

namespace validation {

ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               std::vector<ValidationFailure> failures, std::uint64_t total) {
    if (const auto word = rewritten_rule_word(profile); word && !failures.empty()) {
        constexpr std::string_view kPart1Base = "PDFA1B-";
        constexpr std::string_view kPart1LevelA = "PDFA1A-";
        for (ValidationFailure& failure : failures) {
            const std::string_view id = failure.rule_id;
            if (!id.starts_with(kPart1Base) && !id.starts_with(kPart1LevelA)) continue;
            std::string rewritten;
            rewritten.reserve(id.size());
            rewritten.append(*word);
            rewritten.append(id.substr(word->size()));  // keeps the hyphen and the rest
            failure.rule_id = std::move(rewritten);
        }
    }

    // Identifiers compare as byte strings: std::string_view's comparison goes
    // through char_traits<char>, which orders bytes as unsigned values, so
    // upper-case letters sort before lower-case ones and a proper prefix
    // first. Equal identifiers keep the engine's order of emission.
    std::stable_sort(failures.begin(), failures.end(), [](const ValidationFailure& a, const ValidationFailure& b) {
        return std::string_view(a.rule_id) < std::string_view(b.rule_id);
    });

    ValidationReport report;
    report.failed = failures.size();
    report.total = total;
    report.passed = total >= report.failed ? total - report.failed : 0;
    report.checks_passed = failures.empty();
    report.preliminary = false;
    report.profile = profile;
    report.document = std::move(document);
    report.failures = std::move(failures);
    return report;
}

}  // namespace validation

}  // namespace vornel
