// The rules for simple TrueType fonts: a symbolic font specifies no encoding
// and its program's cmap holds one subtable or the Microsoft Symbol one; a
// non-symbolic font uses MacRomanEncoding or WinAnsiEncoding unchanged (or,
// under PDF/A-2 and -3, with differences that map to Unicode) and its
// program's cmap holds a subtable other than the Symbol one.
#include <utility>

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "font_embedding/scanner.hpp"
#include "fonts/font_encodings.hpp"

namespace vornel::font_embedding {

using object_resolution::resolve_optional;

// Returns an empty optional when there is no descriptor or no /FontFile2. Otherwise the summary is
// worked out once per program stream, cached on its memo entry, and returned as a copy.
Expected<std::optional<TrueTypeCmapSummary>, PdfError> truetype_cmap_summary(const pdf::Document& document,
                                                                             const pdf::Dictionary* descriptor,
                                                                             std::uint64_t max_decoded_stream_size,
                                                                             std::uint64_t max_reference_depth,
                                                                             FontStreamMemo& streams) {
    using Result = std::optional<TrueTypeCmapSummary>;
    if (descriptor == nullptr) return Result{};
    auto stream = resolved_stream(document, *descriptor, "FontFile2", max_reference_depth);
    if (!stream) return unexpected(std::move(stream).error());
    // An absent /FontFile2 gives an empty optional rather than an error, so callers skip the cmap
    // rule for fonts without this program.
    if (*stream == nullptr) return Result{};
    FontStreamFacts& facts = streams.facts(**stream);
    if (!facts.cmap_summary) {
        auto program = streams.decoded(document, **stream, max_decoded_stream_size);
        if (!program) return unexpected(std::move(program).error());
        // Read off the program's TrueType reading, which the lookups share.
        auto truetype = streams.truetype(**program);
        if (!truetype) return unexpected(std::move(truetype).error());
        // The summary is cached only after the decode and the TrueType reading both succeed; after
        // an error, a later call tries again.
        facts.cmap_summary = cmap_summary(*truetype);
    }
    return *facts.cmap_summary;
}

// True when there are no real differences, or when there is no descriptor or /FontFile2 to check
// against. False when the differences fail the strict glyph-name reading. Otherwise the result
// depends on whether the program has the (3,1) cmap subtable.
Expected<bool, PdfError> differences_are_unicode_compliant(const pdf::Document& document,
                                                           const pdf::Dictionary& font,
                                                           const pdf::Dictionary& encoding,
                                                           std::uint64_t max_decoded_stream_size,
                                                           std::uint64_t max_reference_depth,
                                                           FontStreamMemo& streams) {
    const pdf::Object* differences = encoding.find("Differences");
    if (differences == nullptr) return true;
    auto resolved = resolve_optional(document, *differences, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    // A /Differences entry that is missing or resolves to null counts as no differences, which
    // makes the font compliant.
    if (*resolved == nullptr || (*resolved)->is_null()) return true;

    // Every difference must name a glyph of the Adobe Glyph List.
    auto read = font_encodings::read_font_encoding(document, font, max_reference_depth,
                                                   font_encodings::GlyphNameCheck::Strict, &streams.differences());
    if (!read) return unexpected(std::move(read).error());
    // Returns false when the strict reading yields nothing, or when its result does not come from
    // the differences.
    if (!*read || !(*read)->from_differences) return false;

    auto descriptor = font_descriptor_dictionary(document, font, max_reference_depth);
    if (!descriptor) return unexpected(std::move(descriptor).error());
    // With no descriptor, or no /FontFile2 under it, there is no program to test, so the
    // glyph-name check alone decides.
    if (*descriptor == nullptr) return true;
    auto stream = resolved_stream(document, **descriptor, "FontFile2", max_reference_depth);
    if (!stream) return unexpected(std::move(stream).error());
    if (*stream == nullptr) return true;

    // The program must map Unicode through a Microsoft Unicode subtable,
    // read once per program however many fonts share it.
    FontStreamFacts& facts = streams.facts(**stream);
    if (!facts.microsoft_unicode_cmap) {
        auto program = streams.decoded(document, **stream, max_decoded_stream_size);
        if (!program) return unexpected(std::move(program).error());
        auto reading = streams.truetype(**program);
        if (!reading) return unexpected(std::move(reading).error());
        const RawTrueType* truetype = *reading;
        // (3, 1) is the Microsoft platform with Unicode BMP encoding. A program that cannot be
        // read, or that has no cmap, caches false.
        facts.microsoft_unicode_cmap = truetype != nullptr && truetype->cmap && truetype->cmap_subtables().has(3, 1);
    }
    return *facts.microsoft_unicode_cmap;
}

// A name /Encoding sets only the base encoding. A dictionary also sets has_differences and
// differences_accepted. Any other value, or none, returns the default result.
Expected<TrueTypeEncoding, PdfError> truetype_encoding(const pdf::Document& document, const pdf::Dictionary& font,
                                                       std::uint64_t max_decoded_stream_size,
                                                       std::uint64_t max_reference_depth, FontStreamMemo& streams) {
    TrueTypeEncoding result;
    const pdf::Object* entry = font.find("Encoding");
    if (entry == nullptr) return result;
    auto resolved = resolve_optional(document, *entry, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return result;
    if (auto name = (*resolved)->as_name()) {
        result.base_encoding = *name;
        return result;
    }
    const pdf::Dictionary* encoding = (*resolved)->as_dictionary();
    if (encoding == nullptr) return result;
    auto base = object_resolution::resolved_name(document, *encoding, "BaseEncoding", max_reference_depth);
    if (!base) return unexpected(std::move(base).error());
    result.base_encoding = *base;
    if (const pdf::Object* differences = encoding->find("Differences")) {
        auto value = resolve_optional(document, *differences, max_reference_depth);
        if (!value) return unexpected(std::move(value).error());
        // A /Differences entry that resolves to null does not count as differences.
        result.has_differences = *value != nullptr && !(*value)->is_null();
    }
    // This runs for every encoding dictionary, so the PDF/A-2 verdict is ready whether or not
    // there are differences; with none, it is true.
    auto accepted = differences_are_unicode_compliant(document, font, *encoding, max_decoded_stream_size,
                                                      max_reference_depth, streams);
    if (!accepted) return unexpected(std::move(accepted).error());
    result.differences_accepted = *accepted;
    return result;
}

Status Scanner::inspect_truetype_font(const pdf::Dictionary& font,
                                      const std::optional<PdfObjectId>& object_id,
                                      const std::string& description) {
    const std::uint64_t depth = limits.max_reference_depth;
    const std::uint64_t size_limit = limits.max_decoded_stream_size;
    auto descriptor = font_descriptor_dictionary(document, font, depth);
    if (!descriptor) return unexpected(std::move(descriptor).error());
    // The font stays non-symbolic when there is no descriptor or no /Flags.
    bool symbolic = false;
    if (*descriptor != nullptr) {
        auto flags = object_resolution::resolved_integer(document, **descriptor, "Flags", depth);
        if (!flags) return unexpected(std::move(flags).error());
        // Bit value 4 is the Symbolic flag: /Flags 36 is symbolic and /Flags 32 is not.
        symbolic = *flags && (**flags & 4) != 0;
    }
    // The encoding is read before the branch, so an error in it aborts the inspection even for a
    // symbolic font, which does not use the result.
    auto encoding = truetype_encoding(document, font, size_limit, depth, streams);
    if (!encoding) return unexpected(std::move(encoding).error());

    if (symbolic) {
        bool specifies_encoding = false;
        if (const pdf::Object* entry = font.find("Encoding")) {
            auto value = resolve_optional(document, *entry, depth);
            if (!value) return unexpected(std::move(value).error());
            // Only a name or a dictionary counts as specifying an encoding; a value of any other
            // type, or a null one, does not.
            specifies_encoding = *value != nullptr && ((*value)->as_name() || (*value)->as_dictionary());
        }
        if (specifies_encoding)
            lists.truetype_symbolic_encoding_failures.push_back(
                font_failure(object_id, description, "is symbolic but specifies an /Encoding"));
        // The descriptor may be null here; the summary then comes back empty and the cmap rule is
        // skipped.
        auto cmap = truetype_cmap_summary(document, *descriptor, size_limit, depth, streams);
        if (!cmap) return unexpected(std::move(cmap).error());
        // Passes with exactly one subtable, or with a Symbol subtable among any number. For
        // example, two subtables without Symbol fail with "contains 2".
        if (*cmap && (*cmap)->subtable_count != 1 && !(*cmap)->has_symbol_subtable)
            lists.truetype_symbolic_cmap_failures.push_back(font_failure(
                object_id, description,
                fmt::format("is symbolic but its embedded TrueType program contains {} cmap subtables and no "
                            "Microsoft Symbol cmap",
                            (*cmap)->subtable_count)));
        // Symbolic fonts return here, so the non-symbolic encoding rules never apply to them.
        return std::monostate{};
    }

    // The cmap rule for non-symbolic fonts applies only to embedded programs.
    auto embedded = font_is_embedded(document, font, size_limit, depth, streams);
    if (!embedded) return unexpected(std::move(embedded).error());
    if (*embedded) {
        auto cmap = truetype_cmap_summary(document, *descriptor, size_limit, depth, streams);
        if (!cmap) return unexpected(std::move(cmap).error());
        if (*cmap) {
            const TrueTypeCmapSummary& summary = **cmap;
            const char* suffix = nullptr;
            // Fails when the Symbol subtable is the only one, or when there are no subtables at
            // all. Two subtables where one is Symbol pass.
            if (summary.has_symbol_subtable && summary.subtable_count <= 1) suffix = " including a Microsoft Symbol cmap";
            else if (!summary.has_symbol_subtable && summary.subtable_count == 0) suffix = " and no Microsoft Symbol cmap";
            if (suffix != nullptr)
                lists.truetype_nonsymbolic_cmap_failures.push_back(font_failure(
                    object_id, description,
                    fmt::format("is non-symbolic but its embedded TrueType program has {} cmap subtables{}",
                                summary.subtable_count, suffix)));
        }
    }
    const bool matches =
        encoding->base_encoding == "MacRomanEncoding" || encoding->base_encoding == "WinAnsiEncoding";
    // Only an unchanged MacRoman or WinAnsi base passes both rules.
    if (matches && !encoding->has_differences) return std::monostate{};
    constexpr std::string_view kText = "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
    // Every other case is recorded against the strict rule.
    lists.truetype_nonsymbolic_encoding_failures.push_back(font_failure(object_id, description, kText));
    // The PDF/A-2 list also gets the failure unless the base matches and the differences are
    // accepted. For example, WinAnsi with glyph-list differences and a (3,1) subtable lands only
    // in the strict list, while any other base always lands in both.
    if (!(matches && encoding->differences_accepted))
        lists.truetype_nonsymbolic_encoding_pdfa2_failures.push_back(font_failure(object_id, description, kText));
    return std::monostate{};
}

}  // namespace vornel::font_embedding
