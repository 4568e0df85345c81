#include "fonts/cmap_parser.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>
#include <tuple>

#include "document/object_resolution.hpp"
#include "fonts/font_streams.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/pdf/byte_classes.hpp"
#include "platform/pdf/document.hpp"

namespace vornel {

namespace {

constexpr std::uint32_t kMaximalBaseDepth = 16;
constexpr std::size_t kNoOwner = std::numeric_limits<std::size_t>::max();

bool is_cmap_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The pieces of the bytes between runs of ASCII whitespace; comments are kept.
std::vector<std::string_view> whitespace_pieces(std::string_view bytes) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < bytes.size()) {
        while (at < bytes.size() && is_cmap_whitespace(bytes[at])) {
            ++at;
        }
        std::size_t start = at;
        while (at < bytes.size() && !is_cmap_whitespace(bytes[at])) {
            ++at;
        }
        if (at > start) {
            pieces.push_back(bytes.substr(start, at - start));
        }
    }
    return pieces;
}

template <typename Integer>
std::optional<Integer> read_whole(std::string_view text, int base = 10) {
    Integer value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A signed decimal with one optional leading sign.
std::optional<std::int64_t> read_signed(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    return read_whole<std::int64_t>(text);
}

enum class Section { CodeSpaceRange, CidChar, CidRange, NotdefChar, NotdefRange };

std::optional<Section> section_of(std::string_view keyword) {
    if (keyword == "begincodespacerange") return Section::CodeSpaceRange;
    if (keyword == "begincidchar") return Section::CidChar;
    if (keyword == "begincidrange") return Section::CidRange;
    if (keyword == "beginnotdefchar") return Section::NotdefChar;
    if (keyword == "beginnotdefrange") return Section::NotdefRange;
    return std::nullopt;
}

std::size_t arity_of(Section section) {
    return section == Section::CidRange || section == Section::NotdefRange ? 3 : 2;
}

using TokenCursor = font_embedding::CmapTokenCursor;

// Walks the sections "N beginxxx entries...", fed one token at a time: a
// count of digits followed by a section keyword takes the next N entries
// (fewer when the text ends first: an entry cut short by the end is not
// taken) and the walk resumes after them, so the end keyword is passed over
// as an ordinary token.
template <typename Visit>
class SectionWalk {
public:
    explicit SectionWalk(Visit visit) : visit_(std::move(visit)) {}

    void feed(std::string_view token) {
        if (remaining_ > 0) {
            entry_[taken_++] = token;
            if (taken_ == arity_) {
                visit_(section_, std::span<const std::string_view>(entry_.data(), arity_));
                taken_ = 0;
                --remaining_;
            }
            return;
        }
        if (candidate_) {
            auto section = section_of(token);
            if (section) {
                const std::string_view count_token = *candidate_;
                const bool digits = std::ranges::all_of(count_token, [](char c) { return c >= '0' && c <= '9'; });
                if (auto count = digits ? read_whole<std::uint64_t>(count_token) : std::nullopt) {
                    section_ = *section;
                    arity_ = arity_of(*section);
                    remaining_ = *count;
                    taken_ = 0;
                    candidate_.reset();
                    return;
                }
            }
        }
        candidate_ = token;
    }

private:
    Visit visit_;
    std::optional<std::string_view> candidate_;  // the token that may be a count
    Section section_ = Section::CodeSpaceRange;
    std::size_t arity_ = 2;
    std::uint64_t remaining_ = 0;  // entries of the current section still to take
    std::size_t taken_ = 0;        // tokens of the current entry so far
    std::array<std::string_view, 3> entry_{};
};

// The name of the first "/Name usecmap" among the tokens fed.
class UsecmapBase {
public:
    void feed(std::string_view token) {
        if (!found_ && token == "usecmap" && !previous_.empty() && previous_.front() == '/')
            found_ = previous_.substr(1);
        previous_ = token;
    }
    const std::optional<std::string_view>& found() const { return found_; }

private:
    std::string_view previous_;
    std::optional<std::string_view> found_;
};

bool is_identity_name(std::string_view name) {
    return name == "Identity-H" || name == "Identity-V";
}

std::uint32_t big_endian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (char c : bytes) {
        value = (value << 8) | static_cast<unsigned char>(c);
    }
    return value;
}

// What a decoder keeps at least of each own entry, in bytes, before its
// indexes: the entry (and the position of a range in the list of its
// length); a single mapping is a node of an ordered map.
constexpr std::uint64_t kKeptPerCodeSpace = sizeof(CmapCodeSpace);
constexpr std::uint64_t kKeptPerRange = sizeof(CmapCidRange) + sizeof(std::size_t);
constexpr std::uint64_t kKeptPerChar = 64;

