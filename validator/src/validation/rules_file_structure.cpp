// Encryption, the raw file structure (objects the parser could not read,
// header, binary comment, data after the last %%EOF, trailer identifiers)
// and the catalog.
#include <array>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

const HeaderSummary& header(const RuleInputs& in) { return in.inspection.header; }

template <class Bytes>
bool absent_or_empty(const std::optional<Bytes>& id) {
    return !id || id->empty();
}

// PDF/A-2 and -3 read the /ID of the trailer that applies: the first-page
// trailer of a linearized file, the last trailer otherwise.
bool trailer_id_missing(const RuleInputs& in) {
    const HeaderSummary& h = header(in);
    return absent_or_empty(h.is_linearized ? h.first_page_trailer_id : h.last_trailer_id);
}

// PDF/A-1: a linearized file needs the /ID in its first-page trailer; any
// other file needs an /ID in its last trailer or in the trailer the parser
// settled on.
bool trailer_id_missing_part_1(const RuleInputs& in) {
    const HeaderSummary& h = header(in);
    if (h.is_linearized) return !h.has_first_page_trailer_id;
    return !h.last_trailer_id && !in.document.trailer_id;
}

bool linearized_trailer_ids_differ(const RuleInputs& in) {
    const HeaderSummary& h = header(in);
    if (!h.is_linearized || !h.last_trailer_id) return false;
    return !h.first_page_trailer_id || *h.first_page_trailer_id != *h.last_trailer_id;
}

constexpr std::array kEncryptionRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-ENCRYPTION-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return in.document.encrypted; },
        .message = "PDF/A-1b does not permit encryption",
    },
};

constexpr std::array kFileStructureRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-OBJECT-UNREADABLE-001",
        .profiles = kAllPdfA,
        .read = &unreadable_objects_rule,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-HEADER-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return !header(in).header_is_pdf_1_0_to_1_7; },
        .read_part_1 = [](const RuleInputs& in) { return !header(in).header_has_version_form; },
        .message = "the file must start with a PDF header in the form %PDF-n.m",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-HEADER-BINARY-COMMENT-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return !header(in).has_binary_comment; },
        .message = "the PDF header must be immediately followed by a comment with four bytes above 127",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-POST-EOF-DATA-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return header(in).has_data_after_eof; },
        .message = "data follows the last %%EOF marker",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRAILER-ID-001",
        .profiles = kAllPdfA,
        .read = &trailer_id_missing,
        .read_part_1 = &trailer_id_missing_part_1,
        .message = "the applicable document trailer does not contain an ID entry",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-LINEARIZED-TRAILER-ID-001",
        .profiles = kPart1,
        .read = &linearized_trailer_ids_differ,
        .message = "the first-page and last trailer ID values differ in a linearized PDF",
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CATALOG-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) { return !in.document.catalog_present; },
        .message = "document trailer does not resolve to a Catalog dictionary",
        .object = [](const RuleInputs& in) { return in.inspection.document_features.catalog_id; },
    },
};

}  // namespace

std::span<const RuleDescriptor> encryption_rules() { return kEncryptionRules; }
std::span<const RuleDescriptor> file_structure_rules() { return kFileStructureRules; }

}  // namespace vornel::validation
