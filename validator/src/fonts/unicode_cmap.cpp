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
        return ahead_.size() - start_ >= count;
    }
    // The token `ahead` places on; has(ahead + 1) must hold.
    std::string_view peek(std::size_t ahead) {
        fill(ahead + 1);
        return ahead_[start_ + ahead];
    }
    std::optional<std::string_view> take() {
        fill(1);
        if (start_ == ahead_.size()) return std::nullopt;
        const std::string_view token = ahead_[start_++];
        if (start_ == ahead_.size()) {
            ahead_.clear();
            start_ = 0;
        }
        return token;
    }
    void put_back(std::string_view rest) {
        if (start_ > 0) {
            ahead_[--start_] = rest;
        } else {
            ahead_.insert(ahead_.begin(), rest);
        }
    }

private:
    void fill(std::size_t count) {
        if (ahead_.size() - start_ >= count) return;
        ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
        while (ahead_.size() < count) {
            const auto token = cursor_.next();
            if (!token) return;
            ahead_.push_back(*token);
        }
    }

    font_embedding::CmapTokenCursor cursor_;
    // The tokens read ahead from `start_` on (three at most); the list is
    // emptied whenever all are taken.
    std::vector<std::string_view> ahead_;
    std::size_t start_ = 0;
};

bool take_bytes(TokenStream& tokens, std::string& out) {
    const auto token = tokens.take();
    return token && font_embedding::read_cmap_bytes(*token, out);
}

// The strings of an array destination whose first token starts with "[",
// each handed to `take` as it is read; false when the array does not read.
template <typename Take>
bool take_array(TokenStream& tokens, std::string_view first, Take&& take) {
    std::string_view rest = first.substr(1);
    while (true) {
        while (rest.empty()) {
            const auto token = tokens.take();
            if (!token) return false;
            rest = *token;
        }
        if (rest.front() == ']') {
            if (rest.size() > 1) tokens.put_back(rest.substr(1));
            return true;
        }
        if (rest.front() != '<') return false;
        const std::size_t close = rest.find('>');
        if (close == std::string_view::npos) return false;
        auto bytes = font_embedding::parse_cmap_bytes(rest.substr(0, close + 1));
        if (!bytes) return false;
        take(*bytes);
        rest.remove_prefix(close + 1);
    }
}

// Heap bytes of a string (strings of up to 15 bytes are held in place).
std::uint64_t heap_bytes(const std::string& text) { return text.capacity() <= 15 ? 0 : text.capacity() + 1; }

