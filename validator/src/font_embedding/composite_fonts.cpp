// Composite fonts: the CIDSet of a subset CIDFont, the CIDToGIDMap of an
// embedded CIDFontType2 descendant, and the CMap of /Encoding (embedding,
// predefined names, CIDSystemInfo, largest CID, writing mode); and the
// readers of CID widths and CIDToGIDMaps that the glyph checks share.
#include "font_embedding/composite_fonts.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "document/object_resolution.hpp"
#include "font_embedding/scanner.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "platform/font/sfnt.hpp"

namespace vornel::font_embedding {

using object_resolution::resolve_optional;
using object_resolution::resolved_name;

// Stores the shared pointer as it is. A map that several fonts use points at the one table held in
// the stream's facts, so the bytes are not copied for each font.
CidToGidMap CidToGidMap::table(std::shared_ptr<const std::string> table) {
    CidToGidMap map;
    map.table_ = std::move(table);
    return map;
}

// The identity map has no table and gives the CID back unchanged. Otherwise it reads the two bytes
// at offset 2 × CID. For example, CID 3 reads offsets 6 and 7, and CID 65535 reads offsets 131070
// and 131071, the last two of kCidToGidTableBytes. The result is whatever read_u16 gives for that
// offset.
std::optional<std::uint16_t> CidToGidMap::glyph_for(std::uint16_t cid) const {
    if (!table_) return cid;
    return font_files::read_u16(*table_, 2 * std::size_t{cid});
}

// Builds one interval per group that can match a CID, and records in positions_ which group each
// interval came from. For example, the groups [Range 10..5, List at 20 with two entries, Range
// 30..40] give the intervals (20,21) and (30,40) and the positions [1,2]. The empty range is left
// out.
void CidWidthGroups::index_groups() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
    positions_.clear();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const WGroup& group = groups[i];
        std::uint32_t last = 0;
        if (group.kind == WGroup::Kind::Range) {
            if (group.first > group.last) continue;  // matches nothing
            last = group.last;
        } else {
            if (group.widths->empty()) continue;
            // A list starts at most at 65535 and holds at most 65536 entries, so its last CID is
            // at most 131070. That fits in uint32 even though it can pass the CID range.
            last = group.first + static_cast<std::uint32_t>(group.widths->size() - 1);
        }
        intervals.emplace_back(group.first, last);
        positions_.push_back(i);
    }
    // The index is rebuilt from scratch, and positions_ was cleared above, so calling this again
    // after changing the groups keeps the two in step.
    index_ = IntervalIndex(intervals);
}

// The outer optional is empty when no group covers the CID. The inner one is empty when the
// covering list entry was not a number.
std::optional<std::optional<double>> CidWidthGroups::covering(std::uint16_t cid) const {
    using Result = std::optional<std::optional<double>>;
    auto position = index_.first_covering(cid);
    if (!position) return Result{};
    const WGroup& group = groups[positions_[*position]];
    if (group.kind == WGroup::Kind::Range) return Result{group.width};
    // The CID lies inside the list's interval, so this subtraction is a valid index. For example,
    // a list at 20 with CID 21 reads entry 1.
    return Result{(*group.widths)[cid - group.first]};
}

// Any covering entry wins, an empty one included, so an unreadable list element does not fall back
// to /DW. /DW is used only when nothing covers the CID and /W was read to its end, and it can
// itself be empty.
std::optional<double> CidWidths::width_for(std::uint16_t cid) const {
    if (auto entry = w->covering(cid)) return *entry;
    if (w->malformed) return std::nullopt;
    return default_width;
}

