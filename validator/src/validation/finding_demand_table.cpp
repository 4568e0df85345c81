#include "validation/finding_demand_table.hpp"

#include <array>

namespace vornel::validation {

namespace {

using namespace profiles;
using enum GatedList;

// Read off the rule tables: a list belongs to the profiles of every rule
// that reads it, less PDF/A-1 where the rule reads another list under
// PDF/A-1, and only PDF/A-1 for a list that is a rule's PDF/A-1 reader.
// A rule gated on a document fact (only_when) counts as reading its list.
constexpr std::array kReaders = std::to_array<GatedListReaders>({
    // PDFA1B-GRAPHICS-STATE-NESTING-001.
    {GraphicsStateNesting, "graphics_state_nesting_failures", kAllPdfA},
    // PDFA1B-INTEGER-RANGE-001.
    {OperandIntegerRange, "operand_integer_range_failures", kAllPdfA},
    // PDFA1B-REAL-RANGE-001.
    {OperandRealRange, "operand_real_range_failures", kPart1},
    // PDFA1B-STRING-LENGTH-001, its PDF/A-1 reader and its reader.
    {StringLengthPdfa1, "string_length_pdfa1_failures", kPart1},
    {StringLengthPdfa2, "string_length_pdfa2_failures", kParts2And3},
    // PDFA1A-LANG-001 (level A), its PDF/A-1 reader and its reader;
    // PDFUA1-LANGUAGE-TAG-001's second list.
    {MarkedContentLangPdfa1, "marked_content_lang_pdfa1_failures", kLevelA & kPart1},
    {MarkedContentLangPdfa2, "marked_content_lang_pdfa2_failures", kLevelA & kParts2And3},
    {MarkedContentLangPdfua1, "marked_content_lang_pdfua1_failures", kPdfUa1},
    // The PDF/UA-1 language rules (read without a catalog /Lang).
    {TextLanguage, "text_language_failures", kPdfUa1},
    {SpanActualTextLanguage, "span_actual_text_language_failures", kPdfUa1},
    {SpanAltTextLanguage, "span_alt_text_language_failures", kPdfUa1},
    {SpanETextLanguage, "span_e_text_language_failures", kPdfUa1},
    // The PDF/UA-1 structure and tagging rules.
    {NestedArtifact, "nested_artifact_failures", kPdfUa1},
    {TaggedContentInArtifact, "tagged_content_in_artifact_failures", kPdfUa1},
    {UntaggedContent, "untagged_content_failures", kPdfUa1},
    // PDFA1B-CONTENT-RESOURCES-001 and PDFA1B-ICCBased-CMYK-OVERPRINT-001.
    {InheritedResources, "inherited_resources_failures", kParts2And3},
    {IccCmykOverprint, "icc_cmyk_overprint_failures", kParts2And3},
    // PDFA1A-UNICODE-MAPPING-001, whose PDF/A-1 reader also reads the
    // exempt list; PDFA1B-UNICODE-VALUE-001; PDFA1A-UNICODE-PUA-ACTUALTEXT-001.
    {UnicodeMapping, "unicode_mapping_failures", kUnicodeMapping},
    {UnicodeMappingPdfa1Exempt, "unicode_mapping_pdfa1_exempt_failures", kUnicodeMapping & kPart1},
    {UnicodeValue, "unicode_value_failures", kUnicodeValue},
    {UnicodePuaActualText, "unicode_pua_actual_text_failures", kActualText},
});
static_assert(kReaders.size() == kGatedListCount);

constexpr bool in_list_order() {
    for (std::size_t i = 0; i < kReaders.size(); ++i)
        if (static_cast<std::size_t>(kReaders[i].list) != i) return false;
    return true;
}
static_assert(in_list_order(), "one row per gated list, in GatedList order");

}  // namespace

std::span<const GatedListReaders> gated_list_readers() { return kReaders; }

FindingDemand finding_demand(ValidationProfile profile) {
    FindingDemand demand = FindingDemand::keep_none();
    for (const GatedListReaders& row : kReaders)
        if (row.profiles.contains(profile)) demand = demand.with(row.list);
    return demand;
}

}  // namespace vornel::validation
