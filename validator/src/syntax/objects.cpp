// The indirect objects of the cross-reference table read from the raw bytes:
// the spacing of "N G obj" and "endobj" (ISO 19005-1, 6.1.8), where each
// stream's data lies and what its raw dictionary declares as /Length, and the
// implementation-limit findings of each object's value.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "platform/checked_arithmetic.hpp"
#include "syntax/inspection.hpp"

namespace vornel::syntax::detail {

namespace {

// What follows an object number's start: whether "N G obj" is spaced as
// PDF/A requires, and where the object's value starts.
struct ObjectHeader {
    bool valid = false;
    std::uint64_t value_start = 0;
};

// The part of a header read from the end of the object number's digits on:
// the generation, the keyword and the value's start. It depends on that end
// alone, so entries whose numbers start at different places inside one digit
// run share it (and a long comment after the run is skipped once).
struct HeaderRest {
    bool spacing_and_keyword_ok = false;
    std::uint64_t value_start = 0;
};

class ObjectReader {
public:
    ObjectReader(const pdf::Document& document, RawReads& reads)
        : document_(document), reads_(reads), bytes_(reads.bytes()) {}

    // The header whose object number should start at `number` (the entry's
    // position after white space and comments).
    ObjectHeader header_at(std::uint64_t number) {
        const std::uint64_t number_end = reads_.digit_run_end(number);
        auto it = rests_.find(number_end);
        if (it == rests_.end()) it = rests_.emplace(number_end, read_rest(number_end)).first;
        const HeaderRest& rest = it->second;
        ObjectHeader header;
        header.valid = number_end > number && rest.spacing_and_keyword_ok &&
                       (number == 0 || is_eol_byte(bytes_[number - 1]));
        header.value_start = rest.value_start;
        return header;
    }

    const std::optional<RawStreamLocation>& location_at(std::uint64_t value_start) {
        if (auto it = locations_.find(value_start); it != locations_.end()) return it->second;
        return locations_.emplace(value_start, read_location(value_start)).first->second;
    }

    // Whether a bounded "endobj" follows from `from` with an EOL byte (or the
    // start of the file) before it and an EOL byte after it, before the next
    // object header: an "endobj" after that header ends another object.
    bool endobj_ok(std::uint64_t from) {
        std::optional<std::uint64_t> endobj = reads_.endobj_index().first_from(from);
        if (!endobj) return false;
        if (reads_.object_header_index().first_between(from, *endobj)) return false;
        if (*endobj > 0 && !is_eol_byte(bytes_[*endobj - 1])) return false;
        std::uint64_t after = *endobj + 6;
        return after < bytes_.size() && is_eol_byte(bytes_[after]);
    }

private:
    HeaderRest read_rest(std::uint64_t number_end) {
        HeaderRest rest;
        const std::uint64_t generation = skip_space_and_comments(bytes_, number_end);
        const std::uint64_t generation_end = reads_.digit_run_end(generation);
        const std::uint64_t keyword = skip_space_and_comments(bytes_, generation_end);
        RawParser parser(bytes_, keyword, 0, 0);
        const bool has_obj = parser.consume_keyword("obj");
        const std::uint64_t after = parser.position();
        rest.spacing_and_keyword_ok = generation_end > generation && generation - number_end == 1 &&
                                      keyword - generation_end == 1 && has_obj && after < bytes_.size() &&
                                      is_eol_byte(bytes_[after]);
        rest.value_start = skip_space_and_comments(bytes_, after);
        return rest;
    }

    std::optional<RawStreamLocation> read_location(std::uint64_t value_start) {
        std::optional<std::uint64_t> endobj = reads_.endobj_index().first_from(value_start);
        if (!endobj) return std::nullopt;
        std::optional<std::uint64_t> keyword = reads_.stream_index().first_between(value_start, *endobj);
        if (!keyword) return std::nullopt;
        std::uint64_t position = *keyword + 6;
        if (position >= bytes_.size()) return std::nullopt;
        while (position < bytes_.size() && (bytes_[position] == ' ' || bytes_[position] == '\t')) ++position;
        std::optional<std::uint64_t> data_start = after_eol(bytes_, position);
        if (!data_start) return std::nullopt;
        RawStreamLocation location;
        location.data_start = *data_start;
        location.endstream_offset = reads_.endstream_index().first_from(*data_start);
        location.declared_length = declared_length(value_start, *keyword);
        return location;
    }

    // The /Length written in the dictionary text [value_start, keyword): the
    // last "/Length" followed by a delimiter, then a number or "N G R".
    std::optional<std::uint64_t> declared_length(std::uint64_t value_start, std::uint64_t keyword) {
        if (keyword - value_start < 7 || keyword < 8) return std::nullopt;
        // An occurrence that ends right at the keyword cannot be followed by
        // a delimiter inside the text, and a bounded "stream" never directly
        // follows "/Length" anyway; so the last occurrence ending before the
        // keyword is the one the backward search finds.
        std::optional<std::uint64_t> key = reads_.length_key_index().last_between(value_start, keyword - 8);
        if (!key) return std::nullopt;
        if (auto it = lengths_.find(*key); it != lengths_.end()) return it->second;
        std::optional<std::uint64_t> length = read_length_value(*key + 7, keyword);
        lengths_.emplace(*key, length);
        return length;
    }

