// The font inspector: every font that content showed text with, from the font
// dictionary down to the embedded program, its CMaps, encodings and Unicode
// mapping.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "content/content_support.hpp"
#include "document/error.hpp"
#include "document/finding_demand.hpp"
#include "document/rule_failure.hpp"
#include "document/safety_limits.hpp"
#include "document/stream_decoding.hpp"
#include "document/unreadable_stream.hpp"
#include "fonts/font_encodings.hpp"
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

// The bytes a text-showing operator shows: every string operand in order,
// strings inside arrays (at any depth) included; numbers and other operands
// show nothing.
std::string shown_text_bytes(std::span<const pdf::Object> operands);

// Inspects every font of the content summary's font uses. Fails with
// ReferenceDepthExceeded or FontProgramTooLarge.
Expected<FontEmbeddingSummary, PdfError> inspect(const pdf::Document& document,
                                                 const ContentExecutionSummary& content, const SafetyLimits& limits);
// The same, decoding the font streams under the load's budget of decoded
// bytes (passing it ends the load with the parser's decoded-size error).
// The Unicode lists that `demand` does not keep are left empty.
Expected<FontEmbeddingSummary, PdfError> inspect(const pdf::Document& document,
                                                 const ContentExecutionSummary& content, const SafetyLimits& limits,
                                                 StreamDecoding& decoding, FindingDemand demand = {});

}  // namespace font_embedding

// Simple-font encodings and Type 3 glyph names.

// The codes a /Differences array changes, code to glyph name (the name's
// bytes as UTF-8, ill-formed bytes replaced): a read-only map that the
// encodings of fonts sharing the array share.
class EncodingDifferences {
public:
    using Map = std::map<std::uint8_t, std::string>;

    EncodingDifferences() = default;
    EncodingDifferences(Map map) : map_(std::make_shared<const Map>(std::move(map))) {}
    EncodingDifferences(std::shared_ptr<const Map> map) : map_(std::move(map)) {}

    const Map& map() const { return map_ ? *map_ : empty_map(); }
    Map::const_iterator find(std::uint8_t code) const { return map().find(code); }
    Map::const_iterator begin() const { return map().begin(); }
    Map::const_iterator end() const { return map().end(); }
    bool empty() const { return map().empty(); }
    std::size_t size() const { return map().size(); }

    friend bool operator==(const EncodingDifferences& a, const EncodingDifferences& b) { return a.map() == b.map(); }
    friend bool operator==(const EncodingDifferences& a, const Map& b) { return a.map() == b; }

private:
    static const Map& empty_map();
    std::shared_ptr<const Map> map_;  // null when empty
};

// A simple font's /Encoding as the font checks read it: the predefined base
// encoding it names, and the codes its /Differences array changes.
struct SimpleFontEncoding {
    // A later entry of /Differences for a code replaces an earlier one.
    EncodingDifferences differences;
    // From the /Encoding name or the encoding dictionary's /BaseEncoding; none
    // when missing or not one of the three names a font may give.
    std::optional<PredefinedEncoding> base;

    friend bool operator==(const SimpleFontEncoding&, const SimpleFontEncoding&) = default;
};

namespace font_embedding {

// Reads a simple font's encoding. Malformed parts read as absent: a /Differences
// element that is neither an integer nor a name is skipped, and so is a name
// before the first integer; a name for a code outside 0..255 only advances
// the code. Fails only with ReferenceDepthExceeded.
Expected<SimpleFontEncoding, PdfError> simple_font_encoding(const pdf::Document& document,
                                                            const pdf::Dictionary& font,
                                                            std::uint64_t max_reference_depth);
// The same, reading each /Differences array once per memo.
Expected<SimpleFontEncoding, PdfError> simple_font_encoding(const pdf::Document& document,
                                                            const pdf::Dictionary& font,
                                                            std::uint64_t max_reference_depth,
                                                            font_encodings::DifferencesMemo* memo);

// The single Unicode character that one code converts to under an encoding
// read by font_encodings::read_font_encoding; nothing when the code has no
// text or its text is not exactly one character (a ligature such as "ffi"
// that the glyph list expands to several).
std::optional<char32_t> single_encoded_character(const font_encodings::FontEncoding& encoding, std::uint8_t code);

// The glyph names a Type 3 font selects with the shown bytes: each byte's
// /Differences name, else its name in the base encoding when there is one
// (there is no fallback to StandardEncoding). Distinct, in ascending byte
// order. Fails only with ReferenceDepthExceeded.
Expected<std::vector<std::string>, PdfError> type3_glyph_names(const pdf::Document& document,
                                                               const pdf::Dictionary& font,
                                                               std::string_view shown_bytes,
                                                               const SafetyLimits& limits);

// The same for an encoding already read, so that content showing text with a
// Type 3 font many times reads the font's encoding once.
std::vector<std::string> type3_glyph_names(const SimpleFontEncoding& encoding, std::string_view shown_bytes);

}  // namespace font_embedding

}  // namespace vornel