// Adds one entry of a section to a CMap's own entries; gives the bytes that
// a decoder of them keeps the more.
std::uint64_t add_own_entry(ParsedCmap& own, Section section, std::span<const std::string_view> entry) {
    switch (section) {
        case Section::CodeSpaceRange: {
            auto low = font_embedding::parse_cmap_code(entry[0]);
            auto high = font_embedding::parse_cmap_code(entry[1]);
            if (low && high && low->first == high->first && low->second <= high->second) {
                own.code_spaces.push_back({low->first, low->second, high->second});
                return kKeptPerCodeSpace;
            }
            break;
        }
        case Section::CidChar:
        case Section::NotdefChar: {
            auto code = font_embedding::parse_cmap_code(entry[0]);
            auto cid = font_embedding::parse_cmap_integer(entry[1]);
            if (code && cid && *cid <= 0xFFFF) {
                auto& chars = section == Section::CidChar ? own.cid_chars : own.notdef_chars;
                const bool added = chars.insert_or_assign(*code, static_cast<std::uint16_t>(*cid)).second;
                return added ? kKeptPerChar : 0;
            }
            break;
        }
        case Section::CidRange:
        case Section::NotdefRange: {
            auto low = font_embedding::parse_cmap_code(entry[0]);
            auto high = font_embedding::parse_cmap_code(entry[1]);
            auto cid = font_embedding::parse_cmap_integer(entry[2]);
            if (!low || !high || !cid || low->first != high->first || low->second > high->second) {
                break;
            }
            std::uint64_t last = section == Section::CidRange ? std::uint64_t{*cid} + (high->second - low->second)
                                                              : std::uint64_t{*cid};
            if (last > 0xFFFF) {
                break;
            }
            CmapCidRange range{low->first, low->second, high->second, static_cast<std::uint16_t>(*cid)};
            (section == Section::CidRange ? own.cid_ranges : own.notdef_ranges).push_back(range);
            return kKeptPerRange;
        }
    }
    return 0;
}

// The CMap's own entries once every token is fed; none when it has none.
std::optional<ParsedCmap> finish_own_part(ParsedCmap own) {
    std::ranges::stable_sort(own.code_spaces, {}, &CmapCodeSpace::byte_length);
    if (own.empty()) {
        return std::nullopt;
    }
    return own;
}

// What one reading of a CMap's text (its tokens with comments cut) gives:
// its own entries, its first usecmap base, whether a usecmap names an
// Identity CMap and whether it has a section of explicit mappings; and the
// bytes a decoder of the own entries keeps. A reading that would keep more
// than its allowance stops there, with `over_allowance` set.
struct CmapTextReading {
    std::optional<ParsedCmap> own;
    std::optional<std::string_view> base_name;
    bool identity_base = false;
    bool explicit_mappings = false;
    std::uint64_t kept_bytes = sizeof(CmapDecoder);
    bool over_allowance = false;
};

CmapTextReading read_cmap_text(std::string_view bytes,
                               std::uint64_t allowance = std::numeric_limits<std::uint64_t>::max()) {
    CmapTextReading reading;
    ParsedCmap own;
    SectionWalk walk([&own, &reading](Section section, std::span<const std::string_view> entry) {
        reading.kept_bytes = saturating_add(reading.kept_bytes, add_own_entry(own, section, entry));
    });
    UsecmapBase base;
    std::string_view previous;
    TokenCursor cursor(bytes, true);
    while (auto token = cursor.next()) {
        walk.feed(*token);
        if (reading.kept_bytes > allowance) {
            reading.over_allowance = true;
            return reading;
        }
        base.feed(*token);
        if (*token == "usecmap" && (previous == "/Identity-H" || previous == "/Identity-V")) {
            reading.identity_base = true;
        }
        if (*token == "begincidchar" || *token == "begincidrange" || *token == "beginnotdefchar" ||
            *token == "beginnotdefrange") {
            reading.explicit_mappings = true;
        }
        previous = *token;
    }
    reading.own = finish_own_part(std::move(own));
    reading.base_name = base.found();
    return reading;
}

std::optional<ParsedCmap> combine(std::optional<ParsedCmap> own, std::optional<ParsedCmap> base) {
    if (!own) {
        return base;
    }
    if (base) {
        own->inherit(std::move(*base));
    }
    return own;
}

}  // namespace

bool ParsedCmap::empty() const {
    return code_spaces.empty() && cid_ranges.empty() && notdef_ranges.empty() && cid_chars.empty() &&
           notdef_chars.empty();
}

void ParsedCmap::inherit(ParsedCmap base) {
    if (code_spaces.empty()) {
        code_spaces = std::move(base.code_spaces);
    } else {
        code_spaces.insert(code_spaces.end(), base.code_spaces.begin(), base.code_spaces.end());
        auto key = [](const CmapCodeSpace& s) { return std::tuple(s.byte_length, s.low, s.high); };
        std::ranges::sort(code_spaces, {}, key);
        code_spaces.erase(std::unique(code_spaces.begin(), code_spaces.end()), code_spaces.end());
    }
    cid_chars.merge(base.cid_chars);
    notdef_chars.merge(base.notdef_chars);
    cid_ranges.insert(cid_ranges.end(), base.cid_ranges.begin(), base.cid_ranges.end());
    notdef_ranges.insert(notdef_ranges.end(), base.notdef_ranges.begin(), base.notdef_ranges.end());
}

namespace {

// Tells values met before, as far as a small table of the values last seen
// goes: true only for a value met before, false for a value not in the
// table. `empty` is a value that never comes.
class RecentValues {
public:
    explicit RecentValues(std::uint64_t empty) { slots_.fill(empty); }