template <typename T>
std::uint64_t heap_bytes(const std::vector<T>& list) {
    return std::uint64_t{list.capacity()} * sizeof(T);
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

std::string_view UnicodeCmap::destination(const Run& run, std::uint32_t k, std::string& scratch) const {
    switch (run.form) {
        case Form::Listed:
            return text(listed_[run.value + k]);
        case Form::Prefixed: {
            const Prefixed& prefixed = prefixed_[run.value];
            scratch.assign(text(prefixed.prefix_offset, prefixed.prefix_size));
            append_big_endian(scratch, prefixed.tail + (run.low + k - prefixed.first), 4);
            return scratch;
        }
        default:
            scratch.clear();
            append_big_endian(scratch, run.value + k, static_cast<std::size_t>(run.form));
            return scratch;
    }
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
    // What the map keeps, in bytes, counted as the entries are read (an
    // entry that a later one paints over still counts); a text whose
    // entries pass the allowance is read no further.
    std::uint64_t kept = sizeof(UnicodeCmap);
    const auto keep = [&kept](std::uint64_t more) { kept = saturating_add(kept, more); };
    const auto over = [&]() {
        if (kept <= allowance) return false;
        reading.kept_bytes = kept;
        reading.over_allowance = true;
        return true;
    };
    // Runs and destinations are named by 32-bit indexes: a text of billions
    // of entries is refused as too large to keep.
    const auto indexes_full = [&](std::size_t size, std::uint64_t more) {
        if (size + more <= std::numeric_limits<std::uint32_t>::max()) return false;
        reading.kept_bytes = std::numeric_limits<std::uint64_t>::max();
        reading.over_allowance = true;
        return true;
    };
    // Whether `next` goes on where `run` ends, so that one run gives both.
    const auto continues = [](const Run& run, const Run& next) {
        if (run.form != next.form || std::uint64_t{run.low} + run.span + 1 != next.low) return false;
        if (std::uint32_t{run.span} + next.span + 1 > 0xFFFF) return false;
        return next.value == run.value_at(std::uint32_t{run.span} + 1);
    };
    // An entry that goes on where the last run of its table ends lengthens
    // that run and keeps nothing more.
    // An entry written again just after itself paints nothing new: it is
    // counted as kept (so a text of repeats reads no further than one of
    // distinct entries) but not held twice.
    const auto add_run = [&](Table& table, const Run& run) {
        if (!table.runs.empty() && continues(table.runs.back(), run)) {
            table.runs.back().span = static_cast<std::uint16_t>(table.runs.back().span + run.span + 1);
            return;
        }
        keep(sizeof(Run));
        if (!table.runs.empty()) {
            const Run& last = table.runs.back();
            if (last.low == run.low && last.span == run.span && last.form == run.form && last.value == run.value)
                return;
        }
        table.runs.push_back(run);
    };
    // Adds an entry for the codes [low, low + span] of one length, whose
    // first code's destination is given by `form` and `value`.
    const auto add = [&](std::size_t length, std::uint32_t low, std::uint32_t span, Form form, std::uint32_t value) {
        any = true;
        auto at = std::ranges::lower_bound(cmap.tables_, length, {}, &Table::length);
        if (at == cmap.tables_.end() || at->length != length) {
            keep(sizeof(Table));
            at = cmap.tables_.insert(at, Table{length, {}});
        }
        // Codes longer than four bytes are counted in their last four bytes
        // and may wrap around from FFFFFFFF to 0: two runs then.
        const std::uint32_t high = low + span;
        if (high >= low) {
            add_run(*at, Run{low, value, static_cast<std::uint16_t>(span), form});
        } else {
            const std::uint32_t first = 0xFFFFFFFFu - low;
            const Run before_wrap{low, value, static_cast<std::uint16_t>(first), form};
            add_run(*at, before_wrap);
            add_run(*at, Run{0, before_wrap.value_at(first + 1), static_cast<std::uint16_t>(high), form});
        }
    };
    // An entry in the arithmetic form: the destination of code low + k is
    // the destination written with k added to its last (at most four) bytes.
    const auto arithmetic = [&](std::size_t length, std::uint32_t low, std::uint32_t span,
                                const std::string& destination) {
        if (destination.size() <= 4) {
            add(length, low, span, static_cast<Form>(destination.size()), tail_value(destination));
            return true;
        }
        if (indexes_full(cmap.prefixed_.size(), 1)) return false;
        Prefixed entry;
        entry.prefix_offset = cmap.bytes_.size();
        entry.prefix_size = destination.size() - 4;
        entry.first = low;
        entry.tail = tail_value(destination);
        const std::string_view prefix = std::string_view(destination).substr(0, entry.prefix_size);
        entry.prefix_scan.add(prefix);
        cmap.bytes_.append(prefix);
        keep(sizeof(Prefixed) + prefix.size());
        cmap.prefixed_.push_back(entry);
        add(length, low, span, Form::Prefixed, static_cast<std::uint32_t>(cmap.prefixed_.size() - 1));
        return true;
    };
    const auto listed = [&](std::string_view destination) {
        PuaScan scan;
        scan.add(destination);
        Listed entry{cmap.bytes_.size(), static_cast<std::uint32_t>(destination.size()), scan.maps_pua()};
        cmap.bytes_.append(destination);
        keep(sizeof(Listed) + destination.size());
        return entry;
    };

    // The bytes of the entry being read.
    std::string source;
    std::string high;
    std::string destination;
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
                if (!take_bytes(tokens, source) || !take_bytes(tokens, destination)) return reading;
                if (leading_bytes_zero(source)) {
                    if (!arithmetic(source.size(), tail_value(source), 0, destination)) return reading;
                } else {
                    any = true;
                    if (destination.size() > std::numeric_limits<std::uint32_t>::max()) return reading;
                    LongCode code;
                    code.key_offset = cmap.bytes_.size();
                    code.key_size = source.size();
                    cmap.bytes_.append(source);
                    keep(sizeof(LongCode) + source.size());
                    code.destination = listed(destination);
                    cmap.long_codes_.push_back(code);
                }
            }
            continue;
        }
        for (std::uint32_t n = 0; n < *count; ++n) {
            if (over()) return reading;
            if (!take_bytes(tokens, source) || !take_bytes(tokens, high)) return reading;
            const auto target = tokens.take();
            if (!target) return reading;
            if (source.size() != high.size() || source > high) return reading;
            const std::uint32_t lo = tail_value(source);
            const std::uint32_t span = tail_value(high) - lo;
            if (span > 65535) return reading;
            if (!target->empty() && target->front() == '[') {
                const std::size_t first = cmap.listed_.size();
                bool fits = true;
                const bool read = take_array(tokens, *target, [&](const std::string& item) {
                    // More strings than codes make the entry malformed; the
                    // ones past the codes are not kept.
                    if (cmap.listed_.size() - first > span || item.size() > 0xFFFFFFFFu ||
                        indexes_full(cmap.listed_.size(), 1)) {
                        fits = false;
                        return;
                    }
                    cmap.listed_.push_back(listed(item));
                });
                if (!read || !fits || cmap.listed_.size() - first != std::size_t{span} + 1) return reading;
                add(source.size(), lo, span, Form::Listed, static_cast<std::uint32_t>(first));
            } else {
                if (!font_embedding::read_cmap_bytes(*target, destination)) return reading;
                if (!arithmetic(source.size(), lo, span, destination)) return reading;
            }
        }
    }
    if (over()) return reading;
    // The room of the entry last read (a destination may be megabytes) is
    // given back before the map is finished.
    std::string().swap(source);
    std::string().swap(high);
    std::string().swap(destination);
    if (!any || !cmap.finish()) return reading;
    kept = std::max(kept, cmap.held_bytes());
    if (over()) return reading;
    reading.kept_bytes = kept;
    reading.map = std::move(cmap);
    return reading;
}

