// Simple-font encodings as the font checks read them, one code as one
// character, and the glyph names that text shown with a Type 3 font selects.
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <set>

#include "document/object_resolution.hpp"
#include "fonts/simple_encodings.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel {

// A default-constructed EncodingDifferences holds a null pointer, so map() returns this one
// function-local empty map by reference, without allocating one per object.
const EncodingDifferences::Map& EncodingDifferences::empty_map() {
    static const Map empty;
    return empty;
}

}  // namespace vornel

namespace vornel::font_embedding {

namespace {

// The names a /Differences array gives codes as the font checks read it.
Expected<std::map<std::uint8_t, std::string>, PdfError> checked_differences(const pdf::Document& document,
                                                                           const pdf::Array& differences,
                                                                           std::uint64_t max_reference_depth) {
    std::map<std::uint8_t, std::string> names;
    // The code the next name is given: set by any integer, however large or
    // negative, and advanced by each name; lost only when advancing would
    // overflow.
    bool has_code = false;
    std::int64_t code = 0;
    auto walked = font_encodings::for_each_differences_element(
        document, differences, max_reference_depth, [&](const pdf::Object* element) {
            // A null element is skipped and leaves the current code unchanged.
            if (element == nullptr) return true;
            if (auto integer = element->as_integer()) {
                code = *integer;
                has_code = true;
            } else if (auto name = element->as_name()) {
                if (has_code) {
                    if (code >= 0 && code <= 255) {
                        // insert_or_assign lets a later name replace an earlier one. Example: [10
                        // /a /b 1 /x 300 /c 1 /y] gives 1→y, 10→a, 11→b, while /c only moves the
                        // code to 301.
                        names.insert_or_assign(static_cast<std::uint8_t>(code), utf8::decode_lossy(*name));
                    }
                    // Incrementing at the maximum would overflow a signed integer, so the code is
                    // dropped instead, and names are ignored until the next integer.
                    if (code == std::numeric_limits<std::int64_t>::max()) {
                        has_code = false;
                    } else {
                        ++code;
                    }
                }
            }
            // Returning true keeps the walk going; only an error reported by the walker ends it
            // early.
            return true;
        });
    // A walk error, such as exceeding the reference depth, is passed on, and the names gathered so
    // far are discarded.
    if (!walked) return unexpected(std::move(walked).error());
    return names;
}

}  // namespace

Expected<SimpleFontEncoding, PdfError> simple_font_encoding(const pdf::Document& document,
                                                            const pdf::Dictionary& font,
                                                            std::uint64_t max_reference_depth) {
    return simple_font_encoding(document, font, max_reference_depth, nullptr);
}

Expected<SimpleFontEncoding, PdfError> simple_font_encoding(const pdf::Document& document,
                                                            const pdf::Dictionary& font,
                                                            std::uint64_t max_reference_depth,
                                                            font_encodings::DifferencesMemo* memo) {
    SimpleFontEncoding result;
    const pdf::Object* entry = font.find("Encoding");
    // With no /Encoding the result has no base and empty differences.
    if (entry == nullptr) return result;
    auto resolved = object_resolution::resolve_optional(document, *entry, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Object* value = *resolved;
    if (value == nullptr) return result;

    if (auto name = value->as_name()) {
        result.base = PredefinedEncoding::from_pdf_name(*name);
        return result;
    }
    const pdf::Dictionary* dictionary = value->as_dictionary();
    // A value that is neither a name nor a dictionary reads as no encoding rather than as an
    // error.
    if (dictionary == nullptr) return result;

    auto base = object_resolution::resolved_name(document, *dictionary, "BaseEncoding", max_reference_depth);
    if (!base) return unexpected(std::move(base).error());
    // A missing /BaseEncoding, or a name outside the three accepted ones, leaves base empty.
    if (*base) result.base = PredefinedEncoding::from_pdf_name(**base);

    const pdf::Object* differences_entry = dictionary->find("Differences");
    if (differences_entry == nullptr) return result;
    auto differences_value = object_resolution::resolve_optional(document, *differences_entry, max_reference_depth);
    if (!differences_value) return unexpected(std::move(differences_value).error());
    const pdf::Array* differences = *differences_value ? (*differences_value)->as_array() : nullptr;
    // A /Differences entry that is not an array is ignored, but the base read above is kept.
    if (differences == nullptr) return result;

    if (memo == nullptr) {
        auto names = checked_differences(document, *differences, max_reference_depth);
        if (!names) return unexpected(std::move(names).error());
        result.differences = std::move(*names);
        return result;
    }
    // This is a reference into the memo's entry for this array, so the assignment below stores the
    // map in the memo for the next font that shares the array.
    std::shared_ptr<const std::map<std::uint8_t, std::string>>& kept = memo->facts(*differences).checked_names;
    // On a failed walk, kept stays null, so a later call with the same memo walks again.
    if (!kept) {
        auto names = checked_differences(document, *differences, max_reference_depth);
        if (!names) return unexpected(std::move(names).error());
        kept = std::make_shared<const std::map<std::uint8_t, std::string>>(std::move(*names));
        memo->count_walk();
    }
    // The encoding shares the memo's map through the pointer, so the map is not copied.
    result.differences = EncodingDifferences(kept);
    return result;
}

std::optional<char32_t> single_encoded_character(const font_encodings::FontEncoding& encoding, std::uint8_t code) {
    std::optional<std::string_view> text = font_encodings::code_text(encoding, code);
    if (!text || text->empty()) return std::nullopt;
    std::size_t position = 0;
    std::optional<char32_t> character = utf8::decode_next(*text, position);
    // The decoding must consume the whole text. For a ligature like "ffi", the first character
    // decodes but position stops short of the end, so the result is nothing.
    if (!character || position != text->size()) return std::nullopt;
    return character;
}

Expected<std::vector<std::string>, PdfError> type3_glyph_names(const pdf::Document& document,
                                                               const pdf::Dictionary& font,
                                                               std::string_view shown_bytes,
                                                               const SafetyLimits& limits) {
    // No memo is passed here, so each call walks /Differences again.
    auto encoding = simple_font_encoding(document, font, limits.max_reference_depth);
    if (!encoding) return unexpected(std::move(encoding).error());
    return type3_glyph_names(*encoding, shown_bytes);
}

std::vector<std::string> type3_glyph_names(const SimpleFontEncoding& encoding, std::string_view shown_bytes) {
    // Shown text can be long and repeats its codes: note which of the 256
    // codes occur, then name each once. The set of names is the same.
    std::array<bool, 256> shown{};
    // The cast keeps bytes 0x80 to 0xFF at indices 128 to 255 rather than negative ones.
    for (char byte : shown_bytes) shown[static_cast<unsigned char>(byte)] = true;

    // The views point into the encoding's strings or the base encoding's names. The set drops
    // duplicates and sorts by name bytes, so codes 65→"b" and 66→"a" yield ["a", "b"].
    std::set<std::string_view> names;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        if (!shown[index]) continue;
        const auto code = static_cast<std::uint8_t>(index);
        if (auto found = encoding.differences.find(code); found != encoding.differences.end()) {
            names.insert(found->second);
        } else if (encoding.base) {
            if (auto name = font_encodings::glyph_name(*encoding.base, code)) names.insert(*name);
        }
    }
    // The views are copied into owned strings, so the result does not depend on the encoding
    // outliving it.
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace vornel::font_embedding