    bool met_before(std::uint64_t value) {
        std::uint64_t& slot = slots_[(value * 0x9E3779B97F4A7C15ull) >> 52];
        if (slot == value) return true;
        slot = value;
        return false;
    }

private:
    std::array<std::uint64_t, 4096> slots_;
};

// An interval as one value; low 1 and high 0 is no interval.
constexpr std::uint64_t interval_key(std::uint32_t low, std::uint32_t high) {
    return (std::uint64_t{low} << 32) | high;
}
constexpr std::uint64_t kNoInterval = interval_key(1, 0);
// The length from which an interval list is cut down to its distinct
// intervals and bounds.
constexpr std::size_t kLongIntervalList = 4096;

}  // namespace

IntervalIndex::IntervalIndex(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& intervals) {
    starts_.reserve(2 * intervals.size());
    // An interval met before owns nothing (the first of its copies covers
    // all it covers), and a bound met before is kept once by the sort below:
    // lists that repeat their intervals many times over are cut down to
    // their distinct intervals here, as far as the tables of recent values
    // tell, and the same repeats are passed over when the segments are
    // labelled.
    // Short lists go without (the tables cost more than they would save).
    const bool long_list = intervals.size() > kLongIntervalList;
    std::optional<RecentValues> repeated_intervals;
    std::optional<RecentValues> repeated_bounds;
    if (long_list) {
        repeated_intervals.emplace(kNoInterval);
        repeated_bounds.emplace(std::numeric_limits<std::uint64_t>::max());
    }
    for (auto [low, high] : intervals) {
        if (long_list && repeated_intervals->met_before(interval_key(low, high))) continue;
        for (std::uint64_t bound : {std::uint64_t{low}, std::uint64_t{high} + 1}) {
            if (!long_list || !repeated_bounds->met_before(bound)) starts_.push_back(bound);
        }
    }
    // Disjoint intervals in ascending order give their bounds in order.
    if (!std::ranges::is_sorted(starts_)) {
        std::ranges::sort(starts_);
    }
    starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    if (starts_.empty()) {
        return;
    }
    end_ = starts_.back();
    starts_.pop_back();
    starts_.shrink_to_fit();
    const std::size_t segments = starts_.size();
    owners_.assign(segments, kNoOwner);
    // next[j]: the first segment at or after j without an owner (segments
    // itself when none), with path compression, so each segment is labelled
    // once by the first interval in list order that covers it.
    std::vector<std::size_t> next(segments + 1);
    for (std::size_t j = 0; j <= segments; ++j) {
        next[j] = j;
    }
    auto find = [&](std::size_t j) {
        std::size_t root = j;
        while (next[root] != root) {
            root = next[root];
        }
        while (next[j] != root) {
            std::size_t up = next[j];
            next[j] = root;
            j = up;
        }
        return root;
    };
    auto segment_at = [&](std::uint64_t value) {
        return static_cast<std::size_t>(std::ranges::lower_bound(starts_, value) - starts_.begin());
    };
    std::optional<RecentValues> labelled_intervals;  // replays repeated_intervals
    if (long_list) labelled_intervals.emplace(kNoInterval);
    for (std::size_t position = 0; position < intervals.size(); ++position) {
        auto [low, high] = intervals[position];
        if (long_list && labelled_intervals->met_before(interval_key(low, high))) continue;
        std::size_t stop = segment_at(std::uint64_t{high} + 1);
        for (std::size_t j = find(segment_at(low)); j < stop; j = find(j)) {
            owners_[j] = position;
            next[j] = j + 1;
        }
    }
}

std::optional<std::size_t> IntervalIndex::first_covering(std::uint32_t value) const {
    if (starts_.empty() || value < starts_.front() || value >= end_) {
        return std::nullopt;
    }
    std::size_t j = static_cast<std::size_t>(std::ranges::upper_bound(starts_, std::uint64_t{value}) - starts_.begin()) - 1;
    if (owners_[j] == kNoOwner) {
        return std::nullopt;
    }
    return owners_[j];
}

CmapDecoder CmapDecoder::identity() {
    CmapDecoder decoder;
    decoder.kind_ = Kind::Identity;
    return decoder;
}

CmapDecoder CmapDecoder::unusable() { return CmapDecoder(); }

CmapDecoder CmapDecoder::parsed(ParsedCmap cmap) {
    CmapDecoder decoder;
    decoder.kind_ = Kind::Parsed;
    decoder.cmap_ = std::move(cmap);
    const ParsedCmap& parsed = decoder.cmap_;
    for (std::uint8_t length = 1; length <= 4; ++length) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spaces;
        for (const CmapCodeSpace& space : parsed.code_spaces) {
            if (space.byte_length == length) {
                spaces.emplace_back(space.low, space.high);
            }
        }
        decoder.code_space_index_[length - 1] = IntervalIndex(spaces);
        auto index_ranges = [length](const std::vector<CmapCidRange>& ranges, std::vector<std::size_t>& positions,
                                     IntervalIndex& index) {
            const auto count = static_cast<std::size_t>(
                std::ranges::count(ranges, length, &CmapCidRange::byte_length));
            positions.reserve(count);
            std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
            intervals.reserve(count);
            for (std::size_t position = 0; position < ranges.size(); ++position) {
                if (ranges[position].byte_length == length) {
                    positions.push_back(position);
                    intervals.emplace_back(ranges[position].low, ranges[position].high);
                }
            }
            index = IntervalIndex(intervals);
        };
        index_ranges(parsed.cid_ranges, decoder.cid_range_positions_[length - 1], decoder.cid_range_index_[length - 1]);
        index_ranges(parsed.notdef_ranges, decoder.notdef_range_positions_[length - 1],
                     decoder.notdef_range_index_[length - 1]);
    }
    // Kept for the whole inspection: no room beyond the entries.
    decoder.cmap_.code_spaces.shrink_to_fit();
    decoder.cmap_.cid_ranges.shrink_to_fit();
    decoder.cmap_.notdef_ranges.shrink_to_fit();
    return decoder;
}

