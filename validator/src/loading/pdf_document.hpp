// The facts of one loaded PDF file that the rules, the report and the Python
// view read. Built once per load by PdfDocument::normalize.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "document/finding_demand.hpp"
#include "document/icc_header.hpp"
#include "metadata/xmp_metadata.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/object.hpp"
#include "structure/embedded_files.hpp"

namespace vornel {

namespace pdf {
class Document;
}
struct InspectionSummary;  // loading/inspection_summary.hpp

struct OutputIntentSummary {
    std::optional<std::string> subtype;
    std::optional<IccHeader> icc_header;
    std::optional<std::string> profile_error;
    std::optional<PdfObjectId> profile_id;
    bool is_dictionary = false;
    bool has_profile_ref = false;
    bool profile_is_stream = false;
};

struct OutputIntentsSummary {
    std::vector<OutputIntentSummary> intents;
};

// Whether the trailer declares encryption: /Encrypt present with any value
// but null (a reference counts, whatever it points to).
bool trailer_declares_encryption(const pdf::Document& document);

// IccHeader and signature come from document/icc_header.hpp.

struct PdfDocument {
    std::string version;
    std::optional<std::pair<std::string, std::string>> trailer_id;
    std::map<std::string, std::string> info_entries;
    std::optional<XmpMetadata> xmp;
    std::optional<std::string> xmp_error;
    OutputIntentsSummary output_intents;
    // The catalog's object is not kept here: the rules that name it read
    // DocumentFeatureSummary::catalog_id, which every load that reaches them
    // sets.
    std::optional<PdfObjectId> info_id;
    std::optional<PdfObjectId> metadata_id;
    std::uint64_t page_count = 0;
    std::uint64_t object_count = 0;
    bool encrypted = false;
    bool inspections_skipped = false;
    bool catalog_present = false;
    bool metadata_present = false;
    bool metadata_is_stream = false;
    bool metadata_type_is_metadata = false;
    bool metadata_subtype_is_xml = false;
    bool metadata_has_filter = false;

    // The whole load: loads the bytes under the limits, records the facts, and
    // runs every inspector once (loading/loading.cpp). Embedded files that
    // are PDF documents are judged by `embedded_pdf_check`, which the
    // validation entry points supply; without one, none is valid. The gated
    // finding lists that `demand` does not keep are left empty; every other
    // part of the result is the same whatever the demand.
    static Expected<std::pair<PdfDocument, InspectionSummary>, PdfError> from_bytes_with_inspections(
        std::span<const std::uint8_t> bytes, const SafetyLimits& limits,
        file_spec::EmbeddedPdfCheck embedded_pdf_check = nullptr, FindingDemand demand = {});

    static Expected<PdfDocument, PdfError> normalize(const pdf::Document& document, const SafetyLimits& limits,
                                                     std::optional<std::uint64_t> known_page_count);
};

}  // namespace vornel
