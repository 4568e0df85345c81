#include "fonts/truetype.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>
#include <utility>

#include "document/shared_facts.hpp"
#include "fonts/font_encodings.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/font/sfnt.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::font_embedding {

namespace {

using font_files::CmapRecord;
using font_files::CmapSubtable;
using font_files::CmapTable;
using font_files::read_u16;
using font_files::SfntFont;

// The character of each MacRomanEncoding code, through the predefined
// encoding's glyph names and the Adobe Glyph List; 0 where the encoding names
// no glyph or the glyph is not one character. Built once per process.
const std::array<char32_t, 256>& mac_roman_characters() {
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> characters{};
        for (std::size_t code = 0; code < characters.size(); ++code) {
            auto name = font_encodings::glyph_name(PredefinedEncoding::MacRoman, static_cast<std::uint8_t>(code));
            if (!name) continue;
            auto text = font_encodings::glyph_name_text(*name);
            if (!text) continue;
            std::size_t position = 0;
            std::optional<char32_t> character = utf8::decode_next(*text, position);
            if (character && position == text->size()) characters[code] = *character;
        }
        return characters;
    }();
    return table;
}

// The lowest MacRomanEncoding code of a character, if it has one.
std::optional<std::uint32_t> lowest_mac_roman_code(std::uint32_t character) {
    if (character == 0) return std::nullopt;
    const std::array<char32_t, 256>& characters = mac_roman_characters();
    for (std::uint32_t code = 0; code < characters.size(); ++code)
        if (characters[code] == character) return code;
    return std::nullopt;
}

bool is_unicode_subtable(std::uint16_t platform, std::uint16_t encoding) {
    return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}

bool is_other_subtable(std::uint16_t platform, std::uint16_t encoding) {
    return (platform == 1 && encoding != 0) || (platform == 3 && encoding != 0 && encoding != 1 && encoding != 10);
}

// Formats whose lookups can give a glyph; the others are asked for nothing.
bool maps_codes(std::uint16_t format) {
    switch (format) {
        case 0: case 2: case 4: case 6: case 10: case 12: case 13: return true;
        default: return false;
    }
}

}  // namespace

CmapSubtables read_cmap_subtables(const CmapTable& cmap) {
    CmapSubtables subtables;
    RecordSubtables& readable = subtables.readable;
    readable.records_.reserve(std::min<std::size_t>(cmap.declared_count(), cmap.records_that_fit()));
    // The check of the subtable at each offset, whichever record reached it
    // first: its place among the distinct subtables, none when it cannot be
    // read.
    SharedFacts<std::optional<std::uint32_t>, std::uint32_t> checked;
    // A record like the one before it (the same offset, or the same
    // platform and encoding) is answered without a search.
    std::optional<std::uint32_t> previous;
    std::optional<CmapRecord> previous_record;
    for (std::uint32_t i = 0; i < cmap.declared_count(); ++i) {
        const auto record = cmap.record(static_cast<std::uint16_t>(i));
        if (!record) {
            subtables.cut = true;
            break;
        }
        if (!previous_record || previous_record->offset != record->offset) {
            previous = checked.get(record->offset, [&]() -> std::optional<std::uint32_t> {
                auto subtable = cmap.subtable(*record);
                if (!subtable) return std::nullopt;
                readable.distinct_.push_back(*subtable);
                return static_cast<std::uint32_t>(readable.distinct_.size() - 1);
            });
        }
        if (!previous) {
            subtables.cut = true;
            break;
        }
        readable.records_.push_back({record->platform_id, record->encoding_id, *previous});
        if (!previous_record || previous_record->platform_id != record->platform_id ||
            previous_record->encoding_id != record->encoding_id)
            subtables.encodings.insert({record->platform_id, record->encoding_id});
        previous_record = record;
    }
    subtables.checked = checked.derivations();
    return subtables;
}

std::optional<TrueTypeCmapSummary> cmap_summary(const RawTrueType* truetype) {
    if (truetype == nullptr || !truetype->cmap) return std::nullopt;
    return TrueTypeCmapSummary{truetype->cmap->declared_count(), truetype->cmap_subtables().has(3, 0)};
}

std::optional<TrueTypeCmapSummary> program_cmap_summary(std::string_view program) {
    const std::optional<RawTrueType> truetype = RawTrueType::parse(program);
    return cmap_summary(truetype ? &*truetype : nullptr);
}

std::uint64_t truetype_cmap_check_bytes(std::string_view program) {
    const auto font = SfntFont::parse(program);
    if (!font) return 0;
    const auto table = font->table("cmap");
    if (!table) return 0;
    const auto cmap = CmapTable::parse(*table);
    if (!cmap) return 0;
    std::unordered_set<std::uint32_t> offsets;
    std::optional<std::uint32_t> previous;
    std::uint64_t bytes = 0;
    for (std::uint32_t i = 0; i < cmap->declared_count(); ++i) {
        const auto record = cmap->record(static_cast<std::uint16_t>(i));
        if (!record) break;
        bytes = saturating_add(bytes, 8);
        if (record->offset != previous && offsets.insert(record->offset).second)
            bytes = saturating_add(bytes, font_files::cmap_subtable_check_bytes(*table, record->offset));
        previous = record->offset;
    }
    return bytes;
}

