// The Unicode passes of the font inspector: every font that renders text maps
// its codes to Unicode through a ToUnicode CMap unless its encoding already
// names standard glyphs, and text mapped into the Private Use Area is
// enclosed in /ActualText.
#include "font_embedding/unicode_mapping.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "content/actual_text_coverage.hpp"
#include "document/object_resolution.hpp"
#include "document/unreadable_stream.hpp"
#include "font_embedding/scanner.hpp"
#include "fonts/font_encodings.hpp"
#include "fonts/type1_program.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::font_embedding {

using object_resolution::resolve_optional;

namespace {

// The 123 Symbol glyph names, sorted by their bytes.
constexpr std::array<std::string_view, 123> kSymbolGlyphNames = {
    "Alpha",          "Beta",           "Chi",           "Delta",          "Epsilon",
    "Eta",            "Gamma",          "Ifraktur",      "Iota",           "Kappa",
    "Lambda",         "Mu",             "Nu",            "Omega",          "Omicron",
    "Phi",            "Pi",             "Psi",           "Rfraktur",       "Rho",
    "Sigma",          "Tau",            "Theta",         "Upsilon",        "Xi",
    "Zeta",           "aleph",          "alpha",         "angle",          "angleleft",
    "approxequal",    "arrowboth",      "arrowdown",     "arrowleft",      "arrowright",
    "arrowup",        "asteriskmath",   "beta",          "bracketleftbt",  "bracketlefttp",
    "bracketrightbt", "bracketrighttp", "bullet",        "chi",            "circlemultiply",
    "circleplus",     "club",           "congruent",     "copyrightsans",  "copyrightserif",
    "degree",         "delta",          "diamond",       "divide",         "dotmath",
    "element",        "ellipsis",       "emptyset",      "epsilon",        "equivalence",
    "eta",            "existential",    "florin",        "fraction",       "gamma",
    "gradient",       "greaterequal",   "heart",         "infinity",       "intersection",
    "iota",           "kappa",          "lambda",        "lessequal",      "logicaland",
    "logicalnot",     "logicalor",      "lozenge",       "minute",         "mu",
    "multiply",       "notelement",     "notequal",      "notsubset",      "nu",
    "omega",          "omicron",        "parenrightbt",  "parenrighttp",   "partialdiff",
    "phi",            "phi1",           "pi",            "plusminus",      "product",
    "propersubset",   "propersuperset", "proportional",  "psi",            "radical",
    "reflexsubset",   "reflexsuperset", "registersans",  "registerserif",  "rho",
    "second",         "sigma",          "sigma1",        "space",          "spade",
    "suchthat",       "summation",      "tau",           "theta",          "theta1",
    "trademarksans",  "trademarkserif", "union",         "universal",      "upsilon",
    "weierstrass",    "xi",             "zeta",
};

// The orderings of the Adobe registry whose Type0 fonts need no ToUnicode CMap;
// unicode_mapping_exception matches a descendant's Ordering against them exactly, so an Ordering
// of Identity is not exempt.
constexpr std::array<std::string_view, 4> kExemptOrderings = {"GB1", "CNS1", "Japan1", "Korea1"};

// The names of StandardEncoding, made once.
const std::set<std::string_view>& standard_names() {
    // A function-local static, so the set is built on the first call only and every later call
    // returns the same set.
    static const std::set<std::string_view> names = [] {
        std::set<std::string_view> made;
        // Each of the 256 codes is looked up; codes that StandardEncoding leaves unnamed are
        // skipped, and a name given to two codes is kept once by the set.
        for (unsigned code = 0; code < 256; ++code) {
            if (auto name = font_encodings::glyph_name(PredefinedEncoding::Standard, static_cast<std::uint8_t>(code)))
                made.insert(*name);
        }
        return made;
    }();
    return names;
}

// Turns a /CharSet string into its set of glyph names and two flags; text that is not valid UTF-8
// gives a default-made result with no names.
CharsetFacts charset_facts(std::string_view text) {
    CharsetFacts facts;
    if (!utf8::is_valid(text)) return facts;
    for_each_type1_charset_name(text, [&](std::string_view name) { facts.names.emplace(name); });
    // Both flags start true only when there is at least one name, so an empty /CharSet exempts
    // nothing. Each name then has to pass: for {space, Alpha}, all_symbol stays true because both
    // are Symbol names.
    facts.all_standard = !facts.names.empty();
    facts.all_symbol = !facts.names.empty();
    for (const std::string& name : facts.names) {
        facts.all_standard = facts.all_standard && standard_names().contains(name);
        facts.all_symbol = facts.all_symbol && is_symbol_glyph_name(name);
    }
    return facts;
}

}  // namespace

