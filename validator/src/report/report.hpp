// What a validation returns: the report with its failures, counts and
// document facts, the two enumerations it is keyed by, and the operations
// that build a report and judge it (finishing, one-failure reports, the
// exit-code convention). The text form lives in text_form.cpp; the JSON form
// in json.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loading/pdf_document.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

struct JsonValidationReport;

enum class FailureCategory : std::uint8_t {
    Operational = 0,  // the validation was not carried out as asked
    Parser = 1,       // the input was not loadable as a PDF
    Metadata = 2,     // a metadata, XMP, identification or Info rule failed
    Conformance = 3,  // any other conformance rule failed
};

// "Operational", "Parser", "Metadata" or "Conformance": the name the text
// form and the Python reprs show.
std::string_view debug_name(FailureCategory category);

enum class ValidationProfile : std::uint8_t {
    PdfA1b = 0,
    PdfA1a = 1,
    PdfA2b = 2,
    PdfA2a = 3,
    PdfA2u = 4,
    PdfA3b = 5,
    PdfA3a = 6,
    PdfA3u = 7,
    PdfA4 = 8,
    PdfA4e = 9,
    PdfA4f = 10,
    PdfUa1 = 11,
    PdfUa2 = 12,
};

// Every profile, in value order.
inline constexpr std::array<ValidationProfile, 13> kAllValidationProfiles = {
    ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b, ValidationProfile::PdfA2a,
    ValidationProfile::PdfA2u, ValidationProfile::PdfA3b, ValidationProfile::PdfA3a, ValidationProfile::PdfA3u,
    ValidationProfile::PdfA4,  ValidationProfile::PdfA4e, ValidationProfile::PdfA4f, ValidationProfile::PdfUa1,
    ValidationProfile::PdfUa2,
};

// The profile of a numeric value, or nothing outside 0..12.
std::optional<ValidationProfile> validation_profile_from_value(std::uint64_t value);

// "PDF/A-1b", ..., "PDF/UA-2": used in messages and the text form.
std::string_view display_name(ValidationProfile profile);
// "a-1b", ..., "ua-2": the JSON value of "profile".
std::string_view serialised_name(ValidationProfile profile);
// "PdfA1b", ..., "PdfUa2": used in the Python repr of a report.
std::string_view debug_name(ValidationProfile profile);
// PDF/A-1, -2, -3 and PDF/UA-1 are implemented; PDF/A-4, -4e, -4f and
// PDF/UA-2 are not.
bool is_implemented(ValidationProfile profile);

// The number of checks a finished report declares for a profile. It is a
// constant of the profile, not a count of the rules evaluated; nothing for
// the profiles that are not implemented.
std::optional<std::uint64_t> check_total(ValidationProfile profile);
// The total a PDF/A report declares when validation stops at an encrypted
// document.
inline constexpr std::uint64_t kEncryptedStopCheckTotal = 2;

struct ValidationFailure {
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object;
    FailureCategory category = FailureCategory::Conformance;

    friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

// The three counts of a report, as the Python view presents them.
struct ValidationCounts {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;

    friend bool operator==(const ValidationCounts&, const ValidationCounts&) = default;
};

struct ValidationReport {
    std::vector<ValidationFailure> failures;  // sorted by rule_id once finished
    // Set only by the entry points that read a file.
    std::optional<std::filesystem::path> path;
    // Present whenever the document was loaded; absent in one-failure reports.
    std::optional<PdfDocument> document;
    std::uint64_t total = 0;
    std::uint64_t passed = 0;  // total - failed, never below zero
    std::uint64_t failed = 0;  // failures.size()
    bool checks_passed = false;
    // Always false: no operation makes a report preliminary. The flag is part
    // of the report that the Python view shows.
    bool preliminary = false;
    ValidationProfile profile = ValidationProfile::PdfA1b;

    // A report holding one failure (no object) and declaring one check, with
    // no document and no path. The rule identifier is kept as given: it is
    // never rewritten for the PDF/A part.
    static ValidationReport single_failure(ValidationProfile profile, std::string_view rule_id, std::string message,
                                           FailureCategory category);

    ValidationCounts counts() const { return {total, passed, failed}; }

    // True when at least one failure is Operational.
    bool has_operational_failure() const;
    // 1 with an Operational failure; otherwise 0 when the checks passed and
    // 2 when there are failures.
    std::int32_t exit_code() const;

    // The plain-text form, each line ending with a line feed.
    std::string text_form() const;
    // The record the JSON form is written from (defined in json.cpp).
    JsonValidationReport json_report() const;
};

// Writes the text form (defined in text_form.cpp).
std::ostream& operator<<(std::ostream& out, const ValidationReport& report);

}  // namespace vornel
