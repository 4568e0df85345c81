// Font records and the checks of the font dictionary: every font content
// used becomes one record, checked once.
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "document/text_strings.hpp"
#include "font_embedding/scanner.hpp"
#include "platform/font/font_acceptance.hpp"
#include "platform/font/sfnt.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::font_embedding {

namespace {

using object_resolution::resolve_optional;
using object_resolution::resolved_name;

// A font whose /Subtype is not one of these seven names is never recorded by record_font, so none
// of its dictionary or program checks run. The two CIDFont names are here because record_font
// reaches a descendant through the same loop as the font that content selected.
constexpr std::array<std::string_view, 7> kRecognisedSubtypes = {
    "Type1", "MMType1", "TrueType", "Type3", "Type0", "CIDFontType0", "CIDFontType2"};

// The font types that content may select with Tf; a CIDFont is reached only
// through the Type0 font that descends to it.
constexpr std::array<std::string_view, 5> kSelectableSubtypes = {"Type0", "Type1", "MMType1", "Type3", "TrueType"};

// Only a Type1 or MMType1 font whose /BaseFont is one of these fourteen names is spared the
// /FirstChar, /LastChar and /Widths checks in inspect_font_dictionary; other subtypes ignore this
// list.
constexpr std::array<std::string_view, 14> kStandardFonts = {
    "Times-Roman",     "Times-Bold",          "Times-Italic",          "Times-BoldItalic", "Helvetica",
    "Helvetica-Bold",  "Helvetica-Oblique",   "Helvetica-BoldOblique", "Courier",          "Courier-Bold",
    "Courier-Oblique", "Courier-BoldOblique", "Symbol",                "ZapfDingbats"};

// The order matters: font_is_embedded uses the position of a key as the index into a stream's
// usable_as_font_file verdicts, and inspect_font_dictionary reports only the first key, in this
// order, whose stream has an unsupported /Subtype.
constexpr std::array<std::string_view, 3> kFontFileKeys = {"FontFile", "FontFile2", "FontFile3"};

// A linear search comparing each element with `value` as a string_view, used for the short
// constant lists above.
template <class List>
bool contains(const List& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// The message is the font's description, a space, then the finding text. `object_id` is passed
// through unchanged and is nullopt for a font written directly in a dictionary.
RuleFailure font_failure(const std::optional<PdfObjectId>& object_id, std::string_view description,
                         std::string_view text) {
    return {fmt::format("{} {}", description, text), object_id};
}

// An indirect descendant is named by its own object, for example "descendant font object 12 0", so
// findings about a CIDFont shared by several Type0 fonts read the same whichever parent led to it;
// a direct one can only be named through its parent.
std::string describe_descendant(const pdf::Object& element, std::string_view parent_description) {
    if (auto id = element.as_reference()) return fmt::format("descendant font object {} {}", id->number, id->generation);
    return fmt::format("direct descendant font of {}", parent_description);
}

// An indirect element is keyed by its object id, so every Type0 font that points at the same
// CIDFont finds one record; a direct element gets a text key. From record_font the location
// already ends in "/descendant 0", giving "<location>/descendant 0/direct".
ResourceKey object_key(const pdf::Object& element, std::string_view location) {
    if (auto id = element.as_reference()) return ResourceKey(*id);
    return ResourceKey(fmt::format("{}/direct", location));
}

// Six ASCII capitals then '+': "ABCDEF+Garamond" passes, while "ABCDEf+Garamond", "ABCDE+Garamond"
// and the bare "ABCDEF" fail. The size test runs first so name[6] is never read past the end.
bool is_subset_font_name(std::string_view name) {
    if (name.size() < 7 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Yields null when /FontDescriptor is absent, resolves to nothing, or is not a dictionary; only a
// resolution error such as an exceeded reference depth is returned as an error.
Expected<const pdf::Dictionary*, PdfError> font_descriptor_dictionary(const pdf::Document& document,
                                                                      const pdf::Dictionary& font,
                                                                      std::uint64_t max_reference_depth) {
    const pdf::Object* entry = font.find("FontDescriptor");
    if (entry == nullptr) return static_cast<const pdf::Dictionary*>(nullptr);
    auto resolved = resolve_optional(document, *entry, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    return *resolved ? (*resolved)->as_dictionary() : nullptr;
}

// Only the first element of /DescendantFonts is ever looked at. Null comes back when the entry is
// absent, is not an array, is empty, or its first element is not a dictionary.
Expected<const pdf::Dictionary*, PdfError> first_descendant_dictionary(const pdf::Document& document,
                                                                       const pdf::Dictionary& font,
                                                                       std::uint64_t max_reference_depth) {
    // A typed null pointer, so each early return converts to the value alternative of the Expected
    // rather than needing a cast at each site.
    const pdf::Dictionary* const none = nullptr;
    const pdf::Object* entry = font.find("DescendantFonts");
    if (entry == nullptr) return none;
    auto resolved = resolve_optional(document, *entry, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Array* array = *resolved ? (*resolved)->as_array() : nullptr;
    if (array == nullptr || array->empty()) return none;
    auto first = resolve_optional(document, array->front(), max_reference_depth);
    if (!first) return unexpected(std::move(first).error());
    return *first ? (*first)->as_dictionary() : none;
}

// Null when `key` is absent or does not resolve to a stream; a dictionary or other object under
// the key is treated exactly like a missing one.
Expected<const pdf::Stream*, PdfError> resolved_stream(const pdf::Document& document,
                                                       const pdf::Dictionary& dictionary, std::string_view key,
                                                       std::uint64_t max_reference_depth) {
    const pdf::Object* entry = dictionary.find(key);
    if (entry == nullptr) return static_cast<const pdf::Stream*>(nullptr);
    auto resolved = resolve_optional(document, *entry, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    return *resolved ? (*resolved)->as_stream() : nullptr;
}

// FreeType's acceptance is asked first; the program must then also pass the table checks of our
// own sfnt reader, and any CFF table inside it must keep its glyph INDEX offsets within its data.
bool usable_sfnt(font_files::FontAcceptance& fonts, std::string_view program) {
    // FreeType reads the tables of a face only when they are needed, so it
    // opens a font whose last tables were cut off, or whose CFF table has
    // INDEX offsets that run past its data; such a font is damaged all the
    // same.
    if (!fonts.accepts_sfnt(program)) return false;
    const std::optional<font_files::SfntFont> font = font_files::SfntFont::parse(program);
    // When our own reader cannot parse the data at all, FreeType's acceptance stands as the
    // verdict.
    if (!font) return true;
    if (!font->tables_within_data()) return false;
    const std::optional<std::string_view> cff = font->table("CFF ");
    return !cff || cff_glyph_indexes_intact(*cff);
}

// Both must hold: FreeType opens the bare CFF data and its glyph INDEX offsets stay within the
// data.
bool usable_bare_cff(font_files::FontAcceptance& fonts, std::string_view program) {
    return fonts.accepts_bare_cff(program) && cff_glyph_indexes_intact(program);
}

// A textual check only; nothing is parsed here. A program starting "%!FontType1" that contains
// "eexec" anywhere passes, as does data opening with the PFB ASCII-segment marker and holding a
// binary-segment marker further on.
bool valid_font_program(std::string_view program) {
    // A Type 1 program in its plain form opens with either header the Type 1
    // font format allows and holds the eexec section.
    if ((program.starts_with("%!PS-AdobeFont") || program.starts_with("%!FontType1")) &&
        program.find("eexec") != std::string_view::npos)
        return true;
    // The PFB form: an ASCII segment first, a binary segment somewhere.
    return program.starts_with("\x80\x01") && program.find("\x80\x02") != std::string_view::npos;
}

namespace {

// Whether a font program is usable under the descriptor key `key`, read from
// its decoded data.
Expected<bool, PdfError> program_usable_as(const pdf::Document& document, const pdf::Stream& stream,
                                           std::string_view key, std::uint64_t max_decoded_stream_size,
                                           std::uint64_t max_reference_depth, FontStreamMemo& streams) {
    // The decode error that comes back here ends the whole inspection; data that simply fails to
    // decode is reported through decoded() and only makes the program unusable.
    auto program = streams.decoded(document, stream, max_decoded_stream_size);
    if (!program) return unexpected(std::move(program).error());
    // A program that cannot be decoded is not usable.
    if (!(*program)->decoded()) return false;
    const std::string_view bytes = (*program)->bytes();
    // Verdicts are kept per stream in `facts`, so a program shared by several fonts or descriptors
    // is judged once and later calls read the stored answer.
    FontStreamFacts& facts = streams.facts(stream);
    if (key == "FontFile") {
        if (!valid_font_program(bytes)) return false;
        // A program in which no glyph can be read (cut before its
        // charstrings, or its encrypted part destroyed) is no font. Our
        // reader asks for the "RD" or "-|" of each charstring; FreeType's
        // Type 1 driver has the last word.
        auto type1 = type1_stream_facts(document, stream, max_decoded_stream_size, streams);
        if (!type1) return unexpected(std::move(type1).error());
        // Our own reader is tried first; FreeType is consulted only when the reader counted no
        // charstrings, and its answer is stored in the same fact.
        if (!facts.type1_glyphs_found) {
            if ((*type1)->charstrings > 0) {
                facts.type1_glyphs_found = true;
            } else {
                // FreeType's open is spent before it is made: a program
                // whose text makes it rescan or remake more than the total
                // holds ends the load here.
                if (auto spent = streams.spend_font_parts((*type1)->freetype_open_work); !spent)
                    return unexpected(std::move(spent).error());
                // The memory limit is set before the FreeType call and checked right after it;
                // without that order an open that used too much memory would pass unnoticed.
                streams.limit_freetype_memory();
                facts.type1_glyphs_found = streams.acceptance().finds_type1_glyphs(bytes);
                if (auto held = streams.freetype_memory_within_bound(); !held) return unexpected(std::move(held).error());
            }
        }
        return *facts.type1_glyphs_found;
    }
    // Shared by /FontFile2 and by /FontFile3 with /Subtype /OpenType. The open cost is spent
    // before FreeType runs and the glyph-name cost after, so either budget can end the load even
    // when the program turns out unusable.
    const auto sfnt = [&]() -> Expected<bool, PdfError> {
        if (!facts.accepted_as_sfnt) {
            if (auto spent = streams.spend_freetype_open(bytes); !spent) return unexpected(std::move(spent).error());
            streams.limit_freetype_memory();
            const bool usable = usable_sfnt(streams.acceptance(), bytes);
            if (auto held = streams.freetype_memory_within_bound(); !held) return unexpected(std::move(held).error());
            if (auto spent = streams.spend_glyph_names_opened(bytes); !spent)
                return unexpected(std::move(spent).error());
            // The verdict is stored only after every budget check has passed; an error on the way
            // returns before it, leaving the fact unset.
            facts.accepted_as_sfnt = usable;
        }
        return *facts.accepted_as_sfnt;
    };
    if (key == "FontFile2") return sfnt();
    // Under /FontFile3 the stream's own /Subtype decides the reader: the two bare CFF names,
    // OpenType as sfnt, and anything else, a missing name included, makes the program unusable.
    auto subtype = resolved_name(document, stream.dictionary, "Subtype", max_reference_depth);
    if (!subtype) return unexpected(std::move(subtype).error());
    if (*subtype == "Type1C" || *subtype == "CIDFontType0C") {
        if (!facts.accepted_as_bare_cff) {
            if (auto spent = streams.spend_freetype_open(bytes); !spent) return unexpected(std::move(spent).error());
            streams.limit_freetype_memory();
            const bool usable = usable_bare_cff(streams.acceptance(), bytes);
            if (auto held = streams.freetype_memory_within_bound(); !held) return unexpected(std::move(held).error());
            facts.accepted_as_bare_cff = usable;
        }
        return *facts.accepted_as_bare_cff;
    }
    if (*subtype == "OpenType") return sfnt();
    return false;
}

}  // namespace

// A font counts as embedded when any of the three descriptor keys holds a usable program, tried in
// kFontFileKeys order so the first usable one ends the search. No descriptor, or no stream under
// any key, gives false. Verdicts are stored per stream and key index, so one stream named under
// two keys is judged separately for each.
Expected<bool, PdfError> font_is_embedded(const pdf::Document& document, const pdf::Dictionary& font,
                                          std::uint64_t max_decoded_stream_size,
                                          std::uint64_t max_reference_depth, FontStreamMemo& streams) {
    auto descriptor = font_descriptor_dictionary(document, font, max_reference_depth);
    if (!descriptor) return unexpected(std::move(descriptor).error());
    if (*descriptor == nullptr) return false;
    for (std::size_t index = 0; index < kFontFileKeys.size(); ++index) {
        auto stream = resolved_stream(document, **descriptor, kFontFileKeys[index], max_reference_depth);
        if (!stream) return unexpected(std::move(stream).error());
        if (*stream == nullptr) continue;
        // Decided once per program: a decode or reading that failed the
        // first time ended the inspection, and a later one would give what
        // the first gave.
        std::optional<bool>& usable = streams.facts(**stream).usable_as_font_file[index];
        if (!usable) {
            auto read = program_usable_as(document, **stream, kFontFileKeys[index], max_decoded_stream_size,
                                          max_reference_depth, streams);
            if (!read) return unexpected(std::move(read).error());
            usable = *read;
        }
        if (*usable) return true;
    }
    return false;
}

Scanner::Scanner(const pdf::Document& document_in, const SafetyLimits& limits_in)
    : document(document_in), limits(limits_in), streams(limits_in.max_decoded_stream_size), cmaps(&streams) {}

// The same members as the first constructor, except that the stream memo decodes through the
// caller's `decoding`, which carries the load's budget of decoded bytes.
Scanner::Scanner(const pdf::Document& document_in, const SafetyLimits& limits_in, StreamDecoding& decoding)
    : document(document_in),
      limits(limits_in),
      streams(limits_in.max_decoded_stream_size, decoding),
      cmaps(&streams) {}

// Adds a later use to an existing record. The runs become a new list, old runs then new, kept in
// joined_runs_ so the record can refer to it. Shown text is joined only for a visible use, with
// shown_bytes taken again from the joined text; a use in mode 3 adds runs but no bytes.
void Scanner::append_use(FontUse& record, std::int64_t rendering_mode, const content_support::ShownText& shown_bytes,
                         std::span<const FontTextRun> runs) {
    if (!runs.empty()) {
        auto& joined = joined_runs_.emplace_back(record.text_runs.begin(), record.text_runs.end());
        joined.insert(joined.end(), runs.begin(), runs.end());
        record.text_runs = joined;
    }
    if (rendering_mode != 3 && !shown_bytes.empty()) {
        auto& joined = joined_bytes_.emplace_back(content_support::ShownText::joined(*record.shown_text, shown_bytes));
        record.shown_bytes = joined.distinct_bytes();
        record.shown_text = &joined;
    }
}

// Records the selected font and, for a Type0 font, its chain of first descendants. Each newly
// reached font gets its dictionary checks, its type-specific checks and, when visible and not
// Type3 or Type0, the embedding check before its record is stored. A font whose key is already
// recorded only has this use appended.
Status Scanner::record_font(const SelectedFont& selected, std::int64_t rendering_mode,
                            const content_support::ShownText& shown_bytes,
                            std::span<const FontTextRun> runs) {
    const std::uint64_t depth = limits.max_reference_depth;
    recorded_.clear();  // made again from `fonts` when a pass next asks
    // A chain of Type0 fonts is followed in a loop: each turn records one
    // font and, for a Type0 font, goes on with its first descendant, which
    // gets no bytes and no runs of its own.
    SelectedFont current = selected;
    // A static empty text, so a descendant's record can keep a pointer to it after this call
    // returns.
    static const content_support::ShownText kNothingShown;
    // The first record stores this address, so the caller's shown text must live as long as the
    // scanner's records.
    const content_support::ShownText* shown = &shown_bytes;
    // The keys this call added to type0_descents, so they can be taken out again once the descent
    // ends.
    std::vector<ResourceKey> descending;
    Status result = std::monostate{};
    for (;;) {
        // A known key stops the loop: its checks already ran, and its own descent ran when it was
        // first recorded.
        if (auto known = fonts.find(current.key); known != fonts.end()) {
            append_use(known->second, rendering_mode, *shown, runs);
            break;
        }
        auto resolved = resolve_optional(document, *current.font, depth);
        if (!resolved) return unexpected(std::move(resolved).error());
        const pdf::Dictionary* font = *resolved ? (*resolved)->as_dictionary() : nullptr;
        // Nothing is recorded for an object that is not a dictionary; inspect_selected_font
        // reports such a font when it is shown visibly.
        if (font == nullptr) break;
        auto subtype_name = resolved_name(document, *font, "Subtype", depth);
        if (!subtype_name) return unexpected(std::move(subtype_name).error());
        // A missing /Subtype records nothing, which is why font_subtype_failures stays empty.
        if (!*subtype_name) break;
        std::string subtype = utf8::decode_lossy(**subtype_name);
        if (!contains(kRecognisedSubtypes, subtype)) break;

        std::optional<PdfObjectId> object_id;
        if (const PdfObjectId* id = current.key.object_id()) object_id = *id;
        // An error from the dictionary checks or from the type-specific checks returns before the
        // record is stored, so no half-checked font is recorded.
        if (auto done = inspect_font_dictionary(*font, object_id, current.location, subtype); !done) return done;
        Status checked = std::monostate{};
        if (subtype == "TrueType") checked = inspect_truetype_font(*font, object_id, current.location);
        else if (subtype == "Type0") checked = inspect_composite_font(*font, object_id, current.location, rendering_mode);
        else if (subtype == "Type1") checked = inspect_type1_subset_font(*font, object_id, current.location);
        if (!checked) return checked;

        bool embedded = false;
        // Rendering mode 3 is invisible text, and a Type3 or Type0 font has no program of its own
        // to look for, so these keep `embedded` false.
        if (rendering_mode != 3 && subtype != "Type3" && subtype != "Type0") {
            auto found = font_is_embedded(document, *font, limits.max_decoded_stream_size, depth, streams);
            if (!found) return unexpected(std::move(found).error());
            embedded = *found;
        }
        FontUse record{current.font, current.location, shown->distinct_bytes(), shown, runs, subtype, object_id, embedded,
                       rendering_mode != 3};
        fonts.emplace(current.key, std::move(record));

        if (subtype != "Type0") break;
        // A Type0 font already on the chain being descended stops the descent instead of looping.
        if (!type0_descents.insert(current.key).second) break;
        descending.push_back(current.key);
        const pdf::Object* entry = font->find("DescendantFonts");
        if (entry == nullptr) break;
        auto descendants = resolve_optional(document, *entry, depth);
        if (!descendants) return unexpected(std::move(descendants).error());
        const pdf::Array* array = *descendants ? (*descendants)->as_array() : nullptr;
        if (array == nullptr || array->empty()) break;
        // Only the first descendant is followed; its key comes from object_key, so a shared
        // indirect CIDFont maps to one record.
        const pdf::Object& element = array->front();
        SelectedFont next{&element, describe_descendant(element, current.location),
                          object_key(element, current.location + "/descendant 0")};
        current = std::move(next);
        shown = &kNothingShown;
        runs = {};
    }
    // Only the chain of the call in progress stays in type0_descents; the keys this call added are
    // removed before it returns normally.
    for (const ResourceKey& key : descending) type0_descents.erase(key);
    return result;
}

// Checks only the font that content selected, not its descendants. An object that is not a
// dictionary is kept for the unembedded list when rendered and ignored otherwise. A /Subtype that
// is absent, null or not a name Tf may select, such as /CIDFontType2, gives one font_type_failures
// entry, which can sit beside the /Type finding for the same font.
Status Scanner::inspect_selected_font(const SelectedFont& selected, bool rendered) {
    const std::uint64_t depth = limits.max_reference_depth;
    std::optional<PdfObjectId> object_id;
    if (const PdfObjectId* id = selected.key.object_id()) object_id = *id;
    auto resolved = resolve_optional(document, *selected.font, depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    const pdf::Dictionary* font = *resolved ? (*resolved)->as_dictionary() : nullptr;
    if (font == nullptr) {
        if (rendered) fonts_without_dictionary.emplace_back(selected.key, RuleFailure{selected.location, object_id});
        return std::monostate{};
    }
    const pdf::Object* entry = font->find("Subtype");
    const pdf::Object* subtype = nullptr;
    if (entry != nullptr) {
        auto value = resolve_optional(document, *entry, depth);
        if (!value) return unexpected(std::move(value).error());
        if (*value != nullptr && !(*value)->is_null()) subtype = *value;
    }
    // A subtype given as a string or number is not a name, falls through and is reported with its
    // written value.
    if (subtype != nullptr) {
        if (auto name = subtype->as_name(); name && contains(kSelectableSubtypes, *name)) return std::monostate{};
    }
    const std::string written = subtype == nullptr ? std::string("a missing /Subtype")
                                                   : "/Subtype " + object_message_string(*subtype);
    lists.font_type_failures.push_back(font_failure(
        object_id, selected.location,
        fmt::format("has {} instead of /Type0, /Type1, /MMType1, /Type3 or /TrueType", written)));
    return std::monostate{};
}

// The checks every recorded font gets, whatever its subtype, before its type-specific checks in
// record_font.
Status Scanner::inspect_font_dictionary(const pdf::Dictionary& font,
                                        const std::optional<PdfObjectId>& object_id,
                                        const std::string& description,
                                        std::string_view subtype) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto type = resolved_name(document, font, "Type", depth);
    if (!type) return unexpected(std::move(type).error());
    // An absent or non-name /Type gives an empty optional, which never equals "Font", so it is
    // reported like a wrong name.
    if (*type != "Font")
        lists.font_type_failures.push_back(
            font_failure(object_id, description, "has a missing or invalid /Type instead of /Font"));

    auto base_font = resolved_name(document, font, "BaseFont", depth);
    if (!base_font) return unexpected(std::move(base_font).error());
    // Type3 fonts are exempt from /BaseFont; every other recorded subtype, CIDFonts included,
    // needs the name.
    if (subtype != "Type3" && !*base_font)
        lists.base_font_failures.push_back(font_failure(object_id, description, "has a missing or invalid /BaseFont"));

    // TrueType and Type3 fonts always have their widths checked, Type1 and MMType1 unless named as
    // a standard font, and Type0 and CIDFont types never.
    bool widths_examined = false;
    if (subtype == "TrueType" || subtype == "Type3") {
        widths_examined = true;
    } else if (subtype == "Type1" || subtype == "MMType1") {
        widths_examined = !(*base_font && contains(kStandardFonts, **base_font));
    }
    if (widths_examined) {
        auto first = object_resolution::resolved_integer(document, font, "FirstChar", depth);
        if (!first) return unexpected(std::move(first).error());
        auto last = object_resolution::resolved_integer(document, font, "LastChar", depth);
        if (!last) return unexpected(std::move(last).error());
        if (!*first)
            lists.first_char_failures.push_back(
                font_failure(object_id, description, "has a missing or invalid /FirstChar"));
        if (!*last)
            lists.last_char_failures.push_back(
                font_failure(object_id, description, "has a missing or invalid /LastChar"));
        auto widths = object_resolution::resolved_array(document, font, "Widths", depth);
        if (!widths) return unexpected(std::move(widths).error());
        bool sized = false;
        std::int64_t difference = 0;
        std::int64_t count = 0;
        // With /FirstChar 32 and /LastChar 126 the count is 126 - 32 + 1 = 95, so /Widths needs 95
        // entries. A /LastChar more than one below /FirstChar gives a negative count, and values
        // whose difference overflows 64 bits are caught by the GCC and Clang overflow builtins;
        // both count as a wrong size.
        if (*first && *last && *widths && !__builtin_sub_overflow(**last, **first, &difference) &&
            !__builtin_add_overflow(difference, std::int64_t{1}, &count)) {
            sized = count >= 0 && static_cast<std::uint64_t>(count) == (*widths)->size();
        }
        // A missing /FirstChar or /LastChar also yields this finding, since no size can then be
        // computed.
        if (!sized)
            lists.widths_failures.push_back(font_failure(
                object_id, description, "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"));
    }

    auto descriptor = font_descriptor_dictionary(document, font, depth);
    if (!descriptor) return unexpected(std::move(descriptor).error());
    if (*descriptor == nullptr) return std::monostate{};
    // Streams without a /Subtype or with a bare CFF name are passed over; the first remaining one
    // is reported and ends the loop, so a font gets at most one finding per list. /OpenType goes
    // only to the PDF/A-1 list.
    for (std::string_view key : kFontFileKeys) {
        auto stream = resolved_stream(document, **descriptor, key, depth);
        if (!stream) return unexpected(std::move(stream).error());
        if (*stream == nullptr) continue;
        auto name = resolved_name(document, (*stream)->dictionary, "Subtype", depth);
        if (!name) return unexpected(std::move(name).error());
        if (!*name || **name == "Type1C" || **name == "CIDFontType0C") continue;
        const std::string text = fmt::format("uses unsupported embedded font subtype /{}", utf8::decode_lossy(**name));
        lists.font_file_subtype_pdfa1_failures.push_back(font_failure(object_id, description, text));
        if (**name != "OpenType")
            lists.font_file_subtype_pdfa2_failures.push_back(font_failure(object_id, description, text));
        break;
    }
    return std::monostate{};
}

// Called for /Type1 only, not /MMType1. A font whose /BaseFont lacks the subset prefix is skipped;
// for a subset, a missing descriptor counts the same as a descriptor without a /CharSet string.
Status Scanner::inspect_type1_subset_font(const pdf::Dictionary& font,
                                          const std::optional<PdfObjectId>& object_id,
                                          const std::string& description) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto base_font = resolved_name(document, font, "BaseFont", depth);
    if (!base_font) return unexpected(std::move(base_font).error());
    if (!*base_font || !is_subset_font_name(**base_font)) return std::monostate{};
    auto descriptor = font_descriptor_dictionary(document, font, depth);
    if (!descriptor) return unexpected(std::move(descriptor).error());
    bool has_charset = false;
    if (*descriptor != nullptr) {
        auto charset = object_resolution::resolved_string(document, **descriptor, "CharSet", depth);
        if (!charset) return unexpected(std::move(charset).error());
        has_charset = charset->has_value();
    }
    if (!has_charset)
        lists.missing_charset_failures.push_back(
            font_failure(object_id, description, "is a Type1 subset without a descriptor /CharSet string"));
    return std::monostate{};
}

}  // namespace vornel::font_embedding