    std::optional<std::uint64_t> read_length_value(std::uint64_t position, std::uint64_t end) {
        auto skip_blanks = [&](std::uint64_t p) {
            while (p < end && is_pdf_whitespace(bytes_[p])) ++p;
            return p;
        };
        auto digits_end = [&](std::uint64_t p) {
            while (p < end && is_digit(bytes_[p])) ++p;
            return p;
        };
        const std::uint64_t first = skip_blanks(position);
        const std::uint64_t first_end = digits_end(first);
        std::optional<std::uint64_t> value = read_u64(bytes_, first, first_end);
        if (!value) return std::nullopt;

        if (first_end < end && is_pdf_whitespace(bytes_[first_end])) {
            const std::uint64_t second = skip_blanks(first_end);
            const std::uint64_t second_end = digits_end(second);
            if (second_end > second) {
                const std::uint64_t r = skip_blanks(second_end);
                if (r < end && bytes_[r] == 'R') {
                    std::optional<std::uint64_t> generation = read_u64(bytes_, second, second_end);
                    if (*value > std::numeric_limits<std::uint32_t>::max() || !generation ||
                        *generation > std::numeric_limits<std::uint16_t>::max()) {
                        return std::nullopt;
                    }
                    const pdf::Object* object = document_.find(
                        PdfObjectId{static_cast<std::uint32_t>(*value), static_cast<std::uint16_t>(*generation)});
                    if (object == nullptr) return std::nullopt;
                    std::optional<std::int64_t> integer = object->as_integer();
                    if (!integer || *integer < 0) return std::nullopt;
                    return static_cast<std::uint64_t>(*integer);
                }
            }
        }
        return value;
    }

    const pdf::Document& document_;
    RawReads& reads_;
    Bytes bytes_;
    std::unordered_map<std::uint64_t, HeaderRest> rests_;  // by the end of the number's digits
    std::unordered_map<std::uint64_t, std::optional<RawStreamLocation>> locations_;
    std::unordered_map<std::uint64_t, std::optional<std::uint64_t>> lengths_;
};

}  // namespace

std::vector<std::uint64_t> skip_space_and_comments_from_each(Bytes bytes,
                                                             const std::vector<std::uint64_t>& positions) {
    // Most positions stand right before what they point at: a short forward
    // scan answers them.
    constexpr std::uint64_t kShortScan = 256;
    std::vector<std::uint64_t> result(positions.size());
    std::vector<std::size_t> long_ones;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        std::uint64_t p = positions[i];
        const std::uint64_t limit = p + kShortScan;
        while (p < bytes.size() && p < limit) {
            std::uint8_t c = bytes[p];
            if (is_pdf_whitespace(c)) {
                ++p;
            } else if (c == '%') {
                while (p < bytes.size() && p < limit && !is_eol_byte(bytes[p])) ++p;
            } else {
                break;
            }
        }
        if (p < limit || p >= bytes.size()) {
            result[i] = p;
        } else {
            long_ones.push_back(i);
        }
    }
    if (long_ones.empty()) return result;

    // The rest in one pass from the last of them back to the first. Where a
    // skip from q ends depends only on the bytes from q on: on the next
    // position for white space, on the first CR or LF after q for a comment,
    // and on q itself otherwise.
    const std::uint64_t last = positions[long_ones.back()];
    std::uint64_t from_next = skip_space_and_comments(bytes, last + 1);
    std::uint64_t from_next_eol = bytes.size();
    for (std::uint64_t p = last + 1; p < bytes.size(); ++p) {
        if (is_eol_byte(bytes[p])) {
            from_next_eol = skip_space_and_comments(bytes, p);
            break;
        }
    }
    std::size_t pending = long_ones.size();
    for (std::uint64_t q = last;; --q) {
        std::uint8_t c = bytes[q];
        std::uint64_t from_here;
        if (is_pdf_whitespace(c)) {
            from_here = from_next;
            if (is_eol_byte(c)) from_next_eol = from_here;
        } else if (c == '%') {
            from_here = from_next_eol;
        } else {
            from_here = q;
        }
        if (positions[long_ones[pending - 1]] == q) {
            result[long_ones[pending - 1]] = from_here;
            if (--pending == 0) break;
        }
        from_next = from_here;
    }
    return result;
}

bool read_raw(const pdf::Document& document, PdfObjectId id) {
    const std::optional<pdf::XrefEntry> entry = document.xref_entry(id.number);
    return entry && entry->kind == pdf::XrefEntryKind::InUse && entry->generation == id.generation;
}

