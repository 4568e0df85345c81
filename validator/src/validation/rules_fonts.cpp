// Fonts: the font dictionaries, embedded programs, CMaps, subsets, TrueType
// encodings and cmap subtables, glyphs and widths, the graphics-state
// nesting that the font inspector carries, Unicode mapping, and font
// embedding, which is the last rule of the PDF/A branch. Also the rule on
// names that are not valid UTF-8, which runs with the embedded-file rules.
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "loading/inspection_summary.hpp"
#include "validation/rules_engine.hpp"

namespace vornel::validation {

namespace {

using namespace profiles;

const FontEmbeddingSummary& fonts(const RuleInputs& in) { return in.inspection.fonts; }

// PDF/A-1 does not count a missing ToUnicode in a Type 3 font with a
// readable /Encoding: the findings of the mapping list that the inspector
// also listed as exempt (same message, same object or both none) are left
// out, the others keep their order.
void unicode_mapping_pdfa1(const RuleInputs& in, std::string_view rule_id, FailureList& out) {
    const std::vector<RuleFailure>& findings = fonts(in).unicode_mapping_failures;
    const std::vector<RuleFailure>& exempt_list = fonts(in).unicode_mapping_pdfa1_exempt_failures;
    if (exempt_list.empty()) {
        aggregate_failures(findings, rule_id, out);
        return;
    }
    std::set<std::pair<std::string_view, std::optional<PdfObjectId>>> exempt;
    for (const RuleFailure& finding : exempt_list) exempt.emplace(finding.message, finding.object);
    std::vector<RuleFailure> counted;
    for (const RuleFailure& finding : findings) {
        if (!exempt.contains({finding.message, finding.object})) counted.push_back(finding);
    }
    aggregate_failures(counted, rule_id, out);
}

// One failure listing every font whose program is not embedded.
void font_embedding(const RuleInputs& in, std::string_view rule_id, FailureList& out) {
    const std::vector<RuleFailure>& findings = fonts(in).unembedded_font_failures;
    if (findings.empty()) return;
    JoinedFailure joined = joined_failure(findings);
    out.push_back(failure(rule_id, "font program is not embedded for " + joined.message, joined.object,
                          FailureCategory::Conformance));
}

constexpr std::array kFontRules = {
    // The table of font rules, each reading one list per part.
    RuleDescriptor{
        .rule_id = "PDFA1B-FONT-TYPE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).font_type_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FONT-BASEFONT-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).base_font_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FONT-FIRSTCHAR-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).first_char_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FONT-LASTCHAR-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).last_char_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FONT-WIDTHS-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).widths_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-FONT-FILE-SUBTYPE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).font_file_subtype_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return fonts(in).font_file_subtype_pdfa1_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TYPE0-CID-SYSTEM-INFO-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).cid_system_info_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return fonts(in).cid_system_info_pdfa1_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CIDTOGIDMAP-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).cid_to_gid_map_pdfa2_failures; },
        .read_part_1 = [](const RuleInputs& in) -> const auto& { return fonts(in).cid_to_gid_map_pdfa1_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CMAP-EMBEDDING-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).unembedded_cmap_failures; },
    },
    // PDF/A-1 reports a predefined CMap it does not allow first, then any
    // other CMap that is not embedded (a custom name, an unresolvable or
    // mistyped /Encoding), as one failure.
    RuleDescriptor{
        .rule_id = "PDFA1B-CMAP-EMBEDDING-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).unembedded_predefined_cmap_failures; },
        .merge_with = [](const RuleInputs& in) -> const auto& { return fonts(in).unembedded_cmap_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CMAP-WMODE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).cmap_wmode_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CMAP-CID-RANGE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).cmap_cid_range_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CMAP-REFERENCE-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).cmap_reference_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CMAP-MAX-CID-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).embedded_cmap_max_cid_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TYPE1-SUBSET-CHARSET-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).type1_charset_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CID-SUBSET-CIDSET-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).cidset_coverage_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& {
            return fonts(in).truetype_nonsymbolic_encoding_pdfa2_failures;
        },
        .read_part_1 = [](const RuleInputs& in) -> const auto& {
            return fonts(in).truetype_nonsymbolic_encoding_failures;
        },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).truetype_symbolic_encoding_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).truetype_symbolic_cmap_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRUETYPE-GLYPH-PRESENCE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).glyph_presence_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TYPE1-GLYPH-PRESENCE-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).type1_glyph_presence_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRUETYPE-GLYPH-WIDTH-001",
        .profiles = kAllPdfA,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).glyph_width_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-GRAPHICS-STATE-NESTING-001",
        .profiles = kAllPdfA,
        // Content execution makes these findings; the font inspector's list
        // of the same name stays empty.
        .read = [](const RuleInputs& in) -> const auto& { return in.inspection.content.graphics_state_nesting_failures; },
    },

    // Additions of one part. Under PDF/A-1 a Type 1 subset without /CharSet,
    // a CIDFont subset without /CIDSet and unsuitable cmap subtables of a
    // non-symbolic TrueType program each make a second failure of an
    // identifier of the table; later parts require neither set.
    RuleDescriptor{
        .rule_id = "PDFA1B-TYPE1-SUBSET-CHARSET-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).missing_charset_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-CID-SUBSET-CIDSET-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).missing_cidset_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001",
        .profiles = kPart1,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).truetype_nonsymbolic_cmap_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).truetype_nonsymbolic_cmap_failures; },
    },

    // Unicode mapping.
    RuleDescriptor{
        .rule_id = "PDFA1A-UNICODE-MAPPING-001",
        .profiles = kUnicodeMapping,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).unicode_mapping_failures; },
        .read_part_1 = &unicode_mapping_pdfa1,
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-UNICODE-VALUE-001",
        .profiles = kUnicodeValue,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).unicode_value_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1A-UNICODE-PUA-ACTUALTEXT-001",
        .profiles = kActualText,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).unicode_pua_actual_text_failures; },
    },
    RuleDescriptor{
        .rule_id = "PDFA1B-NOTDEF-GLYPH-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return fonts(in).notdef_glyph_failures; },
    },

    // Last of all.
    RuleDescriptor{
        .rule_id = "PDFA1B-FONT-EMBEDDING-001",
        .profiles = kAllPdfA,
        .read = &font_embedding,
    },
};

// Font and colorant names first, then structure types: one failure.
constexpr std::array kUnicodeNameRules = {
    RuleDescriptor{
        .rule_id = "PDFA1B-UNICODE-NAME-001",
        .profiles = kParts2And3,
        .read = [](const RuleInputs& in) -> const auto& { return in.inspection.unicode_name_failures; },
        .merge_with = [](const RuleInputs& in) -> const auto& {
            return in.inspection.document_features.structure_type_utf8_failures;
        },
    },
};

}  // namespace

std::span<const RuleDescriptor> font_rules() { return kFontRules; }
std::span<const RuleDescriptor> unicode_name_rules() { return kUnicodeNameRules; }

}  // namespace vornel::validation
