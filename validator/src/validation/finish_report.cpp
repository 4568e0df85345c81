#include "validation/finish_report.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornel {

namespace {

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
