// Simple-font encodings: the four predefined encodings of ISO 32000-1,
// Annex D (StandardEncoding, MacRomanEncoding, MacExpertEncoding and
// WinAnsiEncoding, their footnote entries included), the Adobe Glyph List
// that turns glyph names into Unicode text, and the reading of a simple
// font's /Encoding into a table of 256 glyph names together with the
// conversion of one code to text through that table.
//
// All tables are constant data compiled in; nothing is read at run time.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>
#include <string_view>
#include <utility>
#include <variant>

#include "document/error.hpp"
#include "document/object_resolution.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

// One of the four predefined simple-font encodings.
class PredefinedEncoding {
public:
    enum Id : std::uint8_t {
        Standard = 0,
        MacRoman = 1,
        MacExpert = 2,
        WinAnsi = 3,
    };

    constexpr PredefinedEncoding(Id id) : id_(id) {}

    // The encoding a font names in /Encoding or /BaseEncoding: exactly
    // /MacRomanEncoding, /MacExpertEncoding or /WinAnsiEncoding (byte
    // comparison). Every other name gives none, /StandardEncoding included:
    // a font that wants it leaves the base encoding out.
    static std::optional<PredefinedEncoding> from_pdf_name(std::string_view name);

    constexpr Id id() const { return id_; }

    friend constexpr bool operator==(PredefinedEncoding, PredefinedEncoding) = default;
    friend constexpr auto operator<=>(PredefinedEncoding, PredefinedEncoding) = default;

private:
    Id id_;
};

namespace font_encodings {

// The glyph name of `code` in a predefined encoding, or nothing for a code the
// encoding leaves unassigned. The names are static texts.
std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code);

// One entry of the Adobe Glyph List: a glyph name and its Unicode text as
// UTF-8 (one character for most names, up to four for a few).
struct GlyphListEntry {
    std::string_view name;
    std::string_view text;
};

// The whole list, sorted by the names' bytes (4,281 entries).
std::span<const GlyphListEntry> glyph_list();

// The Unicode text of a glyph name, as UTF-8, when the Adobe Glyph List holds
// the name exactly; nothing otherwise. Names of the uniXXXX and uXXXX forms
// are not in the list and give nothing.
std::optional<std::string_view> glyph_name_text(std::string_view name);

inline bool is_glyph_list_name(std::string_view name) { return glyph_name_text(name).has_value(); }

// A simple font's encoding as the object parser reads it: one optional glyph
// name per code, and whether the table was built from an encoding
// dictionary's /Differences array (an empty array included). Glyph names are
// static texts or borrowed from the document, so the encoding lives no longer
// than the document it was read from.
struct FontEncoding {
    std::array<std::optional<std::string_view>, 256> glyph_names{};
    bool from_differences = false;
};

// How the reader treats a /Differences name outside the Adobe Glyph List:
// Lenient takes it as it is (a Type 3 font names its own glyphs); Strict
// refuses the whole encoding (a glyph that cannot be mapped to Unicode).
enum class GlyphNameCheck : std::uint8_t { Lenient, Strict };

// Reads a simple font's encoding from its font dictionary. The base table is
// the predefined encoding named by /Encoding or by an encoding dictionary's
// /BaseEncoding (StandardEncoding by that name too); an absent, unknown or
// unusable name gives StandardEncoding, since the font program's built-in
// encoding is not read here. /Differences then replaces codes one by one.
//
// Gives none (the encoding cannot be read) when the font's /Type is not the
// name Font, when the encoding dictionary has a /Type other than the name
// Encoding, or when a /Differences element, resolved, is neither an integer
// from 0 to 255 nor a name; under GlyphNameCheck::Strict also when a
// /Differences name is outside the Adobe Glyph List. Fails only with
// ReferenceDepthExceeded.
Expected<std::optional<FontEncoding>, PdfError> read_font_encoding(const pdf::Document& document,
                                                                   const pdf::Dictionary& font,
                                                                   std::uint64_t max_reference_depth,
                                                                   GlyphNameCheck check);

// What the readers of simple-font encodings take from one /Differences
// array, so that fonts sharing the array have it read once. Each part is
// made by its reader on first need.
struct DifferencesFacts {
    // The codes 0 to 255 that the array names, each with the last name it
    // gets, in code order (names borrowed from the document).
    using Names = std::vector<std::pair<std::uint8_t, std::string_view>>;
    // For read_font_encoding, by GlyphNameCheck: the names, or none when the
    // array makes the encoding unreadable.
    std::optional<std::optional<Names>> table[2];
    // For the font checks' reading (font_embedding::simple_font_encoding):
    // code to name as UTF-8.
    std::shared_ptr<const std::map<std::uint8_t, std::string>> checked_names;
};

// The facts of the /Differences arrays of one inspection, by the array's
// place (arrays of the document or of the content summary, which outlive
// the inspection). Lookups only; nothing iterates it.
class DifferencesMemo {
public:
    DifferencesFacts& facts(const pdf::Array& differences) { return facts_[&differences]; }
    // Counts one walk of an array by a reader that keeps what it read here.
    void count_walk() { ++walks_; }
    // The walks of arrays made for this memo (for tests and benchmarks).
    std::uint64_t walks() const { return walks_; }

private:
    std::unordered_map<const pdf::Array*, DifferencesFacts> facts_;
    std::uint64_t walks_ = 0;
};

// read_font_encoding reading each /Differences array once per memo.
Expected<std::optional<FontEncoding>, PdfError> read_font_encoding(const pdf::Document& document,
                                                                   const pdf::Dictionary& font,
                                                                   std::uint64_t max_reference_depth,
                                                                   GlyphNameCheck check, DifferencesMemo* memo);

// The text of one code under a read encoding: the code's glyph name through
// the Adobe Glyph List, as UTF-8. Nothing when the code has no glyph name or
// the name is outside the list.
std::optional<std::string_view> code_text(const FontEncoding& encoding, std::uint8_t code);

// Calls `visit` with every element of a /Differences array, resolved through
// references (null for an element that resolves to nothing), in order. The
// elements of one array often repeat the same reference, so each reference is
// resolved once per call. Fails only with ReferenceDepthExceeded, as soon as
// `visit` has seen the elements before the failing one. `visit` returns true
// to go on and false to stop early.
template <class Visit>
Status for_each_differences_element(const pdf::Document& document,
                                    const pdf::Array& differences,
                                    std::uint64_t max_reference_depth, Visit&& visit) {
    std::map<PdfObjectId, const pdf::Object*> resolved;
    for (const pdf::Object& element : differences) {
        const pdf::Object* value = &element;
        if (auto id = element.as_reference()) {
            auto known = resolved.find(*id);
            if (known == resolved.end()) {
                auto target = object_resolution::resolve_optional(document, element, max_reference_depth);
                if (!target) return unexpected(std::move(target).error());
                known = resolved.emplace(*id, *target).first;
            }
            value = known->second;
        }
        if (!visit(value)) break;
    }
    return std::monostate{};
}

}  // namespace font_encodings

}  // namespace vornel