std::uint64_t CmapDecoder::kept_bytes() const {
    std::uint64_t bytes = sizeof(CmapDecoder) + cmap_.code_spaces.capacity() * sizeof(CmapCodeSpace) +
                          (cmap_.cid_ranges.capacity() + cmap_.notdef_ranges.capacity()) * sizeof(CmapCidRange) +
                          (cmap_.cid_chars.size() + cmap_.notdef_chars.size()) * kKeptPerChar;
    for (std::size_t at = 0; at < 4; ++at) {
        bytes += code_space_index_[at].kept_bytes() + cid_range_index_[at].kept_bytes() +
                 notdef_range_index_[at].kept_bytes() +
                 (cid_range_positions_[at].capacity() + notdef_range_positions_[at].capacity()) * sizeof(std::size_t);
    }
    return bytes;
}

CmapDecoder CmapDecoder::layered(std::optional<ParsedCmap> own, std::shared_ptr<const CmapDecoder> base) {
    if (base != nullptr && base->kind() != Kind::Parsed) {
        base.reset();
    }
    if (!own && base == nullptr) {
        return unusable();
    }
    CmapDecoder decoder = parsed(own ? std::move(*own) : ParsedCmap());
    decoder.base_ = std::move(base);
    return decoder;
}

std::optional<ParsedCmap> CmapDecoder::merged() const {
    if (kind_ != Kind::Parsed) {
        return std::nullopt;
    }
    if (base_ == nullptr) {
        return cmap_;
    }
    std::optional<ParsedCmap> base = base_->merged();
    if (cmap_.empty()) {
        return base;  // a CMap without entries of its own is its base
    }
    ParsedCmap out = cmap_;
    out.inherit(std::move(*base));
    return out;
}

bool CmapDecoder::in_code_space(std::uint8_t length, std::uint32_t value) const {
    if (kind_ != Kind::Parsed || length < 1 || length > 4) {
        return false;
    }
    // The merged copy's code spaces are the union of both sides'.
    return code_space_index_[length - 1].first_covering(value).has_value() ||
           (base_ != nullptr && base_->in_code_space(length, value));
}

std::size_t CmapDecoder::code_length(std::string_view rest) const {
    // The shortest code space that covers the code wins.
    for (std::size_t length = 1; length <= 4 && length <= rest.size(); ++length) {
        if (in_code_space(static_cast<std::uint8_t>(length), big_endian(rest.substr(0, length)))) {
            return length;
        }
    }
    return 0;
}

// Each step consults the own entries and then the base's, as the merged copy
// holds them: a code's own single mapping replaces the base's, own ranges
// come before the base's in the list that the first covering range is taken
// from.
std::optional<std::uint16_t> CmapDecoder::cid_char(std::uint8_t length, std::uint32_t value) const {
    if (auto it = cmap_.cid_chars.find({length, value}); it != cmap_.cid_chars.end()) {
        return it->second;
    }
    return base_ != nullptr ? base_->cid_char(length, value) : std::nullopt;
}

std::optional<std::uint16_t> CmapDecoder::cid_range(std::uint8_t length, std::uint32_t value) const {
    if (auto at = cid_range_index_[length - 1].first_covering(value)) {
        const CmapCidRange& range = cmap_.cid_ranges[cid_range_positions_[length - 1][*at]];
        return static_cast<std::uint16_t>(range.cid + (value - range.low));
    }
    return base_ != nullptr ? base_->cid_range(length, value) : std::nullopt;
}

std::optional<std::uint16_t> CmapDecoder::notdef_char(std::uint8_t length, std::uint32_t value) const {
    if (auto it = cmap_.notdef_chars.find({length, value}); it != cmap_.notdef_chars.end()) {
        return it->second;
    }
    return base_ != nullptr ? base_->notdef_char(length, value) : std::nullopt;
}

std::optional<std::uint16_t> CmapDecoder::notdef_range(std::uint8_t length, std::uint32_t value) const {
    if (auto at = notdef_range_index_[length - 1].first_covering(value)) {
        return cmap_.notdef_ranges[notdef_range_positions_[length - 1][*at]].cid;
    }
    return base_ != nullptr ? base_->notdef_range(length, value) : std::nullopt;
}

std::optional<std::uint16_t> CmapDecoder::lookup(std::uint8_t length, std::uint32_t value) const {
    if (auto cid = cid_char(length, value)) {
        return cid;
    }
    if (auto cid = cid_range(length, value)) {
        return cid;
    }
    if (auto cid = notdef_char(length, value)) {
        return cid;
    }
    return notdef_range(length, value);
}

