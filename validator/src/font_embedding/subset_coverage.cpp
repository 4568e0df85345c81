// Subset coverage: every glyph a Type 1 subset renders and its program
// defines is listed in the descriptor's /CharSet, and every CID a CIDFont
// subset renders is set in the descriptor's /CIDSet.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "document/object_resolution.hpp"
#include "font_embedding/scanner.hpp"
#include "font_embedding/unicode_mapping.hpp"
#include "fonts/font_encodings.hpp"
#include "fonts/font_streams.hpp"

namespace vornel::font_embedding {

using object_resolution::resolve_optional;
using object_resolution::resolved_name;

namespace {

// Whether a subset's rendered glyphs stay within its /CharSet, by the
// program it embeds; a subset without a usable program fails.
Expected<bool, PdfError> charset_covers_rendered_glyphs(Scanner& scanner, const pdf::Dictionary& font,
                                                        const pdf::Dictionary& descriptor,
                                                        const std::set<std::string, std::less<>>& charset,
                                                        std::string_view shown_bytes) {
    const std::uint64_t depth = scanner.limits.max_reference_depth;
    auto encoding = scanner.simple_font_encoding(scanner.document, font, depth);
    if (!encoding) return unexpected(std::move(encoding).error());
    // The glyph names of the distinct shown codes that have one.
    std::set<std::string, std::less<>> rendered;
    std::set<std::uint8_t> codes;
    for (char byte : shown_bytes) codes.insert(static_cast<std::uint8_t>(byte));
    for (std::uint8_t code : codes) {
        // A /Differences entry for a code takes precedence over the base encoding. A code that
        // neither maps to a name adds nothing, so it can never cause a failure.
        if (auto found = encoding->differences.find(code); found != encoding->differences.end())
            rendered.insert(found->second);
        else if (encoding->base)
            if (auto name = font_encodings::glyph_name(*encoding->base, code)) rendered.emplace(*name);
    }
    // Takes a predicate saying whether the embedded program defines a name. It is true when some
    // rendered name that the program defines is missing from the charset; rendered names the
    // program lacks are ignored. For example, rendered {A, B}, defined {A} and charset {} give
    // true because of A.
    const auto outside_charset = [&](const auto& defines) {
        for (const std::string& name : rendered) {
            if (defines(name) && !charset.contains(name)) return true;
        }
        return false;
    };

    // /FontFile is tried first; when it is present, /FontFile3 is never examined, even if the Type
    // 1 program turns out to be unusable.
    auto font_file = resolved_stream(scanner.document, descriptor, "FontFile", depth);
    if (!font_file) return unexpected(std::move(font_file).error());
    // A null stream means the key is absent, as opposed to an error in resolving it.
    if (*font_file != nullptr) {
        // The glyph names are read once per program, however many fonts share it.
        auto program =
            type1_stream_facts(scanner.document, **font_file, scanner.limits.max_decoded_stream_size, scanner.streams);
        if (!program) return unexpected(std::move(program).error());
        const std::set<std::string>& defined = (*program)->char_names;
        // A program that yields no glyph names counts as unusable and fails the font, even when no
        // rendered code has a name.
        if (defined.empty()) return false;
        return !outside_charset([&](const std::string& name) { return defined.contains(name); });
    }

    // This is reached only when /FontFile is absent.
    auto font_file3 = resolved_stream(scanner.document, descriptor, "FontFile3", depth);
    if (!font_file3) return unexpected(std::move(font_file3).error());
    // A subset with neither program stream fails.
    if (*font_file3 == nullptr) return false;
    auto subtype = resolved_name(scanner.document, (*font_file3)->dictionary, "Subtype", depth);
    if (!subtype) return unexpected(std::move(subtype).error());
    // Only a Type1C compact program is read here; any other /FontFile3 subtype fails the font.
    if (*subtype != "Type1C") return false;
    // The glyph names are read once per program, however many fonts share
    // it: the names a glyph lookup by name finds.
    auto lookup = scanner.streams.cff_glyph_lookup(scanner.document, **font_file3,
                                                   scanner.limits.max_decoded_stream_size);
    if (!lookup) return unexpected(std::move(lookup).error());
    // A null lookup means the compact program could not give glyph names, so the font fails as
    // having no usable program.
    if (!**lookup) return false;
    return !outside_charset([&](const std::string& name) { return (**lookup)->glyph_by_name.contains(name); });
}

}  // namespace

// Records at most one failure per font use. Any resolution or decoding error stops the whole walk
// and is returned, without adding entries for the fonts that were not yet reached.
Status Scanner::inspect_rendered_type1_subset_charsets() {
    const std::uint64_t depth = limits.max_reference_depth;
    const auto walked = recorded_fonts();
    for (const auto& [key, use] : walked) {
        // Only fonts that are rendered, of Type1 or MMType1 subtype, and tied to a font object are
        // checked; all others are skipped silently.
        if (!use.rendered || (use.subtype != "Type1" && use.subtype != "MMType1") || use.font == nullptr) continue;
        auto resolved = resolve_optional(document, *use.font, depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        // A reference that resolves to nothing, or to something other than a dictionary, is
        // skipped rather than reported.
        const pdf::Dictionary* font = *resolved ? (*resolved)->as_dictionary() : nullptr;
        if (font == nullptr) continue;
        auto base_font = resolved_name(document, *font, "BaseFont", depth);
        if (!base_font) return unexpected(std::move(base_font).error());
        // Only subset fonts are checked: a font with no /BaseFont, or with a name that
        // is_subset_font_name rejects, is skipped.
        if (!*base_font || !is_subset_font_name(**base_font)) continue;
        auto descriptor = font_descriptor_dictionary(document, *font, depth);
        if (!descriptor) return unexpected(std::move(descriptor).error());
        if (*descriptor == nullptr) continue;
        // /CharSet is first resolved as a string only to test that it is present; a descriptor
        // without it is skipped here instead of failing.
        auto charset_text = object_resolution::resolved_string(document, **descriptor, "CharSet", depth);
        if (!charset_text) return unexpected(std::move(charset_text).error());
        if (!*charset_text) continue;
        // The parsed names come from descriptor_charset, which is given the stream memo.
        auto charset = descriptor_charset(document, **descriptor, depth, streams);
        if (!charset) return unexpected(std::move(charset).error());

        auto covered = charset_covers_rendered_glyphs(*this, *font, **descriptor, (*charset)->names, use.shown_bytes);
        if (!covered) return unexpected(std::move(covered).error());
        if (!*covered)
            lists.type1_charset_failures.push_back(
                font_failure(use.object_id, use.description,
                             "has a rendered Type1 glyph absent from its descriptor /CharSet"));
    }
    return std::monostate{};
}

// Records at most one failure per Type0 font use, on the first shown CID that is not set in the
// /CIDSet. As in the Type 1 check, errors abort the walk and are returned.
Status Scanner::inspect_rendered_cid_subset_sets() {
    const std::uint64_t depth = limits.max_reference_depth;
    const auto walked = recorded_fonts();
    for (const auto& [key, use] : walked) {
        // A Type0 font whose shown bytes are empty cannot render a CID, so it is skipped before
        // anything is resolved.
        if (!use.rendered || use.subtype != "Type0" || use.shown_bytes.empty() || use.font == nullptr) continue;
        auto resolved = resolve_optional(document, *use.font, depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        const pdf::Dictionary* font = *resolved ? (*resolved)->as_dictionary() : nullptr;
        // The CMap named by /Encoding is what turns the shown bytes into CIDs. Without it the font
        // is skipped.
        const pdf::Object* encoding = font ? font->find("Encoding") : nullptr;
        if (encoding == nullptr) continue;
        auto decoder = cmaps.decoder(document, *encoding, limits.max_decoded_stream_size, depth);
        if (!decoder) return unexpected(std::move(decoder).error());
        const auto cids = use.shown_text->cids(**decoder);
        // When the shown text cannot be decoded through this CMap, no CIDs are known and the font
        // is skipped rather than failed.
        if (!cids) continue;

        auto descendant = first_descendant_dictionary(document, *font, depth);
        if (!descendant) return unexpected(std::move(descendant).error());
        if (*descendant == nullptr) continue;
        auto subtype = resolved_name(document, **descendant, "Subtype", depth);
        if (!subtype) return unexpected(std::move(subtype).error());
        // Only CIDFontType0 and CIDFontType2 descendants are checked.
        if (*subtype != "CIDFontType0" && *subtype != "CIDFontType2") continue;
        auto base_font = resolved_name(document, **descendant, "BaseFont", depth);
        if (!base_font) return unexpected(std::move(base_font).error());
        if (!*base_font || !is_subset_font_name(**base_font)) continue;
        auto descriptor = font_descriptor_dictionary(document, **descendant, depth);
        if (!descriptor) return unexpected(std::move(descriptor).error());
        if (*descriptor == nullptr) continue;
        auto cidset = resolved_stream(document, **descriptor, "CIDSet", depth);
        if (!cidset) return unexpected(std::move(cidset).error());
        // A subset without a /CIDSet is not reported here.
        if (*cidset == nullptr) continue;
        // The bits CIDs reach (one per CID 0 to 65535), read once per CIDSet
        // however many fonts share it.
        constexpr std::size_t kCidSetBytes = 65536 / 8;
        // The memo entry is shared by every font that uses this stream, so the decoded bits are
        // stored on it the first time and reused after that.
        FontStreamFacts& facts = streams.facts(**cidset);
        if (!facts.cidset_bits) {
            auto data = streams.decoded(document, **cidset, limits.max_decoded_stream_size);
            if (!data) return unexpected(std::move(data).error());
            // Streams longer than 8192 bytes are cut to that size; shorter ones are kept as they
            // are.
            facts.cidset_bits = std::make_shared<const std::string>((*data)->bytes().substr(0, kCidSetBytes));
        }
        const std::string_view bits = *facts.cidset_bits;

        for (std::uint16_t cid : *cids) {
            // CID 0 is never checked, so showing it cannot fail a font.
            if (cid == 0) continue;
            const std::size_t byte = cid / 8;
            // Bits run from the most significant bit down. CID 10 reads byte 1 shifted right by 7
            // - 2 = 5, which is mask 0x20. A CID past the end of a short stream counts as unset.
            const bool set = byte < bits.size() && (static_cast<unsigned char>(bits[byte]) >> (7 - cid % 8) & 1U) != 0;
            if (!set) {
                lists.cidset_coverage_failures.push_back(
                    font_failure(use.object_id, use.description,
                                 "has a rendered CID absent from its descriptor /CIDSet"));
                // Stopping at the first unset CID keeps the count at one failure per font use.
                break;
            }
        }
    }
    return std::monostate{};
}

}  // namespace vornel::font_embedding
