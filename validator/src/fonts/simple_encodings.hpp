// Simple-font encodings and Type 3 glyph names: what a simple font's
// /Encoding maps its codes to, read for content execution and for the font
// inspector.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/error.hpp"
#include "document/safety_limits.hpp"
#include "fonts/font_encodings.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"

namespace vornel {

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
