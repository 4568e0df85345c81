// Finishing the rules engine's failure list into a report.
#pragma once

#include <cstdint>
#include <vector>

#include "loading/pdf_document.hpp"
#include "report/report.hpp"

namespace vornel {

namespace validation {

// Turns the engine's failure list into a finished report: under PDF/A-2 and
// PDF/A-3 the first word of every "PDFA1B-"/"PDFA1A-" identifier becomes the
// profile's word; the failures are then sorted stably by identifier as byte
// strings, and the counts are set from the given total. The report has no
// path.
ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               std::vector<ValidationFailure> failures, std::uint64_t total);

}  // namespace validation

}  // namespace vornel
