#include "fonts/unicode_cmap.hpp"

#include <algorithm>
#include <limits>

#include "fonts/cmap_parser.hpp"
#include "platform/checked_arithmetic.hpp"

namespace vornel {

namespace {

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool is_disallowed(std::uint32_t unit) { return unit == 0x0000 || unit == 0xFEFF || unit == 0xFFFE; }

// The unsigned value of the last (at most four) bytes, big-endian.
std::uint32_t tail_value(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size() - std::min<std::size_t>(bytes.size(), 4); i < bytes.size(); ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

void append_big_endian(std::string& out, std::uint32_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool leading_bytes_zero(std::string_view code) {
    if (code.size() <= 4) return true;
    return std::all_of(code.begin(), code.end() - 4, [](char c) { return c == '\0'; });
}

// What the destinations of one interval are like.
struct Verdict {
    bool valid = true;
    bool disallowed = false;
};

Verdict verdict_of(std::string_view destination) {
    Verdict verdict;
    verdict.valid = font_embedding::valid_unicode_bytes(destination);
    for (std::size_t at = 0; at + 1 < destination.size(); at += 2) {
        const std::uint32_t unit = (std::uint32_t{static_cast<unsigned char>(destination[at])} << 8) |
                                   static_cast<unsigned char>(destination[at + 1]);
        if (is_disallowed(unit)) verdict.disallowed = true;
    }
    return verdict;
}

// The destinations made of fixed 16-bit units followed by one unit that runs
// over [low, high].
Verdict verdict_of_units(const std::vector<std::uint32_t>& fixed, std::uint32_t low, std::uint32_t high) {
    Verdict verdict;
    bool pending_high = false;
    for (const std::uint32_t unit : fixed) {
        if (is_disallowed(unit)) verdict.disallowed = true;
        if (pending_high) {
            if (!is_low_surrogate(unit)) verdict.valid = false;
            pending_high = false;
        } else if (is_high_surrogate(unit)) {
            pending_high = true;
        } else if (is_low_surrogate(unit)) {
            verdict.valid = false;
        }
    }
    if (pending_high) {
        if (low < 0xDC00 || high > 0xDFFF) verdict.valid = false;
    } else if (!(high < 0xD800 || low > 0xDFFF)) {
        verdict.valid = false;
    }
    for (const std::uint32_t unit : {0x0000u, 0xFEFFu, 0xFFFEu}) {
        if (low <= unit && unit <= high) verdict.disallowed = true;
    }
    return verdict;
}

// The destinations prefix + v in `tail_size` bytes for every v in [low, high].
Verdict verdict_of_tails(std::string_view prefix, std::size_t tail_size, std::uint32_t low, std::uint32_t high) {
    Verdict verdict;
    if ((prefix.size() + tail_size) % 2 != 0) {
        verdict.valid = false;
        return verdict;
    }
    std::vector<std::uint32_t> fixed;
    for (std::size_t at = 0; at + 1 < prefix.size(); at += 2)
        fixed.push_back((std::uint32_t{static_cast<unsigned char>(prefix[at])} << 8) |
                        static_cast<unsigned char>(prefix[at + 1]));
    if (tail_size == 2) return verdict_of_units(fixed, low, high);
    // Four bytes: a high unit that changes every 65,536 values and a low unit.
    fixed.push_back(0);
    for (std::uint64_t upper = low >> 16; upper <= (high >> 16); ++upper) {
        fixed.back() = static_cast<std::uint32_t>(upper);
        const std::uint32_t from = upper == (low >> 16) ? (low & 0xFFFF) : 0;
        const std::uint32_t to = upper == (high >> 16) ? (high & 0xFFFF) : 0xFFFF;
        const Verdict part = verdict_of_units(fixed, from, to);
        verdict.valid = verdict.valid && part.valid;
        verdict.disallowed = verdict.disallowed || part.disallowed;
    }
    return verdict;
}

// The token stream of a ToUnicode CMap, read from the text as it goes (a
// few tokens ahead at most, never a list of them all). A bfrange destination
// written as an array may have its brackets and strings run together
// ("[<0041><0042>]"), so a token can be split there and its rest read as the
// next token.
class TokenStream {
public:
    explicit TokenStream(std::string_view bytes) : cursor_(bytes, true) {}

    // Whether `count` more tokens are there.
    bool has(std::size_t count) {
        fill(count);
        return ahead_.size() >= count;
    }
    // The token `ahead` places on; has(ahead + 1) must hold.
    std::string_view peek(std::size_t ahead) {
        fill(ahead + 1);
        return ahead_[ahead];
    }
    std::optional<std::string_view> take() {
        fill(1);
        if (ahead_.empty()) return std::nullopt;
        const std::string_view token = ahead_.front();
        ahead_.erase(ahead_.begin());
        return token;
    }
    void put_back(std::string_view rest) { ahead_.insert(ahead_.begin(), rest); }

private:
    void fill(std::size_t count) {
        while (ahead_.size() < count) {
            const auto token = cursor_.next();
            if (!token) return;
            ahead_.push_back(*token);
        }
    }

    font_embedding::CmapTokenCursor cursor_;
    std::vector<std::string_view> ahead_;  // three tokens at most
};

std::optional<std::string> take_bytes(TokenStream& tokens) {
    const auto token = tokens.take();
    if (!token) return std::nullopt;
    return font_embedding::parse_cmap_bytes(*token);
}

// The strings of an array destination whose first token starts with "[".
std::optional<std::vector<std::string>> take_array(TokenStream& tokens, std::string_view first) {
    std::vector<std::string> strings;
    std::string_view rest = first.substr(1);
    while (true) {
        while (rest.empty()) {
            const auto token = tokens.take();
            if (!token) return std::nullopt;
            rest = *token;
        }
        if (rest.front() == ']') {
            if (rest.size() > 1) tokens.put_back(rest.substr(1));
            return strings;
        }
        if (rest.front() != '<') return std::nullopt;
        const std::size_t close = rest.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        auto bytes = font_embedding::parse_cmap_bytes(rest.substr(0, close + 1));
        if (!bytes) return std::nullopt;
        strings.push_back(std::move(*bytes));
        rest.remove_prefix(close + 1);
    }
}

}  // namespace

namespace font_embedding {

bool valid_unicode_bytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    bool pending_high = false;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        const std::uint32_t unit =
            (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 8) | static_cast<unsigned char>(bytes[at + 1]);
        if (pending_high) {
            if (!is_low_surrogate(unit)) return false;
            pending_high = false;
        } else if (is_high_surrogate(unit)) {
            pending_high = true;
        } else if (is_low_surrogate(unit)) {
            return false;
        }
    }
    return !pending_high;
}

}  // namespace font_embedding

std::string_view UnicodeCmap::destination(const Entry& entry, std::uint32_t k, std::string& scratch) {
    if (!entry.destinations.empty()) return entry.destinations[k].text;
    scratch.assign(entry.prefix);
    append_big_endian(scratch, entry.tail + k, entry.tail_size);
    return scratch;
}

std::optional<UnicodeCmap> UnicodeCmap::parse(std::string_view bytes) {
    return parse_within(bytes, std::numeric_limits<std::uint64_t>::max()).map;
}

UnicodeCmapReading UnicodeCmap::parse_within(std::string_view bytes, std::uint64_t allowance) {
    UnicodeCmapReading reading;
    TokenStream tokens(bytes);
    if (!tokens.has(2)) return reading;
    UnicodeCmap cmap;
    bool any = false;
    // What the map keeps, in bytes; a text whose entries pass the allowance
    // is read no further.
    std::uint64_t kept = sizeof(UnicodeCmap);
    const auto keep = [&kept](std::uint64_t more) { kept = saturating_add(kept, more); };
    const auto heap = [](const std::string& text) -> std::uint64_t {
        // Strings of up to 15 bytes are held in place.
        return text.size() <= 15 ? 0 : text.size() + 1;
    };
    const auto over = [&]() {
        if (kept <= allowance) return false;
        reading.kept_bytes = kept;
        reading.over_allowance = true;
        return true;
    };

    // Adds an entry for the codes [low, low + span] of the source's length.
    const auto add = [&](std::string_view source, std::uint32_t span, Entry entry) {
        any = true;
        auto at = std::ranges::lower_bound(cmap.tables_, source.size(), {}, &std::pair<std::size_t, Table>::first);
        if (at == cmap.tables_.end() || at->first != source.size()) at = cmap.tables_.insert(at, {source.size(), Table{}});
        Table& table = at->second;
        const std::size_t position = table.entries.size();
        const std::uint32_t low = entry.low;
        // The entry, its destinations, its intervals and a segment of its own.
        keep(sizeof(Entry) + heap(entry.prefix) + 2 * (sizeof(std::pair<std::uint32_t, std::uint32_t>) +
                                                       sizeof(std::size_t)) + sizeof(Segment));
        for (const Destination& destination : entry.destinations) keep(sizeof(Destination) + heap(destination.text));
        table.entries.push_back(std::move(entry));
        // Codes longer than four bytes are counted in their last four bytes
        // and may wrap around from FFFFFFFF to 0.
        const std::uint32_t high = low + span;
        if (high >= low) {
            table.intervals.emplace_back(low, high);
            table.interval_entries.push_back(position);
        } else {
            table.intervals.emplace_back(low, 0xFFFFFFFFu);
            table.interval_entries.push_back(position);
            table.intervals.emplace_back(0, high);
            table.interval_entries.push_back(position);
        }
    };
    const auto arithmetic = [](std::uint32_t low, const std::string& destination) {
        Entry entry;
        entry.low = low;
        const std::size_t tail_size = std::min<std::size_t>(destination.size(), 4);
        entry.prefix = destination.substr(0, destination.size() - tail_size);
        entry.tail = tail_value(destination);
        entry.tail_size = static_cast<std::uint8_t>(tail_size);
        entry.prefix_scan.add(entry.prefix);
        return entry;
    };

    while (tokens.has(2)) {
        if (over()) return reading;
        const auto count = font_embedding::parse_cmap_integer(tokens.peek(0));
        const std::string_view keyword = tokens.peek(1);
        if (!count || (keyword != "beginbfchar" && keyword != "beginbfrange")) {
            tokens.take();
            continue;
        }
        tokens.take();
        tokens.take();
        if (keyword == "beginbfchar") {
            for (std::uint32_t n = 0; n < *count; ++n) {
                if (over()) return reading;
                auto source = take_bytes(tokens);
                auto target = take_bytes(tokens);
                if (!source || !target) return reading;
                if (leading_bytes_zero(*source)) {
                    add(*source, 0, arithmetic(tail_value(*source), *target));
                } else {
                    any = true;
                    PuaScan scan;
                    scan.add(*target);
                    // A node of the map, its key and its destination.
                    keep(64 + sizeof(std::string) + heap(*source) + sizeof(Destination) + heap(*target));
                    cmap.long_codes_[*source] = Destination{std::move(*target), scan.maps_pua()};
                }
            }
            continue;
        }
        for (std::uint32_t n = 0; n < *count; ++n) {
            if (over()) return reading;
            auto low = take_bytes(tokens);
            auto high = take_bytes(tokens);
            const auto target = tokens.take();
            if (!low || !high || !target) return reading;
            if (low->size() != high->size() || *low > *high) return reading;
            const std::uint32_t lo = tail_value(*low);
            const std::uint32_t span = tail_value(*high) - lo;
            if (span > 65535) return reading;
            if (!target->empty() && target->front() == '[') {
                auto strings = take_array(tokens, *target);
                if (!strings || strings->size() != std::size_t{span} + 1) return reading;
                Entry entry;
                entry.low = lo;
                entry.destinations.reserve(strings->size());
                for (std::string& destination : *strings) {
                    PuaScan scan;
                    scan.add(destination);
                    entry.destinations.push_back(Destination{std::move(destination), scan.maps_pua()});
                }
                add(*low, span, std::move(entry));
            } else {
                const auto destination = font_embedding::parse_cmap_bytes(*target);
                if (!destination) return reading;
                add(*low, span, arithmetic(lo, *destination));
            }
        }
    }
    if (over()) return reading;
    if (!any || !cmap.finish()) return reading;
    reading.kept_bytes = kept;
    reading.map = std::move(cmap);
    return reading;
}

bool UnicodeCmap::finish() {
    for (auto& [length, table] : tables_) {
        // The first covering interval of the reversed list is the last one
        // written, which is the one whose mapping stands.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> reversed(table.intervals.rbegin(), table.intervals.rend());
        const IntervalIndex index(reversed);
        std::vector<std::uint64_t> bounds;
        bounds.reserve(reversed.size() * 2);
        for (const auto& [low, high] : reversed) {
            bounds.push_back(low);
            bounds.push_back(std::uint64_t{high} + 1);
        }
        std::ranges::sort(bounds);
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
            const auto low = static_cast<std::uint32_t>(bounds[j]);
            const auto owner = index.first_covering(low);
            if (!owner) continue;
            const std::size_t entry = table.interval_entries[reversed.size() - 1 - *owner];
            const auto high = static_cast<std::uint32_t>(bounds[j + 1] - 1);
            if (!table.segments.empty() && table.segments.back().entry == entry &&
                std::uint64_t{table.segments.back().high} + 1 == low) {
                table.segments.back().high = high;
            } else {
                table.segments.push_back({low, high, entry});
            }
        }
        for (const Segment& segment : table.segments) {
            const Entry& entry = table.entries[segment.entry];
            const std::uint32_t first = segment.low - entry.low;
            const std::uint32_t last = segment.high - entry.low;
            Verdict verdict;
            if (!entry.destinations.empty()) {
                for (std::uint32_t k = first;; ++k) {
                    const Verdict one = verdict_of(entry.destinations[k].text);
                    verdict.valid = verdict.valid && one.valid;
                    verdict.disallowed = verdict.disallowed || one.disallowed;
                    if (k == last) break;
                }
            } else {
                // The tails tail + k, k over [first, last], in tail_size bytes,
                // as at most two runs when they wrap around.
                const std::uint64_t modulus = std::uint64_t{1} << (8 * entry.tail_size);
                const std::uint64_t from = (std::uint64_t{entry.tail} + first) % modulus;
                const std::uint64_t to = (std::uint64_t{entry.tail} + last) % modulus;
                const auto check = [&](std::uint64_t a, std::uint64_t b) {
                    const Verdict part = verdict_of_tails(entry.prefix, entry.tail_size, static_cast<std::uint32_t>(a),
                                                          static_cast<std::uint32_t>(b));
                    verdict.valid = verdict.valid && part.valid;
                    verdict.disallowed = verdict.disallowed || part.disallowed;
                };
                if (from <= to) {
                    check(from, to);
                } else {
                    check(from, modulus - 1);
                    check(0, to);
                }
            }
            if (!verdict.valid) return false;
            if (verdict.disallowed) has_disallowed_value_ = true;
        }
    }
    for (const auto& [code, target] : long_codes_) {
        const Verdict verdict = verdict_of(target.text);
        if (!verdict.valid) return false;
        if (verdict.disallowed) has_disallowed_value_ = true;
    }
    if (table(1) != nullptr) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char code = static_cast<char>(byte);
            if (code_maps_pua(std::string_view(&code, 1))) pua_bytes_.set(byte);
        }
    }
    return true;
}