std::optional<std::vector<std::uint16_t>> CmapDecoder::decode(std::string_view bytes) const {
    std::vector<std::uint16_t> cids;
    switch (kind_) {
        case Kind::Unusable:
            return std::nullopt;
        case Kind::Identity:
            for (std::size_t at = 0; at < bytes.size(); at += 2) {
                cids.push_back(static_cast<std::uint16_t>(big_endian(bytes.substr(at, 2))));
            }
            return cids;
        case Kind::Parsed:
            for (std::size_t at = 0; at < bytes.size();) {
                std::size_t length = code_length(bytes.substr(at));
                if (length == 0) {
                    return std::nullopt;
                }
                auto cid = lookup(static_cast<std::uint8_t>(length), big_endian(bytes.substr(at, length)));
                if (!cid) {
                    return std::nullopt;
                }
                cids.push_back(*cid);
                at += length;
            }
            return cids;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> CmapDecoder::codes(std::string_view bytes) const {
    std::vector<std::string> out;
    switch (kind_) {
        case Kind::Unusable:
            return std::nullopt;
        case Kind::Identity:
            if (bytes.size() < 2) {
                return std::nullopt;
            }
            for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
                out.emplace_back(bytes.substr(at, 2));
            }
            return out;
        case Kind::Parsed:
            for (std::size_t at = 0; at < bytes.size();) {
                std::size_t length = code_length(bytes.substr(at));
                if (length == 0) {
                    return std::nullopt;
                }
                out.emplace_back(bytes.substr(at, length));
                at += length;
            }
            return out;
    }
    return std::nullopt;
}

const std::optional<CidSystemInfo>& CmapMemo::system_info(std::string_view name) {
    if (auto it = system_info_.find(name); it != system_info_.end()) {
        return it->second;
    }
    std::optional<CidSystemInfo> info;
    if (auto text = predefined_cmaps::get(name)) {
        info = font_embedding::cmap_bytes_system_info(*text);
    }
    return system_info_.emplace(std::string(name), std::move(info)).first->second;
}

std::shared_ptr<const CmapDecoder> CmapMemo::named_decoder(std::string_view name) {
    if (auto it = decoders_.find(name); it != decoders_.end()) {
        return it->second;
    }
    std::shared_ptr<const CmapDecoder> decoder = is_identity_name(name)
                                                     ? nullptr
                                                     : font_embedding::predefined_cmap_decoder(name);
    if (decoder == nullptr) {
        decoder = std::make_shared<const CmapDecoder>(font_embedding::named_cmap_decoder(name));
    }
    decoders_.emplace(std::string(name), decoder);
    return decoder;
}

Expected<std::shared_ptr<const CmapDecoder>, PdfError> CmapMemo::decoder(const pdf::Document& document,
                                                                         const pdf::Object& encoding,
                                                                         std::uint64_t max_decoded_stream_size,
                                                                         std::uint64_t max_reference_depth) {
    if (auto name = encoding.as_name()) {
        return named_decoder(*name);
    }
    std::optional<PdfObjectId> id = encoding.as_reference();
    if (id) {
        if (auto it = embedded_decoders_.find(*id); it != embedded_decoders_.end()) {
            return it->second;
        }
    }
    // The stream the value leads to; resolve_cmap_decoder resolves it the
    // same way, and fails the same way when it cannot.
    auto resolved = object_resolution::resolve_optional(document, encoding, max_reference_depth);
    if (!resolved) {
        return unexpected(std::move(resolved).error());
    }
    const pdf::Stream* stream = *resolved != nullptr ? (*resolved)->as_stream() : nullptr;
    if (stream != nullptr) {
        if (auto it = stream_decoders_.find(stream); it != stream_decoders_.end()) {
            if (id) {
                embedded_decoders_.emplace(*id, it->second);
            }
            return it->second;
        }
        ++embedded_read_count_;
    }
    auto built = font_embedding::resolve_cmap_decoder(document, encoding, max_decoded_stream_size,
                                                      max_reference_depth, this);
    if (!built) {
        return unexpected(std::move(built).error());
    }
    auto shared = std::make_shared<const CmapDecoder>(std::move(*built));
    if (id) {
        embedded_decoders_.emplace(*id, shared);
    }
    if (stream != nullptr) {
        stream_decoders_.emplace(stream, shared);
    }
    return shared;
}

namespace font_embedding {

Expected<CmapDecoder, PdfError> resolve_cmap_decoder(const pdf::Document& document, const pdf::Object& encoding,
                                                     std::uint64_t max_decoded_stream_size,
                                                     std::uint64_t max_reference_depth, CmapMemo* memo) {
    auto resolved = object_resolution::resolve_optional(document, encoding, max_reference_depth);
    if (!resolved) {
        return unexpected(std::move(resolved).error());
    }
    const pdf::Object* value = *resolved;
    if (value == nullptr) {
        return CmapDecoder::unusable();
    }
    if (auto name = value->as_name()) {
        return named_cmap_decoder(*name);
    }
    const pdf::Stream* stream = value->as_stream();
    if (stream == nullptr) {
        return CmapDecoder::unusable();
    }
    // Decoded as embedded font programs are: the size limit ends the load,
    // any other decoding failure leaves the stored bytes.
    if (memo != nullptr && memo->streams() != nullptr) {
        FontStreamMemo& streams = *memo->streams();
        auto kept = streams.decoded(document, *stream, max_decoded_stream_size);
        if (!kept) {
            return unexpected(std::move(kept).error());
        }
        // The decoder is kept for the whole inspection: its entries count
        // against the bound of kept font facts, and a text whose entries
        // would pass what is left of it is read no further.
        EmbeddedCmapBuild build = build_embedded_cmap_decoder((*kept)->bytes(), streams.kept_facts().remaining());
        if (auto counted = streams.keep_facts(build.kept_bytes); !counted) {
            return unexpected(std::move(counted).error());
        }
        return std::move(*build.decoder);
    }
    auto bytes = decode_font_stream(document, *stream, max_decoded_stream_size);
    if (!bytes) {
        return unexpected(std::move(bytes).error());
    }
    return embedded_cmap_decoder(*bytes);
}

namespace {

// The class of each byte for the token cursor: 1 for CMap white space, 2 for
// '%', 0 for the rest.
constexpr std::array<std::uint8_t, 256> kTokenByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\f', '\r'}) classes[c] = 1;
    classes[static_cast<unsigned char>('%')] = 2;
    return classes;
}();

}  // namespace

std::optional<std::string_view> CmapTokenCursor::next() {
    const char* const begin = bytes_.data();
    const char* const end = begin + bytes_.size();
    const char* at = begin + at_;
    const auto byte_class = [](const char* c) { return kTokenByteClasses[static_cast<unsigned char>(*c)]; };
    while (at != end) {
        const std::uint8_t c = byte_class(at);
        if (c == 1) {
            ++at;
        } else if (c == 2 && cut_comments_) {
            while (at != end && *at != '\r' && *at != '\n') ++at;
        } else {
            break;
        }
    }
    if (at == end) {
        at_ = bytes_.size();
        return std::nullopt;
    }
    const char* const start = at;
    if (cut_comments_) {
        while (at != end && byte_class(at) == 0) ++at;
    } else {
        while (at != end && byte_class(at) != 1) ++at;
    }
    at_ = static_cast<std::size_t>(at - begin);
    return std::string_view(start, static_cast<std::size_t>(at - start));
}

std::vector<std::string_view> cmap_tokens(std::string_view bytes) {
    std::vector<std::string_view> tokens;
    std::size_t line_start = 0;
    while (line_start <= bytes.size()) {
        std::size_t line_end = bytes.find_first_of("\r\n", line_start);
        if (line_end == std::string_view::npos) {
            line_end = bytes.size();
        }
        std::string_view line = bytes.substr(line_start, line_end - line_start);
        line = line.substr(0, line.find('%'));
        for (std::string_view piece : whitespace_pieces(line)) {
            tokens.push_back(piece);
        }
        line_start = line_end + 1;
    }
    return tokens;
}

std::optional<CmapCode> parse_cmap_code(std::string_view token) {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>') {
        return std::nullopt;
    }
    std::string_view digits = token.substr(1, token.size() - 2);
    std::size_t characters = digits.size();
    if (characters != 2 && characters != 4 && characters != 6 && characters != 8) {
        return std::nullopt;
    }
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // At most eight hexadecimal digits: the value fits.
    std::uint32_t value = 0;
    static constexpr std::array<std::int8_t, 256> kHexValues = [] {
        std::array<std::int8_t, 256> values{};
        for (unsigned c = 0; c < 256; ++c) {
            values[c] = static_cast<std::int8_t>(pdf::hex_digit_value(static_cast<unsigned char>(c)));
        }
        return values;
    }();
    for (char c : digits) {
        const int digit = kHexValues[static_cast<unsigned char>(c)];
        if (digit < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return CmapCode{static_cast<std::uint8_t>(characters / 2), value};
}

std::optional<std::uint32_t> parse_cmap_integer(std::string_view token) {
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
    }
    if (token.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;  // and so would the rest of the digits be
        }
    }
    return static_cast<std::uint32_t>(value);
}

