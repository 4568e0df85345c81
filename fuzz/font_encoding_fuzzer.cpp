// libFuzzer target over the simple-font encoding readers: the input is a whole
// PDF file; every dictionary of it (stream dictionaries included) is read as
// a font with both strictnesses of the object parser's reading, as the font
// checks read it, and for the Type 3 glyph names of a few byte strings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "fonts/font_encodings.hpp"
#include "fonts/simple_encodings.hpp"
#include "platform/pdf/document.hpp"

namespace {

using namespace vornel;

void read_as_font(const pdf::Document& document, const pdf::Dictionary& font, const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto lenient = font_encodings::read_font_encoding(document, font, depth, font_encodings::GlyphNameCheck::Lenient);
    auto strict = font_encodings::read_font_encoding(document, font, depth, font_encodings::GlyphNameCheck::Strict);
    // What the strict form reads, the lenient form reads the same. (Either
    // may fail where the other does not: the strict form can refuse a name
    // before the lenient one reaches a reference that is too deep.)
    if (strict && *strict) {
        if (!lenient || !*lenient) __builtin_trap();
        if ((*strict)->from_differences != (*lenient)->from_differences) __builtin_trap();
        if ((*strict)->glyph_names != (*lenient)->glyph_names) __builtin_trap();
    }
    if (lenient && *lenient) {
        for (int code = 0; code < 256; ++code) {
            (void)font_embedding::single_encoded_character(**lenient, static_cast<std::uint8_t>(code));
        }
    }

    auto encoding = font_embedding::simple_font_encoding(document, font, depth);
    static const std::string kAllCodes = [] {
        std::string all;
        for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
        return all;
    }();
    for (std::string_view shown : {std::string_view("Hello"), std::string_view("\x01\x02\x01\xff", 4),
                                   std::string_view(kAllCodes)}) {
        auto names = font_embedding::type3_glyph_names(document, font, shown, limits);
        if (names.has_value() != encoding.has_value()) __builtin_trap();
        if (!names) continue;
        if (std::adjacent_find(names->begin(), names->end(), std::greater_equal<>()) != names->end()) {
            __builtin_trap();  // not sorted and distinct
        }
        if (*names != font_embedding::type3_glyph_names(*encoding, shown)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pdf::LoadOptions options;
    options.max_decoded_stream_size = 1 << 20;
    auto document = pdf::Document::load(std::span<const std::uint8_t>(data, size), options);
    if (!document) return 0;
    SafetyLimits limits;
    limits.max_reference_depth = 32;
    for (const auto& [id, object] : document->objects()) {
        if (const pdf::Dictionary* dictionary = object.as_dictionary()) {
            read_as_font(*document, *dictionary, limits);
        } else if (const pdf::Stream* stream = object.as_stream()) {
            read_as_font(*document, stream->dictionary, limits);
        }
    }
    return 0;
}
