// The rendered-code checks: every code that content rendered with a font must
// select a glyph other than .notdef, present in the embedded program, whose
// width there matches the font dictionary's. One pass per program kind, each
// over the recorded fonts in key order and each code once per font.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "font_embedding/scanner.hpp"
#include "fonts/font_encodings.hpp"
#include "platform/checked_arithmetic.hpp"

namespace vornel::font_embedding {

namespace {

using object_resolution::resolve_optional;

// Binds `name` to the result of `expr`, returning its error from the caller.
#define VORNEL_TRY(name, expr)  \
    auto name = (expr);         \
    if (!name) return unexpected(std::move(name).error())

// Shared by every pass, so a .notdef finding for a byte reads the same whichever program kind
// found it; the CID text serves the two Type0 passes.
constexpr std::string_view kNotdefByte = "references the .notdef glyph for a rendered byte";
constexpr std::string_view kNotdefCid = "references the .notdef glyph for a rendered CID";

// A width finding unless the two widths are within 1.0 of each other; a
// difference that is not a number fails.
bool widths_differ(double program, double dictionary) { return !(std::fabs(program - dictionary) <= 1.0); }

// Collects each byte value once, in ascending order, through a 256-entry flag table, so the order
// of the shown bytes never matters: "BAB" gives {0x41, 0x42}, and empty input gives an empty list.
std::vector<std::uint8_t> distinct_bytes(std::string_view bytes) {
    std::array<bool, 256> seen{};
    for (char byte : bytes) seen[static_cast<unsigned char>(byte)] = true;
    std::vector<std::uint8_t> out;
    for (unsigned code = 0; code < 256; ++code)
        if (seen[code]) out.push_back(static_cast<std::uint8_t>(code));
    return out;
}

// Sorts a copy and drops repeats, so {5, 0, 5} gives {0, 5} and CID 0, when shown, always comes
// first.
std::vector<std::uint16_t> distinct_cids(std::span<const std::uint16_t> cids) {
    std::vector<std::uint16_t> out(cids.begin(), cids.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The font dictionary a pass examines; null for a font without shown bytes
// or whose object is not a dictionary.
Expected<const pdf::Dictionary*, PdfError> examined_dictionary(const pdf::Document& document, const FontUse& font,
                                                               std::uint64_t depth) {
    // A font with no object or no shown bytes yields null as a success, not an error, so a pass
    // skips it quietly.
    if (font.font == nullptr || font.shown_bytes.empty()) return static_cast<const pdf::Dictionary*>(nullptr);
    // A resolution error, such as exceeding the reference depth, ends the whole pass through the
    // macro rather than skipping only this font.
    VORNEL_TRY(resolved, resolve_optional(document, *font.font, depth));
    // Streams are turned away before the dictionary test, so only a plain dictionary object is
    // examined.
    if (*resolved == nullptr || (*resolved)->as_stream() != nullptr)
        return static_cast<const pdf::Dictionary*>(nullptr);
    // May still be null for objects of other kinds, which every caller treats as a font to skip.
    return (*resolved)->as_dictionary();
}

// The glyph name a simple font's encoding gives a code: its /Differences
// entry, else its name in the base encoding.
std::optional<std::string_view> encoded_glyph_name(const SimpleFontEncoding& encoding, std::uint8_t code) {
    // A /Differences entry wins over the base encoding for the same code.
    if (auto found = encoding.differences.find(code); found != encoding.differences.end()) return found->second;
    // Without a /Differences entry the base encoding alone decides.
    if (encoding.base) return font_encodings::glyph_name(*encoding.base, code);
    // With neither a /Differences entry nor a base encoding there is no name; each pass handles
    // that in its own way: the .notdef pass ignores the code, the Type 1 pass falls back to the
    // program's encoding, the Type 3 pass skips it, and the CFF pass uses the program's code map.
    return std::nullopt;
}

// /FirstChar and /Widths of a simple font.
struct DeclaredWidths {
    std::optional<std::int64_t> first_char;
    const pdf::Array* widths = nullptr;

    // Both entries are needed; without either one, no code has a declared width.
    bool present() const { return first_char.has_value() && widths != nullptr; }

    // The /Widths entry of a code read as a number; none when the code lies
    // outside the array or the entry is not a number.
    Expected<std::optional<float>, PdfError> width_of(const pdf::Document& document, std::uint8_t code,
                                                      std::uint64_t depth) const {
        // A font lacking /FirstChar or /Widths declares no width for any code.
        if (!present()) return std::optional<float>{};
        // Codes below /FirstChar have no entry; with /FirstChar 32, code 31 gets none.
        if (*first_char > static_cast<std::int64_t>(code)) return std::optional<float>{};
        // code - FirstChar without overflow: the difference is not negative.
        const std::uint64_t index = std::uint64_t{code} - static_cast<std::uint64_t>(*first_char);
        // With /FirstChar 32 and 95 widths, code 65 reads index 33, while code 127 gives index 95
        // and no width.
        if (index >= widths->size()) return std::optional<float>{};
        // Resolution errors propagate; an entry that is not a number yields none.
        return object_resolution::resolved_float(document, (*widths)[static_cast<std::size_t>(index)], depth);
    }
};

// Absent entries leave present() false instead of failing; only resolution errors fail.
Expected<DeclaredWidths, PdfError> declared_widths(const pdf::Document& document, const pdf::Dictionary& font,
                                                   std::uint64_t depth) {
    VORNEL_TRY(first, object_resolution::resolved_integer(document, font, "FirstChar", depth));
    VORNEL_TRY(widths, object_resolution::resolved_array(document, font, "Widths", depth));
    return DeclaredWidths{*first, *widths};
}

// The embedded program of a descriptor entry when it is a stream whose
// /Subtype is exactly `subtype` (any stream when `subtype` is empty).
Expected<const pdf::Stream*, PdfError> program_stream(const pdf::Document& document, const pdf::Dictionary& font,
                                                      std::string_view key, std::string_view subtype,
                                                      std::uint64_t depth) {
    // The value returned for every "no program" outcome, which callers skip.
    const pdf::Stream* none = nullptr;
    // The program is reached through /FontDescriptor, so a font without a descriptor has no
    // program here.
    VORNEL_TRY(descriptor, font_descriptor_dictionary(document, font, depth));
    if (*descriptor == nullptr) return none;
    VORNEL_TRY(stream, resolved_stream(document, **descriptor, key, depth));
    // When no subtype is required, any stream under the key is accepted as it stands.
    if (*stream == nullptr || subtype.empty()) return *stream;
    // Used with "Type1C" for simple CFF fonts and "CIDFontType0C" for CIDFontType0 descendants; a
    // missing /Subtype counts as a mismatch.
    VORNEL_TRY(name, object_resolution::resolved_name(document, (*stream)->dictionary, "Subtype", depth));
    if (!*name || **name != subtype) return none;
    return *stream;
}

// The four simple font subtypes whose codes are single bytes mapped through a simple encoding.
bool simple_subtype(std::string_view subtype) {
    return subtype == "TrueType" || subtype == "MMType1" || subtype == "Type1" || subtype == "Type3";
}
// Type1 and MMType1 fonts share the Type 1 and CFF program checks.
bool type1_subtype(std::string_view subtype) { return subtype == "Type1" || subtype == "MMType1"; }

}  // namespace

// Decodes and reads a Type 1 program once per stream; every later caller for the same stream gets
// the same shared, immutable facts.
Expected<std::shared_ptr<const Type1ProgramFacts>, PdfError> type1_stream_facts(const pdf::Document& document,
                                                                                const pdf::Stream& stream,
                                                                                std::uint64_t max_decoded_stream_size,
                                                                                FontStreamMemo& streams) {
    // The per-stream record in the memo, created on first use; it is where the parsed facts are
    // cached.
    FontStreamFacts& facts = streams.facts(stream);
    if (!facts.type1) {
        VORNEL_TRY(program, streams.decoded(document, stream, max_decoded_stream_size));
        // The reading is charged before parsing, as two budget bytes per decoded byte: a
        // 10,000-byte program spends 20,000. If the spend fails, the error returns before anything
        // is stored, so the stream is not marked as read.
        VORNEL_TRY(spent, streams.spend_font_parts(saturating_multiply((*program)->bytes().size(),
                                                                       kType1ReadingBytesPerProgramByte)));
        // Stored as a const shared object, so fonts sharing the stream read one copy and none can
        // alter it.
        facts.type1 = std::make_shared<const Type1ProgramFacts>(type1_program_facts((*program)->bytes()));
    }
    return facts.type1;
}

// Returns a copy of the built-in encoding found in the cached facts; a /FontFile stream of any
// /Subtype is accepted.
Expected<std::optional<Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    const pdf::Document& document, const pdf::Dictionary& font, std::uint64_t max_decoded_stream_size,
    std::uint64_t max_reference_depth, FontStreamMemo& streams) {
    // An empty subtype makes program_stream accept the /FontFile stream without checking its
    // /Subtype.
    VORNEL_TRY(stream, program_stream(document, font, "FontFile", {}, max_reference_depth));
    if (*stream == nullptr) return std::optional<Type1ProgramEncoding>{};
    VORNEL_TRY(facts, type1_stream_facts(document, **stream, max_decoded_stream_size, streams));
    return std::optional<Type1ProgramEncoding>((*facts)->encoding);
}

// Adds at most one .notdef finding per font: for a simple font the first shown byte whose encoded
// name is .notdef, for a Type0 font any shown CID 0.
Status Scanner::inspect_rendered_notdef_codes() {
    const std::uint64_t depth = limits.max_reference_depth;
    // Like every pass, this walks the recorded fonts in key order; the key itself is unused.
    for (const auto& [key, font] : recorded_fonts()) {
        // Fonts of other subtypes, such as CIDFont descendants recorded on their own, are left out
        // of this pass.
        if (!simple_subtype(font.subtype) && font.subtype != "Type0") continue;
        VORNEL_TRY(dictionary, examined_dictionary(document, font, depth));
        if (*dictionary == nullptr) continue;
        if (font.subtype != "Type0") {
            VORNEL_TRY(encoding, simple_font_encoding(document, **dictionary, depth));
            // Walks the raw shown bytes rather than distinct ones, since the loop stops at the
            // first hit anyway; a byte with no encoded name is not a finding.
            for (char byte : font.shown_bytes) {
                auto name = encoded_glyph_name(*encoding, static_cast<std::uint8_t>(byte));
                if (name && *name == ".notdef") {
                    lists.notdef_glyph_failures.push_back(font_failure(font.object_id, font.description, kNotdefByte));
                    break;
                }
            }
            continue;
        }
        // Read unresolved, because the CMap decoder accepts either a name or a stream reference.
        const pdf::Object* encoding = (*dictionary)->find("Encoding");
        if (encoding == nullptr) continue;
        // Decoders come from the CMap memo; a failure to build one ends the pass.
        VORNEL_TRY(decoder, cmaps.decoder(document, *encoding, limits.max_decoded_stream_size, depth));
        auto cids = font.shown_text->cids(**decoder);
        // Shown bytes that cannot be cut into codes by this CMap give no CIDs and no finding.
        if (!cids) continue;
        if (std::find(cids->begin(), cids->end(), std::uint16_t{0}) != cids->end())
            lists.notdef_glyph_failures.push_back(font_failure(font.object_id, font.description, kNotdefCid));
    }
    return std::monostate{};
}

// Checks TrueType fonts only where the code-to-glyph lookup is determined: symbolic fonts without
// a base encoding, or non-symbolic fonts with a MacRoman or WinAnsi base and either no
// /Differences or accepted ones.
Status Scanner::inspect_rendered_truetype_glyphs() {
    const std::uint64_t depth = limits.max_reference_depth;
    for (const auto& [key, font] : recorded_fonts()) {
        if (font.subtype != "TrueType" || !font.embedded || !font.rendered) continue;
        VORNEL_TRY(dictionary, examined_dictionary(document, font, depth));
        if (*dictionary == nullptr) continue;
        const pdf::Dictionary& font_dictionary = **dictionary;
        VORNEL_TRY(descriptor, font_descriptor_dictionary(document, font_dictionary, depth));
        if (*descriptor == nullptr) continue;
        VORNEL_TRY(flags, object_resolution::resolved_integer(document, **descriptor, "Flags", depth));
        // Value 4 is the Symbolic flag of /Flags; a missing /Flags counts as non-symbolic.
        const bool symbolic = *flags && (**flags & 4) != 0;

        VORNEL_TRY(encoding, truetype_encoding(document, font_dictionary, limits.max_decoded_stream_size, depth,
                                               streams));
        // A symbolic font that names a base encoding is not checked.
        if (symbolic && encoding->base_encoding) continue;
        if (!symbolic && (!encoding->base_encoding ||
                          (*encoding->base_encoding != "MacRomanEncoding" &&
                           *encoding->base_encoding != "WinAnsiEncoding") ||
                          (encoding->has_differences && !encoding->differences_accepted)))
            continue;

        // Read straight from the descriptor, with no /Subtype test on the stream.
        VORNEL_TRY(stream, resolved_stream(document, **descriptor, "FontFile2", depth));
        if (*stream == nullptr) continue;
        // The program's facts, lookups and advances, each read once for all
        // fonts that share it.
        const std::uint64_t max_size = limits.max_decoded_stream_size;
        VORNEL_TRY(program, streams.truetype_glyph_facts(document, **stream, max_size));
        // A program whose facts could not be read is skipped as a whole.
        if (!*program) continue;
        const TrueTypeGlyphFacts& truetype = **program;
        VORNEL_TRY(widths, declared_widths(document, font_dictionary, depth));

        // A non-symbolic font's codes are looked up through its base
        // encoding alone: /Differences do not apply to the lookup.
        std::optional<font_encodings::FontEncoding> lookup;
        if (!symbolic) {
            const pdf::Dictionary base(std::vector<pdf::Dictionary::Entry>{
                {"Type", pdf::Object::name("Font")},
                {"Encoding", pdf::Object::name(std::string(*encoding->base_encoding))}});
            VORNEL_TRY(read, font_encodings::read_font_encoding(document, base, depth,
                                                                font_encodings::GlyphNameCheck::Lenient));
            lookup = std::move(*read);
        }

        for (std::uint8_t code : distinct_bytes(font.shown_bytes)) {
            std::optional<std::uint16_t> glyph;
            // Symbolic fonts look the byte up in the program itself.
            if (symbolic) {
                VORNEL_TRY(found, streams.truetype_symbolic_glyph(document, **stream, max_size, code));
                glyph = *found;
            } else if (lookup) {
                // Only a code that the base encoding maps to exactly one character is looked up;
                // any other code is left without a glyph and gets a presence finding.
                if (auto character = single_encoded_character(*lookup, code)) {
                    VORNEL_TRY(found, streams.truetype_glyph_index(document, **stream, max_size,
                                                                   static_cast<std::uint32_t>(*character)));
                    glyph = *found;
                }
            }
            // Glyph 0 is .notdef in a TrueType program. It still passes the presence check below
            // when the program has glyphs, so its width is compared too.
            if (glyph && *glyph == 0)
                lists.notdef_glyph_failures.push_back(font_failure(font.object_id, font.description, kNotdefByte));
            // A glyph index counts as present only below the glyph count: with 100 glyphs, index
            // 99 is present and index 100 is not.
            if (!glyph || !truetype.glyph_count || *truetype.glyph_count <= *glyph) {
                lists.glyph_presence_failures.push_back(font_failure(
                    font.object_id, font.description,
                    fmt::format("has no embedded TrueType glyph for rendered byte {}", code)));
                continue;
            }
            VORNEL_TRY(declared, widths->width_of(document, code, depth));
            // Without a declared width or a units-per-em value, there is nothing to compare.
            if (!*declared || !truetype.units_per_em) continue;
            VORNEL_TRY(advance, streams.truetype_advance(document, **stream, max_size, *glyph));
            if (!*advance) continue;
            // Converts to the 1000-unit glyph space of /Widths: an advance of 1229 at 2048 units
            // per em gives 600.098, within 1.0 of a declared 600 but not of 602.
            const double program_width = **advance * 1000.0 / *truetype.units_per_em;
            if (widths_differ(program_width, **declared))
                lists.glyph_width_failures.push_back(font_failure(
                    font.object_id, font.description,
                    fmt::format("has rendered byte {} width {:.3f} in its embedded TrueType program but {:.3f} in "
                                "/Widths",
                                code, program_width, static_cast<double>(**declared))));
        }
    }
    return std::monostate{};
}

// For Type1 and MMType1 fonts with a /FontFile program, names each shown code, then checks that
// the name is not .notdef, that the program has a charstring for it, and that the program width
// matches /Widths.
Status Scanner::inspect_rendered_type1_glyphs() {
    const std::uint64_t depth = limits.max_reference_depth;
    for (const auto& [key, font] : recorded_fonts()) {
        if (!type1_subtype(font.subtype) || !font.embedded || !font.rendered) continue;
        VORNEL_TRY(dictionary, examined_dictionary(document, font, depth));
        if (*dictionary == nullptr) continue;
        VORNEL_TRY(stream, program_stream(document, **dictionary, "FontFile", {}, depth));
        if (*stream == nullptr) continue;
        VORNEL_TRY(facts, type1_stream_facts(document, **stream, limits.max_decoded_stream_size, streams));
        const Type1ProgramFacts& program = **facts;
        // A program in which the reading found no charstring gives no grounds for presence or
        // width findings, so the font is skipped.
        if (program.char_names.empty()) continue;
        VORNEL_TRY(encoding, simple_font_encoding(document, **dictionary, depth));
        VORNEL_TRY(widths, declared_widths(document, **dictionary, depth));

        for (std::uint8_t code : distinct_bytes(font.shown_bytes)) {
            std::optional<std::string_view> name = encoded_glyph_name(*encoding, code);
            // When the font's encoding names nothing, the program's built-in code map is used
            // first, then StandardEncoding if the program declares it.
            if (!name) {
                if (auto built_in = program.encoding.codes.find(code); built_in != program.encoding.codes.end())
                    name = built_in->second;
                else if (program.encoding.uses_standard_encoding)
                    name = font_encodings::glyph_name(PredefinedEncoding::Standard, code);
            }
            // A code that no encoding names is treated as .notdef, so it gets a .notdef finding
            // and, unless the program has a .notdef charstring, a presence finding.
            const std::string_view glyph = name ? *name : std::string_view(".notdef");
            if (glyph == ".notdef")
                lists.notdef_glyph_failures.push_back(font_failure(font.object_id, font.description, kNotdefByte));
            if (program.char_names.find(std::string(glyph)) == program.char_names.end())
                lists.type1_glyph_presence_failures.push_back(
                    font_failure(font.object_id, font.description,
                                 fmt::format("has no embedded Type1 glyph for rendered byte {}", code)));
            // A glyph whose width the program does not give (its charstring
            // starts with another command) is not compared.
            if (!widths->present()) continue;
            const auto width = program.widths.find(std::string(glyph));
            if (width == program.widths.end()) continue;
            const double program_width = width->second;
            // A code outside /Widths counts as width 0 here, so a program width of 500 for it
            // gives a finding.
            VORNEL_TRY(declared, widths->width_of(document, code, depth));
            const double dictionary_width = *declared ? static_cast<double>(**declared) : 0.0;
            if (widths_differ(program_width, dictionary_width))
                lists.glyph_width_failures.push_back(font_failure(
                    font.object_id, font.description,
                    fmt::format("has rendered byte {} width {:.3f} in its embedded Type1 program but {:.3f} in /Widths",
                                code, program_width, dictionary_width)));
        }
    }
    return std::monostate{};
}

// Type 3 glyphs live in the font dictionary's /CharProcs, so, unlike the other passes, no embedded
// flag is required; only a dictionary under /CharProcs is examined.
Status Scanner::inspect_rendered_type3_glyphs() {
    const std::uint64_t depth = limits.max_reference_depth;
    for (const auto& [key, font] : recorded_fonts()) {
        if (font.subtype != "Type3" || !font.rendered) continue;
        VORNEL_TRY(dictionary, examined_dictionary(document, font, depth));
        if (*dictionary == nullptr) continue;
        const pdf::Object* char_procs_entry = (*dictionary)->find("CharProcs");
        if (char_procs_entry == nullptr) continue;
        VORNEL_TRY(char_procs_object, resolve_optional(document, *char_procs_entry, depth));
        // A stream under /CharProcs is refused before the dictionary test.
        if (*char_procs_object == nullptr || (*char_procs_object)->as_stream() != nullptr) continue;
        const pdf::Dictionary* char_procs = (*char_procs_object)->as_dictionary();
        if (char_procs == nullptr) continue;
        VORNEL_TRY(encoding, simple_font_encoding(document, **dictionary, depth));
        VORNEL_TRY(widths, declared_widths(document, **dictionary, depth));

        for (std::uint8_t code : distinct_bytes(font.shown_bytes)) {
            auto name = encoded_glyph_name(*encoding, code);
            // A code that no encoding names is skipped entirely, with no .notdef or presence
            // finding.
            if (!name) continue;
            if (*name == ".notdef")
                lists.notdef_glyph_failures.push_back(font_failure(font.object_id, font.description, kNotdefByte));
            // Stays 0 when the procedure is missing or is not a stream, so a declared width of 500
            // still gives a width finding beside the presence finding.
            double program_width = 0;
            const pdf::Object* entry = char_procs->find(*name);
            const pdf::Object* procedure = nullptr;
            if (entry != nullptr) {
                VORNEL_TRY(resolved, resolve_optional(document, *entry, depth));
                procedure = *resolved;
            }
            // A null object counts as a missing procedure; the finding goes in the same list as
            // the Type 1 presence findings.
            if (procedure == nullptr || procedure->is_null()) {
                lists.type1_glyph_presence_failures.push_back(
                    font_failure(font.object_id, font.description,
                                 fmt::format("has no Type3 /CharProcs entry for rendered byte {}", code)));
            } else if (const pdf::Stream* stream = procedure->as_stream()) {
                VORNEL_TRY(width, streams.type3_width(document, *stream, limits.max_decoded_stream_size));
                // A procedure whose width cannot be read counts as width 0.
                program_width = width->value_or(0.0);
            }
            VORNEL_TRY(declared, widths->width_of(document, code, depth));
            // Only codes inside /FirstChar and /Widths are compared.
            if (!*declared) continue;
            if (widths_differ(program_width, **declared))
                lists.glyph_width_failures.push_back(font_failure(
                    font.object_id, font.description,
                    fmt::format("has rendered Type3 byte {} width {:.3f} in its /CharProc but {:.3f} in /Widths", code,
                                program_width, static_cast<double>(**declared))));
        }
    }
    return std::monostate{};
}

// For Type1 and MMType1 fonts whose /FontFile3 stream has /Subtype Type1C: finds each shown code's
// glyph in the CFF program and checks presence, .notdef and width.
Status Scanner::inspect_rendered_cff_glyphs() {
    const std::uint64_t depth = limits.max_reference_depth;
    for (const auto& [key, font] : recorded_fonts()) {
        if (!type1_subtype(font.subtype) || !font.embedded || !font.rendered) continue;
        VORNEL_TRY(dictionary, examined_dictionary(document, font, depth));
        if (*dictionary == nullptr) continue;
        VORNEL_TRY(stream, program_stream(document, **dictionary, "FontFile3", "Type1C", depth));
        if (*stream == nullptr) continue;
        // The program's glyph lookup, read once for all fonts that share it.
        VORNEL_TRY(lookup, streams.cff_glyph_lookup(document, **stream, limits.max_decoded_stream_size));
        // A lookup holding no program facts skips the font.
        if (!**lookup) continue;
        const CffGlyphLookup& cff = ***lookup;
        VORNEL_TRY(encoding, simple_font_encoding(document, **dictionary, depth));
        VORNEL_TRY(widths, declared_widths(document, **dictionary, depth));

        for (std::uint8_t code : distinct_bytes(font.shown_bytes)) {
            // By the font's encoding when it names the glyph, else through the
            // program's own encoding.
            auto name = encoded_glyph_name(*encoding, code);
            // Starts from the program's own code map, indexed by the byte value.
            std::optional<std::uint32_t> glyph = cff.glyph_by_code[code];
            if (name) {
                // A name from the font's encoding overrides the code map: when /Differences names
                // code 65 "Alpha" and the program has no such glyph, the code has no glyph even if
                // the program's map gives it one.
                const auto found = cff.glyph_by_name.find(*name);
                glyph = found == cff.glyph_by_name.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
            }
            if (!glyph) {
                lists.type1_glyph_presence_failures.push_back(
                    font_failure(font.object_id, font.description,
                                 fmt::format("has no embedded Type1C glyph for rendered byte {}", code)));
                continue;
            }
            // Glyph 0 is .notdef in a CFF program.
            if (*glyph == 0)
                lists.notdef_glyph_failures.push_back(font_failure(font.object_id, font.description, kNotdefByte));
            // The program's own width: its charstring's width operand (or
            // the Private DICT's defaultWidthX) scaled by FontMatrix[0].
            // FreeType's advance would be rounded to whole program units. The
            // widths are those the charstrings and the Private DICT give,
            // fractions kept, each read once per program and glyph.
            if (!cff.widths_readable) continue;
            VORNEL_TRY(program_width,
                       streams.cff_glyph_width(document, **stream, limits.max_decoded_stream_size, *glyph));
            if (!*program_width) continue;
            VORNEL_TRY(declared, widths->width_of(document, code, depth));
            if (!*declared) continue;
            if (widths_differ(**program_width, **declared))
                lists.glyph_width_failures.push_back(font_failure(
                    font.object_id, font.description,
                    fmt::format("has rendered byte {} width {:.3f} in its embedded Type1C program but {:.3f} in "
                                "/Widths",
                                code, **program_width, static_cast<double>(**declared))));
        }
    }
    return std::monostate{};
}

// For rendered Type0 fonts, decodes the shown bytes to CIDs through /Encoding and checks them
// against the first descendant: CIDFontType0 through the CFF routine below, CIDFontType2 here
// through its /CIDToGIDMap and /FontFile2 program.
Status Scanner::inspect_rendered_cid_glyphs() {
    const std::uint64_t depth = limits.max_reference_depth;
    for (const auto& [key, font] : recorded_fonts()) {
        if (font.subtype != "Type0" || !font.rendered) continue;
        VORNEL_TRY(dictionary, examined_dictionary(document, font, depth));
        if (*dictionary == nullptr) continue;
        const pdf::Object* encoding = (*dictionary)->find("Encoding");
        if (encoding == nullptr) continue;
        VORNEL_TRY(decoder, cmaps.decoder(document, *encoding, limits.max_decoded_stream_size, depth));
        const auto cids = font.shown_text->cids(**decoder);
        // Without decodable, non-empty CIDs there is nothing to check for this font.
        if (!cids || cids->empty()) continue;
        VORNEL_TRY(descendant, first_descendant_dictionary(document, **dictionary, depth));
        if (*descendant == nullptr) continue;
        VORNEL_TRY(subtype, object_resolution::resolved_name(document, **descendant, "Subtype", depth));
        if (!*subtype) continue;
        if (**subtype == "CIDFontType0") {
            // The delegate's result carries nothing but a possible error, which propagates.
            VORNEL_TRY(checked, inspect_rendered_cff_cidfont_glyphs(font, **descendant, *cids));
            continue;
        }
        if (**subtype != "CIDFontType2") continue;

        const pdf::Object* map_entry = (*descendant)->find("CIDToGIDMap");
        // A CIDFontType2 without a /CIDToGIDMap entry is not checked.
        if (map_entry == nullptr) continue;
        VORNEL_TRY(stream, program_stream(document, **descendant, "FontFile2", {}, depth));
        if (*stream == nullptr) continue;
        const std::uint64_t max_size = limits.max_decoded_stream_size;
        VORNEL_TRY(program, streams.truetype_glyph_facts(document, **stream, max_size));
        if (!*program) continue;
        const TrueTypeGlyphFacts& truetype = **program;
        VORNEL_TRY(map, resolve_cid_to_gid_map(document, *map_entry, limits.max_decoded_stream_size, depth, streams));
        VORNEL_TRY(widths, parse_cid_widths(document, depth, **descendant));

        for (std::uint16_t cid : distinct_cids(*cids)) {
            // CID 0 always selects .notdef; it gets that finding and no further checks.
            if (cid == 0) {
                lists.notdef_glyph_failures.push_back(font_failure(font.object_id, font.description, kNotdefCid));
                continue;
            }
            // When the resolved map is null or gives no glyph for the CID, the CID is skipped
            // without a presence finding, unlike in the CIDFontType0 routine.
            const std::optional<std::uint16_t> glyph = *map ? (*map)->glyph_for(cid) : std::nullopt;
            if (!glyph) continue;
            // With 100 glyphs, a map that gives glyph 100 fails presence.
            if (!truetype.glyph_count || *truetype.glyph_count <= *glyph) {
                lists.glyph_presence_failures.push_back(
                    font_failure(font.object_id, font.description,
                                 fmt::format("has no embedded CIDFontType2 glyph for rendered CID {}", cid)));
                continue;
            }
            // The declared width comes from the descendant's /W, or its /DW for CIDs not listed
            // there.
            auto declared = widths->width_for(cid);
            if (!truetype.units_per_em || !declared) continue;
            VORNEL_TRY(advance, streams.truetype_advance(document, **stream, max_size, *glyph));
            if (!*advance) continue;
            // The same 1000-unit scaling as for simple TrueType fonts: 1229 at 2048 units per em
            // gives 600.098.
            const double program_width = **advance * 1000.0 / *truetype.units_per_em;
            if (widths_differ(program_width, *declared))
                lists.glyph_width_failures.push_back(font_failure(
                    font.object_id, font.description,
                    fmt::format("has rendered CID {} width {:.3f} in its embedded CIDFontType2 program but {:.3f} in "
                                "/DW",
                                cid, program_width, *declared)));
        }
    }
    return std::monostate{};
}

// Called only from the CID pass, with the CIDs already decoded, so it neither resolves the Type0
// font nor decodes bytes.
Status Scanner::inspect_rendered_cff_cidfont_glyphs(const FontUse& font, const pdf::Dictionary& descendant,
                                                    std::span<const std::uint16_t> cids) {
    const std::uint64_t depth = limits.max_reference_depth;
    VORNEL_TRY(stream, program_stream(document, descendant, "FontFile3", "CIDFontType0C", depth));
    // A descendant without a CIDFontType0C program under /FontFile3 adds no findings.
    if (*stream == nullptr) return std::monostate{};
    VORNEL_TRY(lookup, streams.cff_glyph_lookup(document, **stream, limits.max_decoded_stream_size));
    if (!**lookup) return std::monostate{};
    const CffGlyphLookup& cff = ***lookup;
    // A CID-keyed program maps every CID of its charset to its lowest glyph.
    // A program without CIDFont operators (no ROS in its Top DICT) has no
    // charset of CIDs: ISO 32000-1 (9.7.4.2) uses the CIDs directly as glyph
    // indices, so CID c is glyph c when the program has that many glyphs.
    // The map is the program's, read once for all fonts that share it.
    const auto glyph_of = [&](std::uint16_t cid) -> std::optional<std::uint32_t> {
        // With 300 glyphs, CID 299 is glyph 299 and CID 300 has none, which gives a presence
        // finding.
        if (!cff.cid_keyed) return cid < cff.glyph_count ? std::optional<std::uint32_t>(cid) : std::nullopt;
        return cff.glyph_of_cid(cid);
    };
    VORNEL_TRY(widths, parse_cid_widths(document, depth, descendant));

    for (std::uint16_t cid : distinct_cids(cids)) {
        // CID 0 is reported as .notdef and not looked up.
        if (cid == 0) {
            lists.notdef_glyph_failures.push_back(font_failure(font.object_id, font.description, kNotdefCid));
            continue;
        }
        const std::optional<std::uint32_t> glyph = glyph_of(cid);
        if (!glyph) {
            lists.glyph_presence_failures.push_back(
                font_failure(font.object_id, font.description,
                             fmt::format("has no embedded CIDFontType0C glyph for rendered CID {}", cid)));
            continue;
        }
        const std::optional<double> declared = widths->width_for(cid);
        // Widths are compared only when the program's widths could be read and /W or /DW declares
        // one for the CID.
        if (!cff.widths_readable || !declared) continue;
        // The width comes from the stream memo, read once per program and glyph.
        VORNEL_TRY(width, streams.cff_glyph_width(document, **stream, limits.max_decoded_stream_size, *glyph));
        if (!*width) continue;
        const double program_width = **width;
        if (widths_differ(program_width, *declared))
            lists.glyph_width_failures.push_back(font_failure(
                font.object_id, font.description,
                fmt::format("has rendered CID {} width {:.3f} in its embedded CIDFontType0C program but {:.3f} in /W "
                            "or /DW",
                            cid, program_width, *declared)));
    }
    return std::monostate{};
}

#undef VORNEL_TRY

}  // namespace vornel::font_embedding