bool read_cmap_bytes(std::string_view token, std::string& out) {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>') return false;
    const std::string_view digits = token.substr(1, token.size() - 2);
    if (digits.empty() || digits.size() % 2 != 0) return false;
    out.resize(digits.size() / 2);
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        // "+" stands for a leading zero digit.
        const int first = digits[at] == '+' ? 0 : pdf::hex_digit_value(static_cast<unsigned char>(digits[at]));
        const int second = pdf::hex_digit_value(static_cast<unsigned char>(digits[at + 1]));
        if (first < 0 || second < 0) return false;
        out[at / 2] = static_cast<char>((first << 4) | second);
    }
    return true;
}

std::optional<std::string> parse_cmap_bytes(std::string_view token) {
    std::string out;
    if (!read_cmap_bytes(token, out)) return std::nullopt;
    return out;
}

std::optional<std::int64_t> parse_ascii_integer(std::string_view bytes) {
    std::size_t prefix = 0;
    while (prefix < bytes.size() &&
           (is_cmap_whitespace(bytes[prefix]) || (bytes[prefix] >= '0' && bytes[prefix] <= '9') || bytes[prefix] == '-')) {
        ++prefix;
    }
    std::string_view text = bytes.substr(0, prefix);
    while (!text.empty() && is_cmap_whitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_cmap_whitespace(text.back())) {
        text.remove_suffix(1);
    }
    return read_signed(text);
}