// A missing /CharSet, or one that resolves to nothing or to a non-string, yields the shared empty
// facts; only a failed resolution is returned as an error.
Expected<const CharsetFacts*, PdfError> descriptor_charset(const pdf::Document& document,
                                                           const pdf::Dictionary& descriptor,
                                                           std::uint64_t max_reference_depth, FontStreamMemo& streams) {
    static const CharsetFacts kNoNames;
    const pdf::Object* entry = descriptor.find("CharSet");
    if (entry == nullptr) return &kNoNames;
    auto resolved = resolve_optional(document, *entry, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    // A resolution that finds no object reads as no /CharSet, not as an error.
    const std::optional<pdf::String> text = *resolved ? (*resolved)->as_string() : std::nullopt;
    if (!text) return &kNoNames;
    // Kept by the string object, which every descriptor that refers to it
    // reaches.
    return &streams.charsets().get(*resolved, [&] { return charset_facts(text->bytes); });
}

// binary_search needs kSymbolGlyphNames kept sorted by bytes, with capitals before lowercase; a
// name added out of order would stop being found.
bool is_symbol_glyph_name(std::string_view name) {
    return std::binary_search(kSymbolGlyphNames.begin(), kSymbolGlyphNames.end(), name);
}

Expected<bool, PdfError> unicode_mapping_exception(const pdf::Document& document, const pdf::Dictionary& font,
                                                   std::string_view subtype, std::string_view shown_bytes,
                                                   std::uint64_t max_decoded_stream_size,
                                                   std::uint64_t max_reference_depth, FontStreamMemo& streams) {
    // A Type0 font is judged only by its first descendant's CIDSystemInfo; a missing descendant or
    // a missing CIDSystemInfo means no exemption.
    if (subtype == "Type0") {
        auto descendant = first_descendant_dictionary(document, font, max_reference_depth);
        if (!descendant) return unexpected(std::move(descendant).error());
        if (*descendant == nullptr) return false;
        auto info = cid_system_info(document, **descendant, max_reference_depth);
        if (!info) return unexpected(std::move(info).error());
        if (!*info) return false;
        return (*info)->registry == "Adobe" &&
               std::find(kExemptOrderings.begin(), kExemptOrderings.end(), (*info)->ordering) !=
                   kExemptOrderings.end();
    }
    // Only these four simple subtypes can be exempt through their encoding; any other subtype
    // needs a ToUnicode CMap.
    if (subtype != "TrueType" && subtype != "MMType1" && subtype != "Type1" && subtype != "Type3") return false;

    auto encoding = simple_font_encoding(document, font, max_reference_depth, &streams.differences());
    if (!encoding) return unexpected(std::move(encoding).error());
    // A base encoding with no /Differences exempts any simple font at once, before the font
    // descriptor or the embedded program is read.
    if (encoding->base && encoding->differences.empty()) return true;
    // Past this point, a TrueType or Type3 font that has /Differences, or has no base encoding, is
    // not exempt.
    if (subtype != "Type1" && subtype != "MMType1") return false;

    auto descriptor = font_descriptor_dictionary(document, font, max_reference_depth);
    if (!descriptor) return unexpected(std::move(descriptor).error());
    // Both flags stay false for a font without a descriptor, so only the shown glyphs can exempt
    // it.
    bool all_standard = false;
    bool all_symbol = false;
    if (*descriptor != nullptr) {
        auto charset = descriptor_charset(document, **descriptor, max_reference_depth, streams);
        if (!charset) return unexpected(std::move(charset).error());
        all_standard = (*charset)->all_standard;
        all_symbol = (*charset)->all_symbol;
    }

    // Read even when the /CharSet already exempts the font, so that a
    // program over the size limit ends the inspection either way.
    auto program =
        embedded_type1_program_encoding(document, font, max_decoded_stream_size, max_reference_depth, streams);
    if (!program) return unexpected(std::move(program).error());
    if (all_standard || all_symbol) return true;

    // Each shown byte is named by the first source that has it: /Differences, then the base
    // encoding, then the embedded program's own code table, then StandardEncoding when the program
    // uses it. A byte that no source names is ignored.
    bool any_name = false;
    for (char byte : shown_bytes) {
        const auto code = static_cast<std::uint8_t>(byte);
        std::optional<std::string_view> name;
        if (auto found = encoding->differences.find(code); found != encoding->differences.end()) {
            name = found->second;
        } else if (encoding->base && font_encodings::glyph_name(*encoding->base, code)) {
            name = font_encodings::glyph_name(*encoding->base, code);
        } else if (*program) {
            if (auto in_program = (*program)->codes.find(code); in_program != (*program)->codes.end())
                name = in_program->second;
            else if ((*program)->uses_standard_encoding)
                name = font_encodings::glyph_name(PredefinedEncoding::Standard, code);
        }
        if (!name) continue;
        // A single named glyph outside the Symbol set ends the check. For shown bytes "ab", where
        // 'a' maps to "alpha" and 'b' has no name, the result is true.
        if (!is_symbol_glyph_name(*name)) return false;
        any_name = true;
    }
    // False when no shown byte had a name, for example when shown_bytes is empty, so a font with
    // no named glyphs is never exempt this way.
    return any_name;
}

// Files one finding under UnicodeMapping, or under the PDF/A-1 exempt list too when the caller
// marks it; nothing is made when neither list is kept.
void Scanner::invalid_unicode_mapping(const FontUse& font, std::string_view text, bool pdfa1_exempt) {
    const bool mapping = demand.keeps(GatedList::UnicodeMapping);
    const bool exempt = pdfa1_exempt && demand.keeps(GatedList::UnicodeMappingPdfa1Exempt);
    if (!mapping && !exempt) return;
    RuleFailure finding = font_failure(font.object_id, font.description, text);
    // The exempt list takes a copy before the mapping list takes the moved finding; the other
    // order would file a moved-from finding.
    if (exempt) lists.unicode_mapping_pdfa1_exempt_failures.push_back(finding);
    if (mapping) lists.unicode_mapping_failures.push_back(std::move(finding));
}

// Parses a ToUnicode stream once and caches the result in the stream's facts. A failed decode or a
// failed count returns an error and caches nothing, so a later call tries again.
Expected<std::shared_ptr<const std::optional<UnicodeCmap>>, PdfError> Scanner::to_unicode_cmap(
    const pdf::Stream& stream) {
    FontStreamFacts& facts = streams.facts(stream);
    if (!facts.to_unicode) {
        auto data = streams.decoded(document, stream, limits.max_decoded_stream_size);
        if (!data) return unexpected(std::move(data).error());
        // The map is kept for the whole inspection: its entries count against
        // the bound of kept font facts, and a text whose entries would pass
        // what is left of it is read no further.
        UnicodeCmapReading read = UnicodeCmap::parse_within((*data)->bytes(), streams.kept_facts().remaining());
        // Going past the kept-facts bound ends the inspection with this error, before the map is
        // cached.
        if (auto counted = streams.keep_facts(read.kept_bytes); !counted) return unexpected(std::move(counted).error());
        facts.to_unicode = std::make_shared<const std::optional<UnicodeCmap>>(std::move(read.map));
    }
    // Fonts that share the stream share this one map through the shared pointer; an empty optional
    // inside it means the CMap was malformed.
    return facts.to_unicode;
}

// Lists a ToUnicode stream whose decoding failed, naming its object id; each id is listed at most
// once across both passes.
void Scanner::note_undecodable_stream(const pdf::Object& entry, const pdf::Stream& stream) {
    const std::optional<PdfObjectId> id = entry.as_reference();
    if (!id) return;  // a stream written directly has no object to name
    const std::optional<std::string>& failure = streams.facts(stream).decode_failure;
    // insert(...).second is false for an id already noted, so a second font sharing the stream
    // adds no entry.
    if (!failure || !undecodable_noted_.insert(*id).second) return;
    lists.unreadable_streams.push_back(
        {*id, undecodable_stream_reason(document, stream, *failure, limits.max_reference_depth)});
}

// For every rendered font that is not exempt, the ToUnicode entry has to resolve to a CMap stream
// that parses, and every shown code must map to valid text. Any PdfError from resolution, decoding
// or parsing stops the pass at once.
Status Scanner::inspect_rendered_unicode_mappings() {
    const std::uint64_t depth = limits.max_reference_depth;
    // Every stream and CMap is still read (reading one can end the
    // inspection); only the findings of a list not kept are not made.
    const bool mapping = demand.keeps(GatedList::UnicodeMapping);
    auto add_mapping_finding = [&](const FontUse& use, std::string_view text) {
        if (mapping) lists.unicode_mapping_failures.push_back(font_failure(use.object_id, use.description, text));
    };
    const auto walked = recorded_fonts();
    for (const auto& [key, use] : walked) {
        // Fonts never rendered, with no shown bytes or with no font object are skipped; so is a
        // font entry that does not resolve to a dictionary.
        if (!use.rendered || use.shown_bytes.empty() || use.font == nullptr) continue;
        auto resolved = resolve_optional(document, *use.font, depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        const pdf::Dictionary* font = *resolved ? (*resolved)->as_dictionary() : nullptr;
        if (font == nullptr) continue;

        auto exempt = unicode_mapping_exception(document, *font, use.subtype, use.shown_bytes,
                                                limits.max_decoded_stream_size, depth, streams);
        if (!exempt) return unexpected(std::move(exempt).error());
        if (*exempt) continue;

        const pdf::Object* to_unicode = font->find("ToUnicode");
        if (to_unicode == nullptr) {
            // Only a Type 3 font whose encoding comes from /Differences marks the missing-CMap
            // finding for the PDF/A-1 exempt list as well.
            bool differences = false;
            if (use.subtype == "Type3") {
                // The lenient reader: a Type 3 font names its own glyphs.
                auto encoding = font_encodings::read_font_encoding(
                    document, *font, depth, font_encodings::GlyphNameCheck::Lenient, &streams.differences());
                if (!encoding) return unexpected(std::move(encoding).error());
                differences = *encoding && (*encoding)->from_differences;
            }
            invalid_unicode_mapping(use, "does not define a ToUnicode CMap for rendered text", differences);
            continue;
        }
        auto target = resolve_optional(document, *to_unicode, depth);
        if (!target) return unexpected(std::move(target).error());
        // An entry that resolves to no object gives a finding, but only to a kept UnicodeMapping
        // list.
        if (*target == nullptr) {
            add_mapping_finding(use, "has an unresolved ToUnicode entry");
            continue;
        }
        const pdf::Stream* stream = (*target)->as_stream();
        if (stream == nullptr) {
            add_mapping_finding(use, "has a ToUnicode entry that is not a CMap stream");
            continue;
        }
        auto cmap = to_unicode_cmap(*stream);
        if (!cmap) return unexpected(std::move(cmap).error());
        note_undecodable_stream(*to_unicode, *stream);
        if (!**cmap) {
            add_mapping_finding(use, "has a malformed ToUnicode CMap");
            continue;
        }
        const UnicodeCmap& map = ***cmap;
        // Depends on its own list only, so disallowed values are reported even when the
        // UnicodeMapping findings are not kept.
        if (demand.keeps(GatedList::UnicodeValue) && map.has_disallowed_value())
            lists.unicode_value_failures.push_back(
                font_failure(use.object_id, use.description,
                             "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"));

        std::vector<std::string> codes;
        if (use.subtype == "Type0") {
            const pdf::Object* encoding = font->find("Encoding");
            // A Type0 font without /Encoding gets no code check and no finding here.
            if (encoding == nullptr) continue;
            auto decoder = cmaps.decoder(document, *encoding, limits.max_decoded_stream_size, depth);
            if (!decoder) return unexpected(std::move(decoder).error());
            // What follows only finds codes the mapping lacks.
            if (!mapping) continue;
            // The shown text is split into codes by the encoding CMap; text that cannot be split
            // gives one finding and no code lookup.
            auto split = use.shown_text->codes(**decoder);
            if (!split) {
                invalid_unicode_mapping(use, "has rendered codes that cannot be decoded", false);
                continue;
            }
            codes = std::move(*split);
        } else {
            if (!mapping) continue;
            codes.reserve(use.shown_bytes.size());
            // A simple font's codes are single bytes, so the shown bytes "AB" check the codes "A"
            // and "B".
            for (char byte : use.shown_bytes) codes.emplace_back(1, byte);
        }
        for (const std::string& code : codes) {
            // Whether the code's destination is valid text, told without
            // copying it: fonts that share the map look up the same codes.
            if (!map.maps_to_text(code)) {
                add_mapping_finding(use, "has rendered character codes missing from or invalid in its ToUnicode CMap");
                // At most one finding per font: the first missing or invalid code ends the font's
                // check.
                break;
            }
        }
    }
    return std::monostate{};
}

// For each font with text runs and a readable ToUnicode map, every run that no /ActualText
// encloses is split into codes and checked for Private Use Area values; each font gets at most one
// finding.
Status Scanner::inspect_unicode_pua_actual_text() {
    const std::uint64_t depth = limits.max_reference_depth;
    // Worked out once for the whole document: the (page, MCID) pairs of marked content that
    // /ActualText covers.
    const MarkedContentRefSet covered = actual_text_mcid_coverage(document);
    const auto walked = recorded_fonts();
    for (const auto& [key, use] : walked) {
        if (use.text_runs.empty() || use.font == nullptr) continue;
        auto resolved = resolve_optional(document, *use.font, depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        const pdf::Dictionary* font = *resolved ? (*resolved)->as_dictionary() : nullptr;
        if (font == nullptr) continue;
        const pdf::Object* to_unicode = font->find("ToUnicode");
        // A font without a ToUnicode stream maps nothing, so it cannot map into the Private Use
        // Area and is skipped.
        if (to_unicode == nullptr) continue;
        auto target = resolve_optional(document, *to_unicode, depth);
        if (!target) return unexpected(std::move(target).error());
        const pdf::Stream* stream = *target ? (*target)->as_stream() : nullptr;
        if (stream == nullptr) continue;
        auto cmap = to_unicode_cmap(*stream);
        if (!cmap) return unexpected(std::move(cmap).error());
        // Every font that shows text passes here, whatever its exemption
        // from a ToUnicode CMap: a map that cannot be read is listed for all.
        note_undecodable_stream(*to_unicode, *stream);
        // A malformed map adds no finding in this pass; inspect_rendered_unicode_mappings reports
        // it.
        if (!**cmap) continue;
        const UnicodeCmap& map = ***cmap;

        const pdf::Object* encoding = use.subtype == "Type0" ? font->find("Encoding") : nullptr;
        if (use.subtype == "Type0" && encoding == nullptr) continue;  // every run would be skipped
        // Without the list, the runs are read only as far as the CMap of the
        // encoding is made (making it can end the inspection).
        const bool keep = demand.keeps(GatedList::UnicodePuaActualText);
        if (!keep && encoding == nullptr) continue;
        // Built lazily on the first run that is not covered, then reused for the font's other
        // runs.
        std::shared_ptr<const CmapDecoder> decoder;
        std::vector<std::string> codes;
        for (const FontTextRun& run : use.text_runs) {
            if (run.in_actual_text) continue;
            // A run lacking a page or an MCID cannot be matched against the coverage and is
            // checked.
            if (run.page && run.mcid && covered.contains({*run.page, *run.mcid})) continue;
            if (encoding != nullptr) {
                if (!decoder) {
                    auto built = cmaps.decoder(document, *encoding, limits.max_decoded_stream_size, depth);
                    if (!built) return unexpected(std::move(built).error());
                    decoder = std::move(*built);
                }
                // When the list is not kept, the loop stops once the decoder is built, since
                // building it can still end the inspection.
                if (!keep) break;
                auto split = decoder->codes(run.bytes);
                // A run that the encoding CMap cannot split is passed over here without a finding.
                if (!split) continue;
                codes = std::move(*split);
            } else {
                // The buffer is reused across runs; the Type0 branch replaces it by moving, this
                // branch clears it and refills it with one-byte codes.
                codes.clear();
                for (char byte : run.bytes) codes.emplace_back(1, byte);
            }
            if (map.maps_pua(codes)) {
                lists.unicode_pua_actual_text_failures.push_back(font_failure(
                    use.object_id, use.description,
                    "maps rendered text to the Unicode Private Use Area without enclosing /ActualText"));
                // One finding per font is enough, so the remaining runs are not checked.
                break;
            }
        }
    }
    return std::monostate{};
}

}  // namespace vornel::font_embedding
