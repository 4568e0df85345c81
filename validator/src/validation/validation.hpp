// The four ways to validate a PDF (from a path or from bytes, with the
// profile named by the caller or taken from the document), the error of the
// two that take the profile from the document, and the rules engine that
// turns a loaded document into a report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "loading/pdf_document.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"
#include "report/report.hpp"

namespace vornel {

struct InspectionSummary;  // loading/inspection_summary.hpp

// An operating-system error of a file operation: the error number and the
// system's description of it.
struct IoError {
    int code = 0;
    std::string description;  // valid UTF-8

    // The error of an errno value.
    static IoError from_errno(int code);

    // The description followed by " (os error N)".
    std::string display() const;

    friend bool operator==(const IoError&, const IoError&) = default;
};

// The error of the entry points that take the profile from the document.
class ValidationError {
public:
    enum class Kind {
        Io,                         // the input could not be read
        Pdf,                        // loading ended with a PdfError
        MissingProfile,             // the document declares no profile
        InvalidProfileDeclaration,  // the declaration could not be read
        NotImplemented,             // the declared profile is not implemented
    };

    static ValidationError io(IoError error);
    static ValidationError pdf(PdfError error);
    static ValidationError missing_profile();
    static ValidationError invalid_profile_declaration(std::string message);
    static ValidationError not_implemented(ValidationProfile profile);

    Kind kind() const { return kind_; }
    // The payload of the kind; null (or empty, or PDF/A-1b) for other kinds.
    const IoError* io_error() const { return std::get_if<IoError>(&payload_); }
    const PdfError* pdf_error() const { return std::get_if<PdfError>(&payload_); }
    // The message of InvalidProfileDeclaration.
    std::string_view declaration_message() const;
    // The profile of NotImplemented.
    ValidationProfile profile() const;

    // The display text: "could not read input: {}", the PdfError's own text,
    // the fixed missing-profile text, "document has an invalid validation
    // profile declaration: {}" or "validation profile {} is not implemented
    // yet". Always valid UTF-8.
    std::string display() const;

private:
    explicit ValidationError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::variant<std::monostate, IoError, PdfError, std::string, ValidationProfile> payload_;
};

namespace validation {

// A path is taken as std::filesystem::path: on POSIX it holds the path's
// bytes unchanged, so any path a caller has (valid UTF-8 or not) arrives
// losslessly. The report's `path` is set to it as given.

// Validates the file against the profile its XMP identification declares.
// The report's path is the given path.
Expected<ValidationReport, ValidationError> validate_file(const std::filesystem::path& path,
                                                          const SafetyLimits& limits);

// Validates the bytes against the profile their XMP identification declares.
// The report has no path.
Expected<ValidationReport, ValidationError> validate_bytes(std::span<const std::uint8_t> bytes,
                                                           const SafetyLimits& limits);

// Validates the file against the given profile. Never fails: every problem
// outside conformance becomes a one-failure report. The report's path is the
// given path in every case.
ValidationReport validate_file_with_profile(const std::filesystem::path& path, ValidationProfile profile,
                                            const SafetyLimits& limits);

// Validates the bytes against the given profile. Never fails; the report has
// no path. Re-entrant: embedded files are validated through it from inside
// another validation.
ValidationReport validate_bytes_with_profile(std::span<const std::uint8_t> bytes, ValidationProfile profile,
                                             const SafetyLimits& limits);

// The rules engine's failures for a loaded document and its inspection under
// an implemented profile, in the order the rules emit them, before the report
// is finished (identifiers not yet rewritten for the PDF/A part, not sorted).
// The document passes the profile exactly when the list is empty. Reads its
// inputs only, so one load can be judged under several profiles.
std::vector<ValidationFailure> evaluate_profile(const PdfDocument& document, const InspectionSummary& inspection,
                                               ValidationProfile profile);

// The rules engine: the report of a loaded document and its inspection for
// an implemented profile, made of the failures of `evaluate_profile`. Never
// fails.
ValidationReport validate_document(PdfDocument document, InspectionSummary inspection, ValidationProfile profile);

}  // namespace validation

}  // namespace vornel