ParsedCmap identity_parsed_cmap() {
    ParsedCmap identity;
    identity.code_spaces.push_back({2, 0, 0xFFFF});
    identity.cid_ranges.push_back({2, 0, 0xFFFF, 0});
    return identity;
}

namespace {

// A CMap with the chain of its usecmap bases, from the reading of its own
// text (see parse_cmap_with_bases).
std::optional<ParsedCmap> with_bases(CmapTextReading reading, std::set<std::string, std::less<>>& following,
                                     std::uint32_t depth) {
    std::optional<ParsedCmap> own = std::move(reading.own);
    const std::optional<std::string_view> base_name = reading.base_name;
    if (!base_name) {
        return own;
    }
    if (is_identity_name(*base_name)) {
        return combine(std::move(own), identity_parsed_cmap());
    }
    auto [slot, inserted] = following.emplace(*base_name);
    if (!inserted) {
        return std::nullopt;  // a usecmap cycle
    }
    std::optional<ParsedCmap> base;
    if (auto text = predefined_cmaps::get(*base_name)) {
        // The depth bounds this recursion to 17 levels.
        base = parse_cmap_with_bases(*text, following, depth + 1);
    }
    following.erase(slot);
    return combine(std::move(own), std::move(base));
}

}  // namespace

std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view bytes, std::set<std::string, std::less<>>& following,
                                                std::uint32_t depth) {
    if (depth > kMaximalBaseDepth) {
        return std::nullopt;
    }
    return with_bases(read_cmap_text(bytes), following, depth);
}

bool cmap_has_explicit_mappings(std::string_view bytes) {
    TokenCursor cursor(bytes, true);
    while (auto token = cursor.next()) {
        if (*token == "begincidchar" || *token == "begincidrange" || *token == "beginnotdefchar" ||
            *token == "beginnotdefrange") {
            return true;
        }
    }
    return false;
}

namespace {

// The decoder of a whole reading of an embedded CMap's text.
CmapDecoder decoder_of(CmapTextReading reading) {
    if (reading.identity_base && !reading.explicit_mappings) {
        return CmapDecoder::identity();
    }
    if (!reading.base_name) {
        return reading.own ? CmapDecoder::parsed(std::move(*reading.own)) : CmapDecoder::unusable();
    }
    if (is_identity_name(*reading.base_name)) {
        // The Identity base is two entries: merged as it is.
        auto merged = combine(std::move(reading.own), identity_parsed_cmap());
        return CmapDecoder::parsed(std::move(*merged));
    }
    // A predefined base is consulted behind the own entries, never copied;
    // a name the table does not know leaves the own entries alone.
    return CmapDecoder::layered(std::move(reading.own), font_embedding::predefined_cmap_decoder(*reading.base_name));
}

}  // namespace

CmapDecoder embedded_cmap_decoder(std::string_view bytes) {
    return *build_embedded_cmap_decoder(bytes, std::numeric_limits<std::uint64_t>::max()).decoder;
}

EmbeddedCmapBuild build_embedded_cmap_decoder(std::string_view bytes, std::uint64_t allowance) {
    // One reading of the text gives what the decoder needs: whether it is an
    // Identity CMap under another name, and else its entries and base.
    CmapTextReading reading = read_cmap_text(bytes, allowance);
    if (reading.over_allowance) {
        return {std::nullopt, reading.kept_bytes};
    }
    CmapDecoder decoder = decoder_of(std::move(reading));
    const std::uint64_t kept = decoder.kept_bytes();
    if (kept > allowance) {
        return {std::nullopt, kept};
    }
    return {std::move(decoder), kept};
}

CmapDecoder named_cmap_decoder(std::string_view name) {
    if (is_identity_name(name)) {
        return CmapDecoder::identity();
    }
    return CmapDecoder::layered(std::nullopt, predefined_cmap_decoder(name));
}

std::shared_ptr<const CmapDecoder> predefined_cmap_decoder(std::string_view name) {
    // One slot per name of the table, each filled once under its own flag:
    // what call_once stores is visible to every caller after it returns, and
    // nothing changes a slot afterwards. The build parses the text with its
    // chain into one merged copy and takes no other slot's flag, so no
    // build waits on another.
    struct Slot {
        std::once_flag once;
        std::shared_ptr<const CmapDecoder> decoder;
    };
    struct Table {
        std::vector<std::string_view> names = predefined_cmaps::names();
        std::unique_ptr<Slot[]> slots = std::make_unique<Slot[]>(names.size());
    };
    static Table table;
    auto found = std::ranges::lower_bound(table.names, name);
    if (found == table.names.end() || *found != name) {
        return nullptr;
    }
    Slot& slot = table.slots[static_cast<std::size_t>(found - table.names.begin())];
    std::call_once(slot.once, [&slot, name] {
        std::set<std::string, std::less<>> following;
        auto parsed = parse_cmap_with_bases(*predefined_cmaps::get(name), following, 0);
        slot.decoder = std::make_shared<const CmapDecoder>(parsed ? CmapDecoder::parsed(std::move(*parsed))
                                                                  : CmapDecoder::unusable());
    });
    return slot.decoder;
}