namespace {

// What the destinations of a run are like: a prefix followed by the values
// from..from + span (modulo 2^32) in `tail_size` bytes.
Verdict verdict_of_run(std::string_view prefix, std::size_t tail_size, std::uint32_t from_value, std::uint32_t span) {
    const std::uint64_t modulus = std::uint64_t{1} << (8 * tail_size);
    const std::uint64_t from = from_value % modulus;
    const std::uint64_t to = (std::uint64_t{from_value} + span) % modulus;
    Verdict verdict;
    const auto check = [&](std::uint64_t a, std::uint64_t b) {
        const Verdict part =
            verdict_of_tails(prefix, tail_size, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
        verdict.valid = verdict.valid && part.valid;
        verdict.disallowed = verdict.disallowed || part.disallowed;
    };
    if (from <= to) {
        check(from, to);
    } else {
        check(from, modulus - 1);
        check(0, to);
    }
    return verdict;
}

}  // namespace

bool UnicodeCmap::finish() {
    for (Table& table : tables_) {
        std::vector<Run>& runs = table.runs;
        bool ascending = true;
        for (std::size_t i = 1; i < runs.size() && ascending; ++i) ascending = runs[i - 1].high() < runs[i].low;
        if (!ascending) {
            // Later entries paint over earlier ones: the first covering
            // interval of the reversed list is the last one written, which
            // is the one whose mapping stands.
            std::vector<std::pair<std::uint32_t, std::uint32_t>> reversed;
            reversed.reserve(runs.size());
            for (auto run = runs.rbegin(); run != runs.rend(); ++run) reversed.emplace_back(run->low, run->high());
            const IntervalIndex index(reversed);
            std::vector<std::uint64_t> bounds;
            bounds.reserve(reversed.size() * 2);
            for (const auto& [low, high] : reversed) {
                bounds.push_back(low);
                bounds.push_back(std::uint64_t{high} + 1);
            }
            reversed = {};
            std::ranges::sort(bounds);
            bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
            std::vector<Run> painted;
            std::size_t last_owner = std::numeric_limits<std::size_t>::max();
            for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
                const auto low = static_cast<std::uint32_t>(bounds[j]);
                const auto owner = index.first_covering(low);
                if (!owner) continue;
                const auto high = static_cast<std::uint32_t>(bounds[j + 1] - 1);
                const Run& source = runs[runs.size() - 1 - *owner];
                // Pieces of one run that meet are one run again.
                if (*owner == last_owner && std::uint64_t{painted.back().high()} + 1 == low) {
                    painted.back().span = static_cast<std::uint16_t>(high - painted.back().low);
                    continue;
                }
                last_owner = *owner;
                painted.push_back(
                    Run{low, source.value_at(low - source.low), static_cast<std::uint16_t>(high - low), source.form});
            }
            runs = std::move(painted);
        }
        runs.shrink_to_fit();
        for (const Run& run : runs) {
            Verdict verdict;
            if (run.form == Form::Listed) {
                for (std::uint32_t k = 0; k <= run.span; ++k) {
                    const Verdict one = verdict_of(text(listed_[run.value + k]));
                    verdict.valid = verdict.valid && one.valid;
                    verdict.disallowed = verdict.disallowed || one.disallowed;
                }
            } else if (run.form == Form::Prefixed) {
                const Prefixed& entry = prefixed_[run.value];
                verdict = verdict_of_run(text(entry.prefix_offset, entry.prefix_size), 4,
                                         entry.tail + (run.low - entry.first), run.span);
            } else {
                verdict = verdict_of_run({}, static_cast<std::size_t>(run.form), run.value, run.span);
            }
            if (!verdict.valid) return false;
            if (verdict.disallowed) has_disallowed_value_ = true;
        }
    }
    // One long code per code, the last written.
    std::ranges::stable_sort(long_codes_, [this](const LongCode& a, const LongCode& b) {
        return text(a.key_offset, a.key_size) < text(b.key_offset, b.key_size);
    });
    std::size_t kept_codes = 0;
    for (std::size_t i = 0; i < long_codes_.size(); ++i) {
        if (i + 1 < long_codes_.size() && text(long_codes_[i].key_offset, long_codes_[i].key_size) ==
                                              text(long_codes_[i + 1].key_offset, long_codes_[i + 1].key_size))
            continue;
        long_codes_[kept_codes++] = long_codes_[i];
    }
    long_codes_.resize(kept_codes);
    for (const LongCode& code : long_codes_) {
        const Verdict verdict = verdict_of(text(code.destination));
        if (!verdict.valid) return false;
        if (verdict.disallowed) has_disallowed_value_ = true;
    }
    tables_.shrink_to_fit();
    bytes_.shrink_to_fit();
    prefixed_.shrink_to_fit();
    listed_.shrink_to_fit();
    long_codes_.shrink_to_fit();
    if (table(1) != nullptr) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char code = static_cast<char>(byte);
            if (code_maps_pua(std::string_view(&code, 1))) pua_bytes_.set(byte);
        }
    }
    return true;
}

