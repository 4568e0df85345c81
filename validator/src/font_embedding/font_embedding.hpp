// The font inspector: every font that content showed text with, from the font
// dictionary down to the embedded program, its CMaps, encodings and Unicode
// mapping.
#pragma once

#include <vector>

#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/finding_demand.hpp"
#include "document/load_budgets.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/stream_decoding.hpp"
#include "document/unreadable_stream.hpp"
#include "platform/expected.hpp"

namespace vornel {

namespace pdf {
class Document;
}

// What the font inspector found, one list per kind of font finding. A finding
// names its font in the message and carries the font's object when the font
// is an indirect object.
struct FontEmbeddingSummary {
    std::vector<RuleFailure> unembedded_font_failures;
    // Font dictionaries.
    std::vector<RuleFailure> font_type_failures;
    // Never filled: a font whose /Subtype is missing or not one of the font
    // types is not recorded at all, so no subtype is ever found wrong.
    std::vector<RuleFailure> font_subtype_failures;
    std::vector<RuleFailure> base_font_failures;
    std::vector<RuleFailure> first_char_failures;
    std::vector<RuleFailure> last_char_failures;
    std::vector<RuleFailure> widths_failures;
    std::vector<RuleFailure> font_file_subtype_pdfa1_failures;
    std::vector<RuleFailure> font_file_subtype_pdfa2_failures;
    // Composite fonts and CMaps.
    std::vector<RuleFailure> cid_system_info_pdfa1_failures;
    std::vector<RuleFailure> cid_system_info_pdfa2_failures;
    std::vector<RuleFailure> cid_to_gid_map_pdfa1_failures;
    std::vector<RuleFailure> cid_to_gid_map_pdfa2_failures;
    std::vector<RuleFailure> unembedded_cmap_failures;
    std::vector<RuleFailure> unembedded_predefined_cmap_failures;
    std::vector<RuleFailure> cmap_wmode_failures;
    std::vector<RuleFailure> cmap_cid_range_failures;
    std::vector<RuleFailure> cmap_reference_failures;
    std::vector<RuleFailure> embedded_cmap_max_cid_failures;
    // Subsets. A missing /CharSet or /CIDSet has a list of its own, which
    // only PDF/A-1 reads.
    std::vector<RuleFailure> type1_charset_failures;
    std::vector<RuleFailure> missing_charset_failures;
    std::vector<RuleFailure> cidset_coverage_failures;
    std::vector<RuleFailure> missing_cidset_failures;
    // TrueType.
    std::vector<RuleFailure> truetype_nonsymbolic_encoding_failures;
    std::vector<RuleFailure> truetype_nonsymbolic_encoding_pdfa2_failures;
    std::vector<RuleFailure> truetype_nonsymbolic_cmap_failures;
    std::vector<RuleFailure> truetype_symbolic_encoding_failures;
    std::vector<RuleFailure> truetype_symbolic_cmap_failures;
    // Unicode mapping. The exempt list holds copies of the mapping findings
    // that PDF/A-1 does not count.
    std::vector<RuleFailure> unicode_mapping_failures;
    std::vector<RuleFailure> unicode_mapping_pdfa1_exempt_failures;
    std::vector<RuleFailure> unicode_value_failures;
    std::vector<RuleFailure> unicode_pua_actual_text_failures;
    // Rendered codes.
    std::vector<RuleFailure> notdef_glyph_failures;
    std::vector<RuleFailure> glyph_presence_failures;
    std::vector<RuleFailure> type1_glyph_presence_failures;
    std::vector<RuleFailure> glyph_width_failures;
    // Never filled: the rule on graphics-state nesting reads the content
    // executor's list of the same name, where the findings are made, rather
    // than a copy of it here.
    std::vector<RuleFailure> graphics_state_nesting_failures;
    // The ToUnicode and embedded CMap streams of the fonts whose data do not
    // decode, each once.
    std::vector<UnreadableStream> unreadable_streams;

    friend bool operator==(const FontEmbeddingSummary&, const FontEmbeddingSummary&) = default;
};

namespace font_embedding {

// Inspects every font of the content summary's font uses. Fails with
// ReferenceDepthExceeded or FontProgramTooLarge.
Expected<FontEmbeddingSummary, PdfError> inspect(const pdf::Document& document,
                                                 const ContentExecutionSummary& content, const SafetyLimits& limits);
// The same, decoding the font streams under the load's budget of decoded
// bytes (passing it ends the load with the parser's decoded-size error).
// The Unicode lists that `demand` does not keep are left empty. The
// inspection spends the font totals of `budgets` (the load's: the
// charstring steps of glyph widths, the font program parts checked, the
// facts kept of programs), or, when it is null, totals of its own (each
// total's floor); past one the inspection fails with that total's
// resource-limit error. The decoding budget of `budgets` is not read.
Expected<FontEmbeddingSummary, PdfError> inspect(const pdf::Document& document,
                                                 const ContentExecutionSummary& content, const SafetyLimits& limits,
                                                 StreamDecoding& decoding, FindingDemand demand = {},
                                                 LoadBudgets* budgets = nullptr);

}  // namespace font_embedding

}  // namespace vornel