namespace {

// Feeds the largest CID of a section entry to `keep`.
template <typename Keep>
void maximal_cid_of_entry(Section section, std::span<const std::string_view> entry, Keep& keep) {
    switch (section) {
        case Section::CodeSpaceRange:
            break;
        case Section::CidChar:
        case Section::NotdefChar:
            if (auto cid = parse_cmap_integer(entry[1])) {
                keep(*cid);
            }
            break;
        case Section::CidRange: {
            auto low = parse_cmap_code(entry[0]);
            auto high = parse_cmap_code(entry[1]);
            auto cid = parse_cmap_integer(entry[2]);
            if (low && high && cid) {
                keep(high->second < low->second ? std::uint64_t{*cid}
                                                : std::uint64_t{*cid} + (high->second - low->second));
            }
            break;
        }
        case Section::NotdefRange:
            if (auto cid = parse_cmap_integer(entry[2])) {
                keep(*cid);
            }
            break;
    }
}

// The writing mode and largest CID, read from the text's whitespace-separated
// pieces (comments kept) in one pass.
struct PieceFacts {
    std::optional<std::int64_t> wmode;
    std::optional<std::uint32_t> maximal_cid;
};

PieceFacts piece_facts(std::string_view bytes, bool with_wmode, bool with_maximal_cid,
                       std::optional<std::string_view>* usecmap = nullptr) {
    PieceFacts facts;
    auto keep = [&](std::uint64_t cid) {
        auto value = static_cast<std::uint32_t>(std::min<std::uint64_t>(cid, std::numeric_limits<std::uint32_t>::max()));
        facts.maximal_cid = std::max(facts.maximal_cid.value_or(0), value);
    };
    SectionWalk walk([&keep](Section section, std::span<const std::string_view> entry) {
        maximal_cid_of_entry(section, entry, keep);
    });
    UsecmapBase base;
    // The piece after the first "/WMode": none read yet, its value, or the
    // end of the text.
    bool wmode_pending = false;
    bool wmode_done = !with_wmode;
    TokenCursor cursor(bytes, false);
    while (auto piece = cursor.next()) {
        if (with_maximal_cid) walk.feed(*piece);
        if (usecmap != nullptr) base.feed(*piece);
        if (!wmode_done) {
            if (wmode_pending) {
                facts.wmode = read_signed(*piece);
                wmode_done = true;
            } else if (*piece == "/WMode") {
                wmode_pending = true;
            }
        }
        if (!with_maximal_cid && usecmap == nullptr && wmode_done) break;
    }
    if (usecmap != nullptr) *usecmap = base.found();
    return facts;
}

}  // namespace

std::optional<std::string> cmap_usecmap_name(std::string_view bytes) {
    UsecmapBase base;
    TokenCursor cursor(bytes, true);
    while (auto token = cursor.next()) {
        base.feed(*token);
        if (base.found()) return std::string(*base.found());
    }
    return std::nullopt;
}

std::optional<std::int64_t> cmap_content_wmode(std::string_view bytes) {
    return piece_facts(bytes, true, false).wmode;
}

std::optional<std::uint32_t> cmap_maximal_cid(std::string_view bytes) {
    return piece_facts(bytes, false, true).maximal_cid;
}

CmapContentFacts cmap_content_facts(std::string_view bytes) {
    CmapContentFacts facts;
    if (bytes.find('%') == std::string_view::npos) {
        // Without comments the tokens and the pieces are the same: one pass.
        std::optional<std::string_view> usecmap;
        PieceFacts pieces = piece_facts(bytes, true, true, &usecmap);
        if (usecmap) facts.usecmap_name = std::string(*usecmap);
        facts.wmode = pieces.wmode;
        facts.maximal_cid = pieces.maximal_cid;
        return facts;
    }
    facts.usecmap_name = cmap_usecmap_name(bytes);
    PieceFacts pieces = piece_facts(bytes, true, true);
    facts.wmode = pieces.wmode;
    facts.maximal_cid = pieces.maximal_cid;
    return facts;
}

std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view bytes) {
    std::vector<std::string_view> tokens = cmap_tokens(bytes);
    std::optional<std::uint32_t> supplement;
    for (std::size_t i = 0; i + 1 < tokens.size() && !supplement; ++i) {
        if (tokens[i] == "/Supplement") {
            supplement = parse_cmap_integer(tokens[i + 1]);
        }
    }
    if (!supplement) {
        return std::nullopt;
    }
    auto string_after = [&](std::string_view key) -> std::optional<std::string> {
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            std::string_view value = tokens[i + 1];
            if (tokens[i] == key && value.size() >= 2 && value.front() == '(' && value.back() == ')') {
                return std::string(value.substr(1, value.size() - 2));
            }
        }
        return std::nullopt;
    };
    auto registry = string_after("/Registry");
    auto ordering = string_after("/Ordering");
    if (!registry || !ordering) {
        return std::nullopt;
    }
    return CidSystemInfo{std::move(*registry), std::move(*ordering), std::int64_t{*supplement}};
}

}  // namespace font_embedding

}  // namespace vornel
