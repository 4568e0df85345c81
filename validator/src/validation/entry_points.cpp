// The four entry points and the error of the two that take the profile from
// the document.
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "metadata/identification.hpp"
#include "loading/inspection_summary.hpp"
#include "document/text_strings.hpp"
#include "report/rendering.hpp"
#include "validation/entry_points.hpp"
#include "validation/finding_demand_table.hpp"
#include "validation/input_file.hpp"
#include "validation/validation.hpp"

namespace vornel {

namespace {

// The text as valid UTF-8 (texts that leave the core always are).
std::string utf8_text(std::string_view text) { return decode_utf8_lossy(text); }

// Shared by ValidationError::display and profile_not_implemented_report, so the error and the
// PROFILE-001 report carry the same text.
std::string not_implemented_message(ValidationProfile profile) {
    return fmt::format("validation profile {} is not implemented yet", display_name(profile));
}

// Returns only the Unexpected half, which converts into either Expected that
// declared_pdfua_profile and declared_pdfa_profile return.
Unexpected<ValidationError> invalid_declaration(std::string message) {
    return unexpected(ValidationError::invalid_profile_declaration(std::move(message)));
}

// The profile of a document that carries only the PDF/UA identification.
Expected<ValidationProfile, ValidationError> declared_pdfua_profile(const XmpMetadata& xmp) {
    // Zero values and two or more values are both rejected; the message quotes every value found,
    // so an empty list shows that the property was absent.
    if (xmp.pdfuaid_part_values.size() != 1) {
        return invalid_declaration(fmt::format("expected exactly one pdfuaid:part value, found {}",
                                               rendering::quoted_list(xmp.pdfuaid_part_values)));
    }
    const std::string& value = xmp.pdfuaid_part_values.front();
    // A value that xmp_integer_value does not read as an integer ends the declaration before the
    // part number is looked at.
    const std::optional<std::int32_t> part = metadata::xmp_integer_value(value);
    if (!part) {
        return invalid_declaration(
            fmt::format("pdfuaid:part value {} is not an integer", rendering::quoted_form(value)));
    }
    // Only parts 1 and 2 are known; a part of 3 gives the error naming 3.
    if (*part == 1) return ValidationProfile::PdfUa1;
    if (*part == 2) return ValidationProfile::PdfUa2;
    return invalid_declaration(fmt::format("pdfuaid:part {} does not identify a known PDF/UA profile", *part));
}

// The profile of a document that carries only the PDF/A identification: the
// part and the conformance letter, which must be one byte, upper case.
Expected<ValidationProfile, ValidationError> declared_pdfa_profile(const XmpMetadata& xmp) {
    using enum ValidationProfile;
    // The part must occur exactly once, as for PDF/UA; the conformance is checked only after the
    // part has been read as an integer.
    if (xmp.pdfaid_part_values.size() != 1) {
        return invalid_declaration(fmt::format("expected exactly one pdfaid:part value, found {}",
                                               rendering::quoted_list(xmp.pdfaid_part_values)));
    }
    const std::string& value = xmp.pdfaid_part_values.front();
    const std::optional<std::int32_t> part = metadata::xmp_integer_value(value);
    if (!part) {
        return invalid_declaration(
            fmt::format("pdfaid:part value {} is not an integer", rendering::quoted_form(value)));
    }
    // The conformance may be absent but not repeated; absence is allowed here because part 4 needs
    // no letter.
    if (xmp.pdfaid_conformance_values.size() > 1) {
        return invalid_declaration(fmt::format("expected at most one pdfaid:conformance value, found {}",
                                               rendering::quoted_list(xmp.pdfaid_conformance_values)));
    }
    std::optional<std::string> conformance;
    if (!xmp.pdfaid_conformance_values.empty()) conformance = xmp.pdfaid_conformance_values.front();

    // Every combination that names no profile falls through to nullopt, so one message covers them
    // all. Part 2 with "U" gives PdfA2u; part 4 without a conformance gives PdfA4; part 1 without
    // one, part 1 with "U", a lower-case "b" or a two-byte "BB" all give nullopt and the error.
    const std::optional<ValidationProfile> profile = [&]() -> std::optional<ValidationProfile> {
        if (!conformance) {
            if (*part == 4) return PdfA4;
            return std::nullopt;
        }
        if (conformance->size() != 1) return std::nullopt;
        const char letter = conformance->front();
        switch (*part) {
            case 1:
                if (letter == 'B') return PdfA1b;
                if (letter == 'A') return PdfA1a;
                break;
            case 2:
                if (letter == 'B') return PdfA2b;
                if (letter == 'A') return PdfA2a;
                if (letter == 'U') return PdfA2u;
                break;
            case 3:
                if (letter == 'B') return PdfA3b;
                if (letter == 'A') return PdfA3a;
                if (letter == 'U') return PdfA3u;
                break;
            case 4:
                if (letter == 'E') return PdfA4e;
                if (letter == 'F') return PdfA4f;
                break;
            default:
                break;
        }
        return std::nullopt;
    }();
    if (profile) return *profile;
    return invalid_declaration(
        fmt::format("pdfaid:part {} and pdfaid:conformance {} do not identify a known PDF/A profile", *part,
                    rendering::quoted_optional(conformance)));
}

}  // namespace

// ---------------------------------------------------------------------------
// IoError

IoError IoError::from_errno(int code) {
    // strerrordesc_np gives the English description without touching the
    // locale or any shared buffer, so concurrent calls are safe.
    const char* text = ::strerrordesc_np(code);
    // The errno code is kept beside its text; a code with no description gets "Unknown error N"
    // instead.
    IoError error;
    error.code = code;
    error.description = text != nullptr ? utf8_text(text) : fmt::format("Unknown error {}", code);
    return error;
}

// Renders as the description followed by the code, e.g. "<description> (os error 2)".
std::string IoError::display() const { return fmt::format("{} (os error {})", description, code); }

// ---------------------------------------------------------------------------
// ValidationError

ValidationError ValidationError::io(IoError error) {
    // The payload variant holds the IoError for Io, the PdfError for Pdf, the message for
    // InvalidProfileDeclaration and the profile for NotImplemented; MissingProfile stores none.
    ValidationError e(Kind::Io);
    e.payload_ = std::move(error);
    return e;
}

ValidationError ValidationError::pdf(PdfError error) {
    ValidationError e(Kind::Pdf);
    e.payload_ = std::move(error);
    return e;
}

ValidationError ValidationError::missing_profile() { return ValidationError(Kind::MissingProfile); }

ValidationError ValidationError::invalid_profile_declaration(std::string message) {
    ValidationError e(Kind::InvalidProfileDeclaration);
    e.payload_ = std::move(message);
    return e;
}

ValidationError ValidationError::not_implemented(ValidationProfile profile) {
    ValidationError e(Kind::NotImplemented);
    e.payload_ = profile;
    return e;
}

// Gives an empty view for every kind other than InvalidProfileDeclaration, since only that kind
// stores a string.
std::string_view ValidationError::declaration_message() const {
    if (const auto* message = std::get_if<std::string>(&payload_)) return *message;
    return {};
}

// For any kind but NotImplemented the payload holds no profile and this returns PdfA1b, which says
// nothing about the error.
ValidationProfile ValidationError::profile() const {
    if (const auto* profile = std::get_if<ValidationProfile>(&payload_)) return *profile;
    return ValidationProfile::PdfA1b;
}

// The PDF error text and the declaration message can carry bytes read from the document, so both
// pass through utf8_text before they are returned.
std::string ValidationError::display() const {
    switch (kind_) {
        case Kind::Io:
            return "could not read input: " + std::get<IoError>(payload_).display();
        case Kind::Pdf:
            return utf8_text(std::get<PdfError>(payload_).display());
        case Kind::MissingProfile:
            return "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile";
        case Kind::InvalidProfileDeclaration:
            return utf8_text("document has an invalid validation profile declaration: " +
                             std::get<std::string>(payload_));
        case Kind::NotImplemented:
            return not_implemented_message(std::get<ValidationProfile>(payload_));
    }
    // Reached only if kind_ holds a value outside the enumerators; an empty text is returned then.
    return {};
}

namespace validation {

// The checks run in this order: an XMP parse error, no XMP, both identification schemas, neither
// schema, then one schema. A document with both schemas is rejected even when each one's values
// would name a valid profile.
Expected<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document) {
    if (document.xmp_error) {
        return unexpected(
            ValidationError::invalid_profile_declaration("XMP metadata could not be parsed: " + *document.xmp_error));
    }
    if (!document.xmp) return unexpected(ValidationError::missing_profile());
    const XmpMetadata& xmp = *document.xmp;
    if (xmp.has_pdfaid_namespace && xmp.has_pdfuaid_namespace) {
        return unexpected(ValidationError::invalid_profile_declaration(
            "both PDF/A and PDF/UA identification schemas are present"));
    }
    if (!xmp.has_pdfaid_namespace && !xmp.has_pdfuaid_namespace) {
        return unexpected(ValidationError::missing_profile());
    }
    if (xmp.has_pdfuaid_namespace) return declared_pdfua_profile(xmp);
    return declared_pdfa_profile(xmp);
}

// The report is Operational, not a conformance failure, and carries the same text as the
// NotImplemented error.
ValidationReport profile_not_implemented_report(ValidationProfile profile) {
    return ValidationReport::single_failure(profile, "PROFILE-001", not_implemented_message(profile),
                                            FailureCategory::Operational);
}

// InputTooLarge through WorkBudgetExceeded give true. IndirectObjectLimit gives false because
// load_error_report gives it its own conformance identifier.
bool is_resource_limit(const PdfError& error) {
    using Kind = PdfError::Kind;
    switch (error.kind()) {
        case Kind::InputTooLarge:
        case Kind::ObjectCountExceeded:
        case Kind::ReferenceDepthExceeded:
        case Kind::XmpTooLarge:
        case Kind::IccProfileTooLarge:
        case Kind::ContentStreamTooLarge:
        case Kind::ContentBudgetExceeded:
        case Kind::FontProgramTooLarge:
        case Kind::WorkBudgetExceeded:
            return true;
        // A ParserRejected error counts as a limit only when it carries a parser error of kind
        // DecodedSizeLimit; without a parser error it falls to PDF-PARSE-001.
        case Kind::ParserRejected: {
            // The parser's own decoded-size error is a limit like the others.
            const pdf::Error* parser_error = error.parser_error();
            return parser_error != nullptr && parser_error->kind == pdf::ErrorKind::DecodedSizeLimit;
        }
        case Kind::IndirectObjectLimit:
        case Kind::UnexpectedType:
            return false;
    }
    return false;
}

ValidationReport load_error_report(const PdfError& error, ValidationProfile profile) {
    // Limits are tested first, so an error that is both a limit and something else is always
    // reported as RESOURCE-LIMIT-001.
    if (is_resource_limit(error)) {
        return ValidationReport::single_failure(profile, "RESOURCE-LIMIT-001", utf8_text(error.display()),
                                                FailureCategory::Operational);
    }
    // first() and second() supply the object count and the limit that it exceeded.
    if (error.kind() == PdfError::Kind::IndirectObjectLimit) {
        // Reported as a conformance failure under every profile, with its
        // PDF/A-1 identifier.
        return ValidationReport::single_failure(
            profile, "PDFA1B-INDIRECT-OBJECT-COUNT-001",
            fmt::format("the document contains {} indirect objects, exceeding the PDF/A-1 limit of {}",
                        error.first(), error.second()),
            FailureCategory::Conformance);
    }
    return ValidationReport::single_failure(profile, "PDF-PARSE-001", utf8_text(error.display()),
                                            FailureCategory::Parser);
}

// The input error is Operational, like the limits, and is never taken as a parser failure.
ValidationReport input_error_report(const IoError& error, ValidationProfile profile) {
    return ValidationReport::single_failure(profile, "INPUT-IO-001", error.display(), FailureCategory::Operational);
}

// Unlike validate_file_with_profile, a read or load problem comes back as a ValidationError, not
// as a report, because no profile is known to write a report under.
Expected<ValidationReport, ValidationError> validate_file(const std::filesystem::path& path,
                                                          const SafetyLimits& limits) {
    auto bytes = read_input_file(path, limits.max_input_size);
    if (!bytes) {
        InputFileError error = std::move(bytes).error();
        // InputFileError holds either an IoError or a PdfError; the size check in read_input_file
        // yields the PdfError.
        if (auto* io = std::get_if<IoError>(&error)) return unexpected(ValidationError::io(std::move(*io)));
        return unexpected(ValidationError::pdf(std::get<PdfError>(std::move(error))));
    }
    auto result = validate_bytes(*bytes, limits);
    // The path is set only on a report; errors carry no path.
    if (result) result->path = path;
    return result;
}

// No demand is passed to the loader, unlike the profile-taking entry points: the profile comes
// from the loaded document, so every list has to be there when it is judged.
Expected<ValidationReport, ValidationError> validate_bytes(std::span<const std::uint8_t> bytes,
                                                           const SafetyLimits& limits) {
    // The profile is known only once the document is loaded: every list is
    // kept.
    auto loaded = PdfDocument::from_bytes_with_inspections(bytes, limits, &embedded_pdf_passes);
    if (!loaded) return unexpected(ValidationError::pdf(std::move(loaded).error()));
    auto& [document, inspection] = *loaded;
    auto profile = declared_profile(document);
    if (!profile) return unexpected(std::move(profile).error());
    // The implementation check comes after the declaration is read, so an unimplemented declared
    // profile is an error and not a PROFILE-001 report.
    if (!is_implemented(*profile)) return unexpected(ValidationError::not_implemented(*profile));
    return validate_document(std::move(document), std::move(inspection), *profile);
}

// Never fails: every problem, from an unreadable file to an unimplemented profile, becomes a
// one-failure report.
ValidationReport validate_file_with_profile(const std::filesystem::path& path, ValidationProfile profile,
                                            const SafetyLimits& limits) {
    ValidationReport report = [&] {
        // An unimplemented profile is answered before the file is touched.
        if (!is_implemented(profile)) return profile_not_implemented_report(profile);
        auto bytes = read_input_file(path, limits.max_input_size);
        if (!bytes) {
            // A PdfError here comes from the size check in read_input_file and is reported like a
            // load error, so it is RESOURCE-LIMIT-001.
            const InputFileError& error = bytes.error();
            if (const auto* io = std::get_if<IoError>(&error)) return input_error_report(*io, profile);
            return load_error_report(std::get<PdfError>(error), profile);
        }
        return validate_bytes_with_profile(*bytes, profile, limits);
    }();
    // Set after the lambda so that reports for read errors and unimplemented profiles carry the
    // path too.
    report.path = path;
    return report;
}

// Passing its own address to the loader makes the check recursive: a PDF embedded in an embedded
// PDF is judged by this same function under the same limits.
Expected<bool, PdfError> embedded_pdf_passes(std::span<const std::uint8_t> bytes, const SafetyLimits& limits) {
    // Loaded once, keeping the lists of both profiles: loading does not
    // otherwise depend on the profile, so judging the one load under both
    // answers as two whole validations would. A load error is a one-failure
    // report, which does not pass; when that report is of an exceeded limit,
    // the limit is passed on instead.
    auto loaded = PdfDocument::from_bytes_with_inspections(
        bytes, limits, &embedded_pdf_passes,
        finding_demand(ValidationProfile::PdfA1b) | finding_demand(ValidationProfile::PdfA2b));
    // Only a limit is passed up; any other load error just means the embedded bytes do not pass.
    if (!loaded) {
        if (is_resource_limit(loaded.error())) return unexpected(std::move(loaded).error());
        return false;
    }
    const auto& [document, inspection] = *loaded;
    // An empty failure list is a pass; PDF/A-2b is evaluated only when PDF/A-1b fails, against the
    // same load.
    if (evaluate_profile(document, inspection, ValidationProfile::PdfA1b).empty()) return true;
    return evaluate_profile(document, inspection, ValidationProfile::PdfA2b).empty();
}

ValidationReport validate_bytes_with_profile(std::span<const std::uint8_t> bytes, ValidationProfile profile,
                                             const SafetyLimits& limits) {
    // Checked before loading, so an unimplemented profile costs no parse.
    if (!is_implemented(profile)) return profile_not_implemented_report(profile);
    // The demand keeps only the lists that the rules of this profile read, so the inspectors leave
    // every other gated list empty.
    auto loaded =
        PdfDocument::from_bytes_with_inspections(bytes, limits, &embedded_pdf_passes, finding_demand(profile));
    // Load errors become one-failure reports under the requested profile, classified by
    // load_error_report.
    if (!loaded) return load_error_report(loaded.error(), profile);
    auto& [document, inspection] = *loaded;
    return validate_document(std::move(document), std::move(inspection), profile);
}

}  // namespace validation

}  // namespace vornel