// Resolution errors are passed up. A missing or non-dictionary /CIDSystemInfo, or a non-string
// /Registry or /Ordering, gives an empty result rather than an error.
Expected<std::optional<CidSystemInfo>, PdfError> cid_system_info(const pdf::Document& document,
                                                                 const pdf::Dictionary& dictionary,
                                                                 std::uint64_t max_reference_depth) {
    using Result = std::optional<CidSystemInfo>;
    const pdf::Object* entry = dictionary.find("CIDSystemInfo");
    if (entry == nullptr) return Result{};
    auto resolved = resolve_optional(document, *entry, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    // The resolved pointer can be null when the entry resolves to nothing. That is treated like a
    // missing dictionary.
    const pdf::Dictionary* info = *resolved ? (*resolved)->as_dictionary() : nullptr;
    if (info == nullptr) return Result{};
    auto registry = object_resolution::resolved_string(document, *info, "Registry", max_reference_depth);
    if (!registry) return unexpected(std::move(registry).error());
    auto ordering = object_resolution::resolved_string(document, *info, "Ordering", max_reference_depth);
    if (!ordering) return unexpected(std::move(ordering).error());
    // Both strings are resolved before this test, so an error in /Ordering is still reported when
    // /Registry is absent.
    if (!*registry || !*ordering) return Result{};
    auto supplement = object_resolution::resolved_integer(document, *info, "Supplement", max_reference_depth);
    if (!supplement) return unexpected(std::move(supplement).error());
    // /Supplement stays optional here. record_type0_system_info decides what a missing supplement
    // means.
    return Result{CidSystemInfo{std::string(**registry), std::string(**ordering), *supplement}};
}

Expected<bool, PdfError> valid_cid_to_gid_map(const pdf::Document& document, const pdf::Object& value,
                                              std::uint64_t max_reference_depth) {
    auto resolved = resolve_optional(document, value, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return false;
    // A name other than /Identity, or any object type other than a stream, is invalid. The
    // stream's content is not inspected.
    return (*resolved)->as_name() == "Identity" || (*resolved)->as_stream() != nullptr;
}

Expected<std::optional<CidToGidMap>, PdfError> resolve_cid_to_gid_map(const pdf::Document& document,
                                                                      const pdf::Object& value,
                                                                      std::uint64_t max_decoded_stream_size,
                                                                      std::uint64_t max_reference_depth,
                                                                      FontStreamMemo& streams) {
    using Result = std::optional<CidToGidMap>;
    // Gives an empty result, not an error, when the value resolves to nothing or is neither
    // /Identity nor a stream.
    auto resolved = resolve_optional(document, value, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return Result{};
    if ((*resolved)->as_name() == "Identity") return Result{CidToGidMap::identity()};
    const pdf::Stream* stream = (*resolved)->as_stream();
    if (stream == nullptr) return Result{};
    // The table is kept as a fact of the stream: the part CIDs reach, decoded
    // once however many fonts share the map, without holding the rest.
    FontStreamFacts& facts = streams.facts(*stream);
    // If the read fails, nothing is stored, so a later call for the same stream tries again. Only
    // the first kCidToGidTableBytes decoded bytes are kept.
    if (!facts.cid_to_gid_table) {
        auto head = streams.head(document, *stream, max_decoded_stream_size, kCidToGidTableBytes);
        if (!head) return unexpected(std::move(head).error());
        facts.cid_to_gid_table = std::make_shared<const std::string>(std::move(*head));
    }
    return Result{CidToGidMap::table(facts.cid_to_gid_table)};
}

namespace {

// The groups of one /W array; the lists of widths it names are read through
// `lists`, once each.
Expected<std::shared_ptr<const CidWidthGroups>, PdfError> width_groups(
    const pdf::Document& document, const pdf::Array& w, std::uint64_t max_reference_depth,
    SharedFacts<std::shared_ptr<const std::vector<std::optional<double>>>, const pdf::Array*>& lists) {
    // Walks /W through its two forms, "c [w1 w2 …]" and "c_first c_last w". At the first element
    // that fits neither form it sets malformed and stops, and the groups read before that point
    // are kept.
    CidWidthGroups widths;
    // 65536 is the number of CIDs, so list entries beyond it could never be reached.
    constexpr std::size_t kMaxList = 65536;
    // A value that is not an integer, or lies outside 0 to 65535, gives an empty CID, which the
    // caller treats as malformed. Only resolution errors are passed up as errors.
    const auto cid_at = [&](std::size_t i) -> Expected<std::optional<std::uint16_t>, PdfError> {
        auto value = object_resolution::resolved_integer(document, w[i], max_reference_depth);
        if (!value) return unexpected(std::move(value).error());
        if (!*value || **value < 0 || **value > 65535) return std::optional<std::uint16_t>{};
        return std::optional<std::uint16_t>(static_cast<std::uint16_t>(**value));
    };
    std::size_t i = 0;
    while (i < w.size()) {
        auto first = cid_at(i);
        if (!first) return unexpected(std::move(first).error());
        // Either the first element is not a CID, or a CID is the last element with nothing after
        // it.
        if (!*first || i + 1 >= w.size()) {
            widths.malformed = true;
            break;
        }
        auto next = resolve_optional(document, w[i + 1], max_reference_depth);
        if (!next) return unexpected(std::move(next).error());
        if (*next == nullptr) {
            widths.malformed = true;
            break;
        }
        if (const pdf::Array* list = (*next)->as_array()) {
            WGroup group;
            group.kind = WGroup::Kind::List;
            group.first = **first;
            // The list is read once per list array. Another group or another /W array naming the
            // same array gets the same shared vector.
            auto entries = lists.try_get(
                list, [&]() -> Expected<std::shared_ptr<const std::vector<std::optional<double>>>, PdfError> {
                    const std::size_t count = std::min(list->size(), kMaxList);
                    std::vector<std::optional<double>> read;
                    read.reserve(count);
                    for (std::size_t k = 0; k < count; ++k) {
                        auto width = object_resolution::resolved_float(document, (*list)[k], max_reference_depth);
                        if (!width) return unexpected(std::move(width).error());
                        // A non-number element is kept as an empty entry, so the entries after it
                        // stay aligned with their CIDs.
                        read.push_back(*width ? std::optional<double>(**width) : std::nullopt);
                    }
                    return std::make_shared<const std::vector<std::optional<double>>>(std::move(read));
                });
            if (!entries) return unexpected(std::move(entries).error());
            group.widths = **entries;
            widths.groups.push_back(std::move(group));
            // An over-long list still contributes its first 65536 entries as a group, and then
            // reading stops as malformed.
            if (list->size() > kMaxList) {
                widths.malformed = true;
                break;
            }
            i += 2;
        } else if ((*next)->as_integer()) {
            auto last = cid_at(i + 1);
            if (!last) return unexpected(std::move(last).error());
            std::optional<float> width;
            // The width is read only when the last CID is valid and a third element exists.
            // Otherwise width stays empty and the group is malformed.
            if (*last && i + 2 < w.size()) {
                auto value = object_resolution::resolved_float(document, w[i + 2], max_reference_depth);
                if (!value) return unexpected(std::move(value).error());
                width = *value;
            }
            if (!*last || !width) {
                widths.malformed = true;
                break;
            }
            WGroup group;
            group.kind = WGroup::Kind::Range;
            group.first = **first;
            group.last = **last;
            group.width = static_cast<double>(*width);
            widths.groups.push_back(std::move(group));
            i += 3;
        } else {
            widths.malformed = true;
            break;
        }
    }
    // The index is built on every path out of the loop, including after a break, so the groups
    // already read are usable.
    widths.index_groups();
    return std::make_shared<const CidWidthGroups>(std::move(widths));
}

}  // namespace

Expected<CidWidths, PdfError> parse_cid_widths(const pdf::Document& document, std::uint64_t max_reference_depth,
                                               const pdf::Dictionary& cid_font) {
    // This overload shares nothing between calls; each /W array is read anew.
    return parse_cid_widths(document, max_reference_depth, cid_font, nullptr);
}

Expected<CidWidths, PdfError> parse_cid_widths(const pdf::Document& document, std::uint64_t max_reference_depth,
                                               const pdf::Dictionary& cid_font, CidWidthsMemo* memo) {
    CidWidths widths;
    // A /DW that does not resolve to a number leaves default_width empty.
    if (const pdf::Object* dw = cid_font.find("DW")) {
        auto value = object_resolution::resolved_float(document, *dw, max_reference_depth);
        if (!value) return unexpected(std::move(value).error());
        if (*value) widths.default_width = static_cast<double>(**value);
    }
    auto array = object_resolution::resolved_array(document, cid_font, "W", max_reference_depth);
    if (!array) return unexpected(std::move(array).error());
    // Without a /W array the result keeps the default empty groups, which are not marked
    // malformed.
    if (*array == nullptr) return widths;
    const pdf::Array& w = **array;
    if (memo != nullptr) {
        // On a memo hit only the /W groups are reused. /DW belongs to the font dictionary and was
        // read above for this font.
        if (auto kept = memo->arrays.find(&w); kept != memo->arrays.end()) {
            widths.w = kept->second;
            return widths;
        }
    }
    // Without a memo the lists are still read once per array.
    CidWidthsMemo own;
    // Without a memo, the local memo still shares list arrays that appear more than once within
    // this one /W array.
    auto groups = width_groups(document, w, max_reference_depth, (memo != nullptr ? *memo : own).lists);
    if (!groups) return unexpected(std::move(groups).error());
    widths.w = std::move(*groups);
    // Only successful reads are memoised; after an error the array is read again next time.
    if (memo != nullptr) memo->arrays.emplace(&w, widths.w);
    return widths;
}

Expected<std::optional<std::string_view>, PdfError> resolved_cmap_reference_name(const pdf::Document& document,
                                                                                 const pdf::Dictionary& cmap,
                                                                                 std::uint64_t max_reference_depth) {
    using Result = std::optional<std::string_view>;
    const pdf::Object* entry = cmap.find("UseCMap");
    if (entry == nullptr) return Result{};
    auto resolved = resolve_optional(document, *entry, max_reference_depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (*resolved == nullptr) return Result{};
    // A /UseCMap name is returned as it is; a dictionary or stream gives its own /CMapName
    // instead.
    if (auto name = (*resolved)->as_name()) return Result{*name};
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
    // For a stream, its dictionary is used; any other object type gives an empty result.
    if (const pdf::Stream* stream = (*resolved)->as_stream()) dictionary = &stream->dictionary;
    if (dictionary == nullptr) return Result{};
    return resolved_name(document, *dictionary, "CMapName", max_reference_depth);
}

void Scanner::record_type0_system_info(const std::optional<PdfObjectId>& object_id, const std::string& description,
                                       const std::optional<CidSystemInfo>& cid_font,
                                       const std::optional<CidSystemInfo>& cmap) {
    // The PDF/A-1 list needs only a matching registry and ordering. The PDF/A-2 list also needs
    // both supplements, with the CIDFont's no greater than the CMap's. For example, CIDFont
    // supplement 4 with CMap supplement 2 fails only the PDF/A-2 list, and missing information on
    // either side fails both.
    const bool same_collection =
        cid_font && cmap && cid_font->registry == cmap->registry && cid_font->ordering == cmap->ordering;
    if (!same_collection)
        lists.cid_system_info_pdfa1_failures.push_back(font_failure(
            object_id, description, "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap"));
    // The `||` chain stops at `!same_collection`, so cid_font and cmap are known to hold values
    // before they are dereferenced.
    if (!same_collection || !cid_font->supplement || !cmap->supplement || *cid_font->supplement > *cmap->supplement)
        lists.cid_system_info_pdfa2_failures.push_back(
            font_failure(object_id, description,
                         "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and "
                         "CMap"));
}

// Only a descendant whose /BaseFont is a subset name is checked. A missing font descriptor counts
// the same as a missing /CIDSet stream.
Status Scanner::inspect_cid_subset_font(const pdf::Dictionary& descendant,
                                        const std::optional<PdfObjectId>& object_id,
                                        const std::string& description) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto base_font = resolved_name(document, descendant, "BaseFont", depth);
    if (!base_font) return unexpected(std::move(base_font).error());
    if (!*base_font || !is_subset_font_name(**base_font)) return std::monostate{};
    auto descriptor = font_descriptor_dictionary(document, descendant, depth);
    if (!descriptor) return unexpected(std::move(descriptor).error());
    bool has_cidset = false;
    if (*descriptor != nullptr) {
        auto cidset = resolved_stream(document, **descriptor, "CIDSet", depth);
        if (!cidset) return unexpected(std::move(cidset).error());
        has_cidset = *cidset != nullptr;
    }
    if (!has_cidset)
        lists.missing_cidset_failures.push_back(
            font_failure(object_id, description, "has a CIDFont subset without a descriptor /CIDSet stream"));
    return std::monostate{};
}

// Decodes the stream and reads its CMap text once per stream; later calls return a pointer to the
// stored facts. A decoding error stores nothing.
Expected<const EmbeddedCmapFacts*, PdfError> Scanner::embedded_cmap_facts(const pdf::Stream& stream) {
    FontStreamFacts& facts = streams.facts(stream);
    if (!facts.cmap) {
        auto data = streams.decoded(document, stream, limits.max_decoded_stream_size);
        if (!data) return unexpected(std::move(data).error());
        const std::string_view bytes = (*data)->bytes();
        CmapContentFacts read = cmap_content_facts(bytes);
        facts.cmap = EmbeddedCmapFacts{std::move(read.usecmap_name), read.wmode, read.maximal_cid};
    }
    return &*facts.cmap;
}

Expected<std::optional<std::uint32_t>, PdfError> Scanner::embedded_cmap_maximal_cid(const pdf::Stream& stream) {
    auto facts = embedded_cmap_facts(stream);
    if (!facts) return unexpected(std::move(facts).error());
    return (*facts)->maximal_cid;
}

Expected<SimpleFontEncoding, PdfError> Scanner::simple_font_encoding(const pdf::Document& document_in,
                                                                     const pdf::Dictionary& font,
                                                                     std::uint64_t max_reference_depth) {
    // Passes the memo of /Differences arrays so that fonts sharing one are read once.
    return font_embedding::simple_font_encoding(document_in, font, max_reference_depth, &streams.differences());
}

Expected<CidWidths, PdfError> Scanner::parse_cid_widths(const pdf::Document& document_in,
                                                        std::uint64_t max_reference_depth,
                                                        const pdf::Dictionary& cid_font) {
    // Uses the scanner's memo, so /W arrays and width lists are read once across all fonts of the
    // inspection.
    return font_embedding::parse_cid_widths(document_in, max_reference_depth, cid_font, &cid_widths_);
}

Status Scanner::inspect_composite_font(const pdf::Dictionary& font,
                                       const std::optional<PdfObjectId>& object_id,
                                       const std::string& description,
                                       std::int64_t rendering_mode) {
    const std::uint64_t depth = limits.max_reference_depth;
    const std::uint64_t size_limit = limits.max_decoded_stream_size;
    const auto failure = [&](std::string_view text) { return font_failure(object_id, description, text); };

    // First checks the descendant CIDFont: the subset /CIDSet and, for an embedded CIDFontType2,
    // /CIDToGIDMap. Then it checks the CMap given by /Encoding.
    auto found = first_descendant_dictionary(document, font, depth);
    if (!found) return unexpected(std::move(found).error());
    const pdf::Dictionary* descendant = *found;

    if (descendant != nullptr) {
        // An error from the subset check ends the whole inspection of this font.
        if (auto done = inspect_cid_subset_font(*descendant, object_id, description); !done) return done;
        auto subtype = resolved_name(document, *descendant, "Subtype", depth);
        if (!subtype) return unexpected(std::move(subtype).error());
        if (*subtype == "CIDFontType2") {
            auto embedded = font_is_embedded(document, *descendant, size_limit, depth, streams);
            if (!embedded) return unexpected(std::move(embedded).error());
            if (*embedded) {
                bool valid = false;
                // A missing /CIDToGIDMap leaves valid false and is reported like an invalid one.
                if (const pdf::Object* map = descendant->find("CIDToGIDMap")) {
                    auto checked = valid_cid_to_gid_map(document, *map, depth);
                    if (!checked) return unexpected(std::move(checked).error());
                    valid = *checked;
                }
                if (!valid) {
                    constexpr std::string_view kText = "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap";
                    lists.cid_to_gid_map_pdfa2_failures.push_back(failure(kText));
                    // With rendering mode 3 the failure goes only to the PDF/A-2 list.
                    if (rendering_mode != 3) lists.cid_to_gid_map_pdfa1_failures.push_back(failure(kText));
                }
            }
        }
    }

    const pdf::Object* entry = font.find("Encoding");
    // A font with no /Encoding gets no CMap checks.
    if (entry == nullptr) return std::monostate{};
    auto resolved = resolve_optional(document, *entry, depth);
    if (!resolved) return unexpected(std::move(resolved).error());
    constexpr std::string_view kUnembedded = "uses a non-Identity CMap that is not embedded";
    if (*resolved == nullptr) {
        lists.unembedded_cmap_failures.push_back(failure(kUnembedded));
        return std::monostate{};
    }
    const pdf::Object& encoding = **resolved;
    // Identity names pass. Any other name is unembedded and goes to the predefined list when it is
    // in the PDF/A-2/3 predefined set, and to the general list otherwise.
    if (auto name = encoding.as_name()) {
        if (*name == "Identity-H" || *name == "Identity-V") return std::monostate{};
        if (is_pdfa_2_3_predefined_cmap(*name)) lists.unembedded_predefined_cmap_failures.push_back(failure(kUnembedded));
        else lists.unembedded_cmap_failures.push_back(failure(kUnembedded));
        // System info is compared only for names whose CIDSystemInfo predefined_cmaps knows.
        if (descendant != nullptr && predefined_cmaps::get(*name)) {
            auto cid_font_info = cid_system_info(document, *descendant, depth);
            if (!cid_font_info) return unexpected(std::move(cid_font_info).error());
            record_type0_system_info(object_id, description, *cid_font_info, cmaps.system_info(*name));
        }
        return std::monostate{};
    }
    const pdf::Stream* stream = encoding.as_stream();
    // An /Encoding that is neither a name nor a stream counts as an unembedded CMap.
    if (stream == nullptr) {
        lists.unembedded_cmap_failures.push_back(failure(kUnembedded));
        return std::monostate{};
    }

    const pdf::Dictionary& stream_dictionary = stream->dictionary;
    auto cmap_name = resolved_name(document, stream_dictionary, "CMapName", depth);
    if (!cmap_name) return unexpected(std::move(cmap_name).error());
    // An embedded stream whose /CMapName is Identity skips all the remaining CMap checks.
    if (*cmap_name == "Identity-H" || *cmap_name == "Identity-V") return std::monostate{};
    if (descendant != nullptr) {
        auto cid_font_info = cid_system_info(document, *descendant, depth);
        if (!cid_font_info) return unexpected(std::move(cid_font_info).error());
        auto cmap_info = cid_system_info(document, stream_dictionary, depth);
        if (!cmap_info) return unexpected(std::move(cmap_info).error());
        record_type0_system_info(object_id, description, *cid_font_info, *cmap_info);
    }
    auto dictionary_wmode = object_resolution::resolved_integer(document, stream_dictionary, "WMode", depth);
    if (!dictionary_wmode) return unexpected(std::move(dictionary_wmode).error());
    // An absent or non-integer /WMode is taken as 0.
    const std::int64_t declared_wmode = dictionary_wmode->value_or(0);

    // What the checks read of the CMap's text, read once per stream.
    auto cmap = embedded_cmap_facts(*stream);
    if (!cmap) return unexpected(std::move(cmap).error());
    const EmbeddedCmapFacts& facts = **cmap;
    note_undecodable_stream(*entry, *stream);

    auto reference = resolved_cmap_reference_name(document, stream_dictionary, depth);
    if (!reference) return unexpected(std::move(reference).error());
    // A reference outside the set, whether in the dictionary's /UseCMap or in the CMap text, adds
    // one failure for the font.
    if ((*reference && !is_pdfa_2_3_predefined_cmap(**reference)) ||
        (facts.usecmap_name && !is_pdfa_2_3_predefined_cmap(*facts.usecmap_name)))
        lists.cmap_reference_failures.push_back(
            failure("references a CMap outside the PDF/A-2 and PDF/A-3 predefined CMap set"));

    if (facts.maximal_cid && *facts.maximal_cid > 65535)
        lists.cmap_cid_range_failures.push_back(failure("uses an embedded CMap with a CID greater than 65,535"));

    // For example, CMap text without a WMode and a dictionary /WMode of 1 gives "has embedded CMap
    // WMode 0 but dictionary /WMode 1".
    const std::int64_t content_wmode = facts.wmode.value_or(0);
    if (content_wmode != declared_wmode)
        lists.cmap_wmode_failures.push_back(
            failure(fmt::format("has embedded CMap WMode {} but dictionary /WMode {}", content_wmode, declared_wmode)));

    // The rendered-code checks decode the font's text through this CMap; its
    // decoder is built while the stream's bytes are still kept, so that the
    // stream is not decoded again for it.
    if (entry->as_reference()) {
        // The decoder itself is discarded; the call is made only for its caching, and only for an
        // indirect /Encoding.
        auto decoder = cmaps.decoder(document, *entry, size_limit, depth);
        if (!decoder) return unexpected(std::move(decoder).error());
    }
    return std::monostate{};
}

Expected<std::optional<std::vector<std::uint16_t>>, PdfError> Scanner::cached_cids_for_rendered_bytes(
    const pdf::Object& encoding, std::string_view bytes) {
    // Uses the same cached decoder that inspect_composite_font built for a referenced CMap, and
    // returns whatever its decode gives for the bytes.
    auto decoder = cmaps.decoder(document, encoding, limits.max_decoded_stream_size, limits.max_reference_depth);
    if (!decoder) return unexpected(std::move(decoder).error());
    return (*decoder)->decode(bytes);
}

}  // namespace vornel::font_embedding
