// The parts of the entry points that are tested on their own: the profile a
// document declares, and the one-failure reports of the entry points that
// take a profile (every problem outside conformance becomes a report with one
// failure, one check, no object and no document).
#pragma once

#include <cstdint>
#include <span>

#include "document/error.hpp"
#include "report/report.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {

// The profile the document's XMP identification declares, or the error that
// says why none can be taken from it.
Expected<ValidationProfile, ValidationError> declared_profile(const PdfDocument& document);

// "PROFILE-001": the profile is not implemented.
ValidationReport profile_not_implemented_report(ValidationProfile profile);

// "INPUT-IO-001" with the operating-system error's text.
ValidationReport input_error_report(const IoError& error, ValidationProfile profile);

// The report of an error that ended loading, classified by its kind (never by
// its text): "RESOURCE-LIMIT-001" for every limit, including the parser's
// decoded-size error; "PDFA1B-INDIRECT-OBJECT-COUNT-001" for the PDF/A-1
// indirect-object limit, under every profile; "PDF-PARSE-001" for everything
// else.
ValidationReport load_error_report(const PdfError& error, ValidationProfile profile);

// Whether load_error_report reports `error` as "RESOURCE-LIMIT-001".
bool is_resource_limit(const PdfError& error);

// The check of embedded PDF files that the entry points hand to the loader:
// whether `bytes` pass validation as PDF/A-1b or, failing that, as PDF/A-2b
// under `limits`. The bytes are loaded once (with this same check for the
// files they embed in turn) and the load is judged under each profile. A
// load that ends at a limit (an error that is_resource_limit accepts) gives
// that error, so that the validation around it ends at the same limit; any
// other load error makes the bytes not valid.
Expected<bool, PdfError> embedded_pdf_passes(std::span<const std::uint8_t> bytes, const SafetyLimits& limits);

}  // namespace vornel::validation