std::optional<RawTrueType> RawTrueType::parse(std::string_view program) {
    const auto font = SfntFont::parse(program);
    if (!font) return std::nullopt;
    RawTrueType raw;
    const auto head = font->table("head");
    if (head && head->size() >= 20) {
        const std::uint16_t units = *read_u16(*head, 18);
        if (units != 0) raw.units_per_em = units;
    }
    if (const auto hhea = font->table("hhea"); hhea && hhea->size() >= 36) {
        const std::uint16_t metrics = *read_u16(*hhea, 34);
        if (metrics != 0) raw.number_of_h_metrics = metrics;
    }
    raw.hmtx = font->table("hmtx");

    const auto maxp = font->table("maxp");
    const auto loca = font->table("loca");
    if (maxp && maxp->size() >= 6) {
        raw.glyph_count = *read_u16(*maxp, 4);
    } else if (head && head->size() >= 52 && *read_u16(*head, 50) <= 1 && loca) {
        const std::size_t offset_size = *read_u16(*head, 50) == 0 ? 2 : 4;
        if (loca->size() % offset_size == 0 && loca->size() >= offset_size)
            raw.glyph_count = static_cast<std::uint32_t>(loca->size() / offset_size - 1);
    }
    if (!raw.glyph_count && raw.number_of_h_metrics && raw.hmtx && raw.hmtx->size() % 2 == 0 &&
        raw.hmtx->size() >= 4 * std::size_t{*raw.number_of_h_metrics}) {
        raw.glyph_count = static_cast<std::uint32_t>(*raw.number_of_h_metrics +
                                                     (raw.hmtx->size() - 4 * std::size_t{*raw.number_of_h_metrics}) / 2);
    }

    if (const auto table = font->table("cmap")) raw.cmap = CmapTable::parse(*table);
    if (raw.cmap) {
        // The subtables are read once, up to the first that cannot be read;
        // those that a search asks alike (same data, same question) are kept
        // once, so a lookup costs at most one step per distinct subtable.
        raw.subtables_ = read_cmap_subtables(*raw.cmap);
        const RecordSubtables& readable = raw.subtables_.readable;
        // Subtables are told apart by their place among the distinct ones
        // (one per offset); a record like the one before is passed over
        // without making its subtable.
        std::set<std::pair<int, std::uint32_t>> asked;
        std::optional<std::pair<int, std::uint32_t>> last_asked;
        const auto add = [&](std::size_t index, Ask ask, int pass) {
            const std::pair<int, std::uint32_t> key{pass, readable.subtable_of(index)};
            if (key == last_asked) return;
            last_asked = key;
            const CmapSubtable s = readable[index];
            if (!maps_codes(s.format())) return;
            if (!asked.insert(key).second) return;
            raw.steps_.push_back({s, ask});
        };
        for (std::size_t i = 0; i < readable.size(); ++i)
            if (is_unicode_subtable(readable.platform_id(i), readable.encoding_id(i))) add(i, Ask::Code, 0);
        // An unreadable subtable ends the first pass, and with it the search.
        if (!raw.subtables_.cut) {
            for (std::size_t i = 0; i < readable.size(); ++i)
                if (readable.platform_id(i) == 1 && readable.encoding_id(i) == 0) add(i, Ask::MacRomanCode, 1);
            for (std::size_t i = 0; i < readable.size(); ++i)
                if (is_other_subtable(readable.platform_id(i), readable.encoding_id(i))) add(i, Ask::Code, 2);
        }
        // The symbolic search asks every subtable that reads, whatever its
        // format (one that maps nothing gives nothing).
        std::set<std::pair<bool, std::uint32_t>> asked_symbolic;
        std::optional<std::pair<bool, std::uint32_t>> last_symbolic;
        for (std::size_t i = 0; i < readable.size(); ++i) {
            const bool symbol = readable.platform_id(i) == 3 && readable.encoding_id(i) == 0;
            const std::pair<bool, std::uint32_t> key{symbol, readable.subtable_of(i)};
            if (key == last_symbolic) continue;
            last_symbolic = key;
            if (asked_symbolic.insert(key).second)
                raw.symbolic_steps_.push_back({readable[i], symbol ? Ask::SymbolCode : Ask::Code});
        }
    }
    return raw;
}

std::optional<std::uint16_t> RawTrueType::symbolic_glyph(std::uint8_t code) const {
    for (const auto& step : symbolic_steps_) {
        if (step.ask == Ask::SymbolCode) {
            if (const auto glyph = step.subtable.lookup(0xF000u + code)) return glyph;
        }
        if (const auto glyph = step.subtable.lookup(code)) return glyph;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_index(std::uint32_t code) const {
    if (!cmap) return std::nullopt;
    const auto mac_code = lowest_mac_roman_code(code);
    for (const auto& step : steps_) {
        if (step.ask == Ask::MacRomanCode) {
            if (!mac_code) continue;
            if (const auto glyph = step.subtable.glyph(*mac_code)) return glyph;
        } else if (const auto glyph = step.subtable.glyph(code)) {
            return glyph;
        }
    }
    return std::nullopt;
}

std::uint64_t RawTrueType::kept_bytes() const {
    // A node of the set of encodings: the pair and the tree's links.
    constexpr std::uint64_t kSetNode = 48;
    return sizeof(RawTrueType) + subtables_.readable.kept_bytes() + subtables_.encodings.size() * kSetNode +
           (steps_.capacity() + symbolic_steps_.capacity()) * sizeof(Step);
}

std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint16_t glyph) const {
    if (!glyph_count || glyph >= *glyph_count || !number_of_h_metrics || !hmtx) return std::nullopt;
    const std::size_t index = glyph < *number_of_h_metrics ? glyph : *number_of_h_metrics - 1u;
    return read_u16(*hmtx, 4 * index);
}

}  // namespace vornel::font_embedding