void inspect_indirect_objects(const pdf::Document& document, RawReads& reads, std::uint64_t header_offset,
                              SyntaxSummary& summary) {
    const std::uint64_t length = reads.bytes().size();
    // Calls `visit(run, position)` for each run of in-use entries whose
    // position lies inside the file. Every id of a run is read at one
    // position, so what is read there is read once for the run.
    auto for_each_run = [&](auto&& visit) {
        for (const pdf::XrefRun& run : document.xref_runs()) {
            if (run.kind != pdf::XrefEntryKind::InUse) continue;
            const std::uint64_t position = saturating_add(header_offset, run.offset);
            if (position < length) visit(run, position);
        }
    };

    // Where each object number starts, for every distinct position at once.
    std::vector<std::uint64_t> positions;
    for_each_run([&](const pdf::XrefRun&, std::uint64_t position) {
        if (positions.empty() || positions.back() != position) positions.push_back(position);
    });
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    positions.shrink_to_fit();
    const std::vector<std::uint64_t> starts = skip_space_and_comments_from_each(reads.bytes(), positions);
    auto start_of = [&](std::uint64_t position) {
        return starts[std::lower_bound(positions.begin(), positions.end(), position) - positions.begin()];
    };

    ObjectReader reader(document, reads);
    // What the previous run's position gave: consecutive runs often share a
    // position, and everything read here but the parsed object depends on
    // it alone.
    struct AtPosition {
        std::uint64_t position = 0;
        bool header_valid = false;
        const ValueFacts* value = nullptr;
        const std::optional<RawStreamLocation>* location = nullptr;
        std::uint64_t endobj_from = 0;
        bool endobj_ok = false;
    };
    std::optional<AtPosition> last;
    const auto& objects = document.objects();
    for_each_run([&](const pdf::XrefRun& run, std::uint64_t position) {
        if (!last || last->position != position) {
            const ObjectHeader header = reader.header_at(start_of(position));
            const ValueFacts& value = reads.value_at(header.value_start);
            // An object with nothing but white space and comments before its
            // "endobj" (read as the null object): that "endobj" is its own.
            const bool empty = reads.endobj_index().first_from(value.start) == value.start;
            // A value that does not read (a key without its value, an array,
            // string or dictionary left open) was read on over its "endobj"
            // into what follows, and stopped there: its "endobj" is the
            // first one after its start.
            const std::uint64_t endobj_from = empty || !value.parsed ? value.start : value.end;
            last = AtPosition{position, header.valid, &value, &reader.location_at(header.value_start), endobj_from,
                              reader.endobj_ok(endobj_from)};
        }
        if (!last->header_valid) summary.object_syntax_invalid = true;
        const ValueFacts& value = *last->value;
        const std::uint16_t generation = run.generation;

        if (const auto& location = *last->location) {
            // Runs arrive in ascending order of their numbers.
            summary.raw_stream_locations.append(PdfObjectId{run.first, generation},
                                                run.count, *location);
        }

        // Where "endobj" is looked for: after the value as read raw, or, for
        // a stream the parser loaded from a known position, after its data.
        // Only the loaded streams among the run's ids look elsewhere.
        std::uint64_t elsewhere = 0;
        auto it = objects.begin() + static_cast<std::ptrdiff_t>(document.object_place(PdfObjectId{run.first, 0}));
        for (; it != objects.end() && it->first.number < run.end(); ++it) {
            if (it->first.generation != generation) continue;
            const pdf::Stream* stream = it->second.as_stream();
            if (stream == nullptr || !stream->data_start) continue;
            ++elsewhere;
            const std::uint64_t endobj_from = saturating_add(*stream->data_start, stream->data.size());
            if (endobj_from == last->endobj_from ? !last->endobj_ok : !reader.endobj_ok(endobj_from)) {
                summary.object_syntax_invalid = true;
            }
        }
        if (elsewhere < run.count && !last->endobj_ok) summary.object_syntax_invalid = true;

        if (value.parsed) value.findings.record(run.first, generation, summary, run.count);
    });
}

}  // namespace vornel::syntax::detail

namespace vornel {

void RawStreamLocations::append(PdfObjectId first, std::uint32_t count, const RawStreamLocation& location) {
    if (count == 0) return;
    size_ += count;
    if (!runs_.empty()) {
        Run& last = runs_.back();
        if (last.generation == first.generation && last.end() == first.number && last.location == location &&
            std::uint64_t{last.count} + count <= std::numeric_limits<std::uint32_t>::max()) {
            last.count += count;
            return;
        }
    }
    runs_.push_back(Run{first.number, count, first.generation, location});
}

const RawStreamLocation* RawStreamLocations::find(PdfObjectId id) const {
    // Runs ascend by number; a number lies in at most one run.
    auto after = std::upper_bound(runs_.begin(), runs_.end(), id.number,
                                  [](std::uint32_t number, const Run& run) { return number < run.first; });
    if (after == runs_.begin()) return nullptr;
    const Run& run = *std::prev(after);
    if (id.number >= run.end() || run.generation != id.generation) return nullptr;
    return &run.location;
}

}  // namespace vornel