std::uint64_t UnicodeCmap::held_bytes() const {
    std::uint64_t held = sizeof(UnicodeCmap) + heap_bytes(tables_) + heap_bytes(bytes_) + heap_bytes(prefixed_) +
                         heap_bytes(listed_) + heap_bytes(long_codes_);
    for (const Table& table : tables_) held += heap_bytes(table.runs);
    return held;
}

const UnicodeCmap::Table* UnicodeCmap::table(std::size_t length) const {
    for (const Table& table : tables_)
        if (table.length == length) return &table;
    return nullptr;
}

std::optional<UnicodeCmap::Place> UnicodeCmap::locate(std::string_view code) const {
    if (code.empty()) return std::nullopt;
    if (!leading_bytes_zero(code)) {
        const auto known = std::ranges::lower_bound(long_codes_, code, {}, [this](const LongCode& entry) {
            return text(entry.key_offset, entry.key_size);
        });
        if (known == long_codes_.end() || text(known->key_offset, known->key_size) != code) return std::nullopt;
        return Place{&*known};
    }
    const Table* table = this->table(code.size());
    if (table == nullptr) return std::nullopt;
    const std::uint32_t value = tail_value(code);
    const auto& runs = table->runs;
    const auto after = std::ranges::upper_bound(runs, value, {}, &Run::low);
    if (after == runs.begin()) return std::nullopt;
    const Run& run = *(after - 1);
    if (value > run.high()) return std::nullopt;
    return Place{nullptr, &run, value - run.low};
}

std::optional<std::string> UnicodeCmap::lookup(std::string_view code) const {
    const std::optional<Place> place = locate(code);
    if (!place) return std::nullopt;
    if (place->long_code) return std::string(text(place->long_code->destination));
    std::string scratch;
    return std::string(destination(*place->run, place->k, scratch));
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
    // as they were read; a destination made by arithmetic goes on from its
    // prefix's scan over its last bytes, which is the scan of the whole when
    // the prefix has whole units.
    const std::optional<Place> place = locate(code);
    if (!place) return false;
    if (place->long_code) return place->long_code->destination.pua;
    const Run& run = *place->run;
    if (run.form == Form::Listed) return listed_[run.value + place->k].pua;
    std::string tail;
    PuaScan scan;
    if (run.form == Form::Prefixed) {
        const Prefixed& entry = prefixed_[run.value];
        if (entry.prefix_size % 2 != 0) {
            scan.add(destination(run, place->k, tail));
            return scan.maps_pua();
        }
        scan = entry.prefix_scan;
        append_big_endian(tail, entry.tail + (run.low + place->k - entry.first), 4);
    } else {
        append_big_endian(tail, run.value + place->k, static_cast<std::size_t>(run.form));
    }
    scan.add(tail);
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