const UnicodeCmap::Table* UnicodeCmap::table(std::size_t length) const {
    for (const auto& [size, table] : tables_)
        if (size == length) return &table;
    return nullptr;
}

std::optional<UnicodeCmap::Place> UnicodeCmap::locate(std::string_view code) const {
    if (code.empty()) return std::nullopt;
    if (!leading_bytes_zero(code)) {
        const auto known = long_codes_.find(code);
        if (known == long_codes_.end()) return std::nullopt;
        return Place{&known->second};
    }
    const Table* table = this->table(code.size());
    if (table == nullptr) return std::nullopt;
    const std::uint32_t value = tail_value(code);
    const auto& segments = table->segments;
    const auto after = std::ranges::upper_bound(segments, value, {}, &Segment::low);
    if (after == segments.begin()) return std::nullopt;
    const Segment& segment = *(after - 1);
    if (value > segment.high) return std::nullopt;
    const Entry& entry = table->entries[segment.entry];
    return Place{nullptr, &entry, value - entry.low};
}

bool UnicodeCmap::find(std::string_view code, std::string& scratch, std::string_view& found) const {
    const std::optional<Place> place = locate(code);
    if (!place) return false;
    found = place->long_code ? std::string_view(place->long_code->text)
                             : destination(*place->entry, place->k, scratch);
    return true;
}

std::optional<std::string> UnicodeCmap::lookup(std::string_view code) const {
    std::string scratch;
    std::string_view found;
    if (!find(code, scratch, found)) return std::nullopt;
    return std::string(found);
}

bool UnicodeCmap::maps_to_text(std::string_view code) const {
    // finish() refused every map with a destination that is not valid
    // UTF-16BE, and no destination is empty (a string of no bytes does not
    // read).
    return locate(code).has_value();
}

void UnicodeCmap::PuaScan::add(std::string_view bytes) {
    for (std::size_t at = 0; at + 1 < bytes.size() && !broken; at += 2) {
        const std::uint32_t unit = (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 8) |
                                   static_cast<unsigned char>(bytes[at + 1]);
        char32_t c = 0;
        if (pending_high != 0) {
            if (!is_low_surrogate(unit)) {
                broken = true;
                return;
            }
            c = 0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00);
            pending_high = 0;
        } else if (is_high_surrogate(unit)) {
            pending_high = static_cast<std::uint16_t>(unit);
            continue;
        } else if (is_low_surrogate(unit)) {
            broken = true;
            return;
        } else {
            c = unit;
        }
        if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD))
            pua = true;
    }
}

bool UnicodeCmap::code_maps_pua(std::string_view code) const {
    // The text counts only when it decodes as UTF-16 whole (a lone byte at
    // the end is passed over). The verdicts of whole destinations were made
    // with the entries; a destination of the arithmetic form goes on from
    // its prefix's scan over its last bytes, which is the scan of the whole
    // when the prefix has whole units.
    const std::optional<Place> place = locate(code);
    if (!place) return false;
    if (place->long_code) return place->long_code->pua;
    const Entry& entry = *place->entry;
    if (!entry.destinations.empty()) return entry.destinations[place->k].pua;
    std::string tail;
    PuaScan scan;
    if (entry.prefix.size() % 2 == 0) {
        scan = entry.prefix_scan;
        append_big_endian(tail, entry.tail + place->k, entry.tail_size);
        scan.add(tail);
    } else {
        scan.add(destination(entry, place->k, tail));
    }
    return scan.maps_pua();
}

bool UnicodeCmap::maps_pua(std::span<const std::string> codes) const {
    for (const std::string& code : codes) {
        if (code.size() == 1) {
            if (pua_bytes_.test(static_cast<unsigned char>(code[0]))) return true;
            continue;
        }
        if (code_maps_pua(code)) return true;
    }
    return false;
}

}  // namespace vornel
