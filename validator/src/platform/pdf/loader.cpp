// Document::load: reads the header, follows startxref and the /Prev chain
// through cross-reference tables, cross-reference streams and hybrid files,
// then reads every object the merged table lists, object streams included.
//
// The loader never rebuilds a broken cross-reference table: a section it
// cannot read refuses the load. Objects it cannot read are left out of the
// object table and listed, with the reason, among the unreadable objects.
//
// Offsets in cross-reference sections, startxref, /Prev and /XRefStm count
// from the first "%PDF-" of the file. Stream data positions are absolute.
//
// Work is bounded by the input: every parse draws on one scan budget (a
// fixed multiple of the bytes the load can read: the input and the decoded
// object streams). Objects of a well-formed file never overlap, so the budget
// never runs out for them; a crafted file whose objects nest inside one
// another (each one scanning to the end of the file) loses the objects read
// after the budget is spent instead of taking quadratic time and memory;
// they are listed as unreadable for that reason. A member of an object
// stream that is read a second time past the next member's offset (see
// read_object_stream_member) draws on an allowance of its stream's own
// instead, so that cut members never spend what the other objects need.
//
// Memory is bounded apart from the work: what the values read from object
// streams hold is counted as they are built (read_object with a
// MemoryBudget), with each member's place in the object table and, while a
// stream is read, its data, header and waiting reads. A value of a few
// bytes may hold tens of bytes, so the decoded bytes alone say little about
// the memory. Passing the bound ends the load with its error; no object is
// left out for it.

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/checked_arithmetic.hpp"
#include "platform/pdf/document.hpp"
#include "platform/pdf/filters.hpp"
#include "platform/pdf/lexer.hpp"
#include "platform/unicode/utf8.hpp"

namespace vornel::pdf {

namespace {

constexpr std::string_view kEndstream = "endstream";
constexpr std::uint64_t kScanBudgetFactor = 3;

Error malformed(std::string message) { return Error{ErrorKind::Malformed, std::move(message)}; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has_word_at(std::string_view data, std::size_t position, std::string_view word) {
    return position <= data.size() && data.size() - position >= word.size() &&
           data.compare(position, word.size(), word) == 0;
}

// Whether a keyword ending at `end` is bounded on its right.
bool bounded_after(std::string_view data, std::size_t end) {
    return end >= data.size() || is_pdf_delimiter(static_cast<unsigned char>(data[end]));
}

// The length of the end-of-line marker at `position` (CR LF, LF or CR), or 0.
std::size_t eol_length(std::string_view data, std::size_t position) {
    if (position >= data.size()) return 0;
    if (data[position] == '\r') return position + 1 < data.size() && data[position + 1] == '\n' ? 2 : 1;
    return data[position] == '\n' ? 1 : 0;
}

// Reads a run of decimal digits as an unsigned 64-bit number; nothing when
// the run is empty or overflows. Moves `position` past the digits.
std::optional<std::uint64_t> read_digits(std::string_view data, std::size_t& position) {
    std::size_t start = position;
    std::uint64_t value = 0;
    bool overflow = false;
    while (position < data.size() && is_digit(data[position])) {
        auto digit = static_cast<std::uint64_t>(data[position] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        value = value * 10 + digit;
        ++position;
    }
    if (position == start || overflow) return std::nullopt;
    return value;
}

// How a stream's stored data is delimited while an object is parsed.
enum class StreamMode {
    Full,            // /Length direct or indirect (resolved through the table)
    DirectLength,    // /Length only when written directly (cross-reference streams)
    ValueOnly,       // the object's value alone; stream data is not read
};

struct ParsedObject {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    Object object;
};

// Why an indirect object could not be read, and where (see
// UnreadableObjects for what `position` and `other` hold).
struct ReadFailure {
    UnreadableReason reason = UnreadableReason::Syntax;
    std::uint64_t position = 0;
    PdfObjectId other{};
};

UnreadableReason reason_of(ValueError error) {
    switch (error) {
        case ValueError::Syntax: return UnreadableReason::Syntax;
        case ValueError::Unbalanced: return UnreadableReason::Unbalanced;
        case ValueError::Truncated: return UnreadableReason::Truncated;
        case ValueError::NumberOutOfRange: return UnreadableReason::NumberOutOfRange;
        // Ends the load before any object is listed for it.
        case ValueError::MemoryLimit: break;
    }
    return UnreadableReason::Syntax;
}

// One cross-reference section (with the /XRefStm stream of a hybrid file
// folded in). Runs are listed in order of precedence: the first run that
// lists a number wins within the section.
struct Section {
    Dictionary trailer;
    bool is_stream = false;
    std::optional<std::uint64_t> prev;
    std::vector<XrefRun> runs;
};

// What reading an object header at one position gives under the current
// scan budget, without charging it.
struct HeaderProbe {
    std::optional<PdfObjectId> id;  // the object number and generation of a well-formed header
    std::uint64_t used = 0;         // what the read charges the scan budget
    bool budget_spent = false;      // the read ran into the end of the budget's window
};

// A run of compressed entries: numbers first .. first + count - 1 of one
// object stream, all at one index or, with `progression`, at the indexes
// index .. index + count - 1 in turn.
struct CompressedRef {
    std::uint64_t stream = 0;
    std::uint32_t index = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool progression = false;
};

// What reading the member at one offset of an object stream gave: its value,
// or why none reads (`first` left for the caller).
struct MemberValue {
    std::optional<Object> value;
    UnreadableObjects failure;
    // Where a value that was read past the next member's offset ends (in the
    // stream's data); 0 for a value within its own bounds.
    std::size_t reaches = 0;
    // The memory the value holds, counted against the load's bound on the
    // memory of object streams' values; given back when the value is
    // dropped unused.
    std::uint64_t memory = 0;
};

// A read made while the members of a header whose offsets do not increase
// were put in order, kept for the offset it was made at: `limit` is the end
// (in the stream's data) of the window it was read in. Read again in the
// same window it gives the same, so it is taken instead.
struct SavedRead {
    std::size_t limit = 0;
    MemberValue read;
};

// An object stream whose members are being read: its decoded data and
// header, and what each member offset gave so far.
struct ObjectStreamReading {
    std::uint32_t number = 0;
    // Only the decoded bytes are read: the stream object lives in the object
    // table, which the members read are appended to.
    std::string data;
    std::size_t first_offset = 0;
    // The pairs of object number and offset before /First: every pair
    // written there, also past /N and past the highest index the table
    // needs, since each offset bounds the member before it. Only the first
    // `members` pairs give members.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    std::uint64_t members = 0;
    // By index, the members whose pair breaks the increasing order of the
    // offsets in the header (see order_object_stream_members): they read no
    // value and bound no other member. Empty when the offsets increase.
    std::vector<bool> out_of_order;
    // The offsets of the other pairs in ascending order. Each offset is
    // parsed once, and an offset that gave nothing is not read again.
    // Indexed by the offset's first place in `starts`.
    std::vector<std::uint64_t> starts;
    std::map<std::size_t, UnreadableObjects> failed_slots;  // why an unreadable slot failed
    // For each offset (at its first place in `starts`): the object number
    // of the first member the header gives that offset, or kNoMember when
    // only pairs past /N (or numbers no object has) give it. Such an offset
    // bounds the members around it and is never read itself.
    static constexpr std::uint64_t kNoMember = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> member_at;
    // The members are settled in the order of their offsets, up to the
    // offset of the member asked for: whether an offset lies inside the
    // value of a member before it depends on all of those. `settled` counts
    // the places of `starts` done; `covered_end` is the end (in `data`) of
    // the furthest value read past the next member's offset, the value of
    // object `covering`. Values settled before any member asked for them
    // wait in `pending`.
    std::size_t settled = 0;
    std::size_t covered_end = 0;
    std::uint32_t covering = 0;
    std::map<std::size_t, MemberValue> pending;
    // What the second reads past the next member's offset may still scan.
    std::uint64_t reread_allowance = 0;
    // Reads made while the members were put in order, by offset.
    std::map<std::uint64_t, SavedRead> saved_reads;
    // The memory counted for this reading's own lists (the header's pairs,
    // the reads and failures waiting in the maps), given back when the
    // stream is done.
    std::uint64_t held = 0;
};

// The memory one pair of an object stream's header holds while its members
// are read: the pair (twice, for the list's growth), its place in `starts`
// and in `member_at`.
constexpr std::uint64_t kHeaderPairMemory =
    2 * sizeof(std::pair<std::uint64_t, std::uint64_t>) + 2 * sizeof(std::uint64_t);
// The work lists of putting the members of a header in order, per member:
// the offsets, the distinct offsets, the best runs and their tree.
constexpr std::uint64_t kOrderingMemoryPerMember = 6 * sizeof(std::uint64_t);

// The memory of one node of a std::map of `Value` (libstdc++: the colour
// and three links, then the value).
template <class Value>
std::uint64_t map_node_memory() {
    return value_memory::allocation(4 * sizeof(void*) + sizeof(Value));
}

// The first place of `offset` in the ascending `starts`.
std::size_t place_of(const std::vector<std::uint64_t>& starts, std::uint64_t offset) {
    return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin());
}

// Where (in the stream's data) the member at `offset` is first read up to:
// the next offset of `starts` above it, or the end of the data.
std::size_t member_limit(const ObjectStreamReading& stream, std::uint64_t offset) {
    const std::vector<std::uint64_t>& starts = stream.starts;
    const std::size_t size = stream.data.size();
    auto later = std::upper_bound(starts.begin(), starts.end(), offset);
    return later == starts.end() || *later >= size - stream.first_offset
               ? size
               : stream.first_offset + static_cast<std::size_t>(*later);
}

// Fills `starts` with the offsets of every pair but the members out of
// order, and marks the offset of each member (within the data, of a number
// an object can have) with its number.
void index_member_offsets(ObjectStreamReading& reading) {
    const std::vector<bool>& out_of_order = reading.out_of_order;
    auto left_out = [&](std::size_t index) { return index < out_of_order.size() && out_of_order[index]; };
    reading.starts.clear();
    reading.starts.reserve(reading.pairs.size());
    for (std::size_t index = 0; index < reading.pairs.size(); ++index)
        if (!left_out(index)) reading.starts.push_back(reading.pairs[index].second);
    std::sort(reading.starts.begin(), reading.starts.end());
    reading.member_at.assign(reading.starts.size(), ObjectStreamReading::kNoMember);
    const std::uint64_t data_size = reading.data.size() - reading.first_offset;
    for (std::size_t index = 0; index < reading.members; ++index) {
        const auto& [number, offset] = reading.pairs[index];
        if (left_out(index) || offset >= data_size || number > std::numeric_limits<std::uint32_t>::max()) continue;
        const std::size_t place = place_of(reading.starts, offset);
        if (reading.member_at[place] == ObjectStreamReading::kNoMember) reading.member_at[place] = number;
    }
}

// Which members (by index) to keep of a header whose offsets are `offsets`,
// `reads` telling whose value reads from its offset: a longest run whose
// offsets increase; of those, one keeping the most members that read; of
// those, the one whose kept indexes, in order, are the smallest. Takes
// O(n log n) steps.
std::vector<bool> members_in_increasing_order(const std::vector<std::uint64_t>& offsets,
                                              const std::vector<bool>& reads) {
    struct Score {
        std::uint64_t kept = 0;
        std::uint64_t reading = 0;
        auto operator<=>(const Score&) const = default;
    };
    const std::size_t count = offsets.size();
    std::vector<std::uint64_t> distinct(offsets);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // best[i]: the best run that begins with member i, found from the last
    // member back. A Fenwick tree over the distinct offsets, the highest at
    // position 1, gives the best run beginning at an offset above a given one.
    std::vector<Score> best(count);
    std::vector<Score> tree(distinct.size() + 1);
    Score overall;
    for (std::size_t i = count; i-- > 0;) {
        const std::size_t position = distinct.size() - place_of(distinct, offsets[i]);
        Score above;
        for (std::size_t k = position - 1; k > 0; k &= k - 1) above = std::max(above, tree[k]);
        best[i] = Score{above.kept + 1, above.reading + (reads[i] ? 1 : 0)};
        for (std::size_t k = position; k < tree.size(); k += k & (~k + 1)) tree[k] = std::max(tree[k], best[i]);
        overall = std::max(overall, best[i]);
    }
    // The first member that begins a best run of what is still to be kept,
    // above the offset kept last, is kept: the earliest pairs win a tie.
    std::vector<bool> kept(count, false);
    Score wanted = overall;
    std::optional<std::uint64_t> last;
    for (std::size_t i = 0; i < count && wanted.kept > 0; ++i) {
        if ((last && offsets[i] <= *last) || best[i] != wanted) continue;
        kept[i] = true;
        wanted.kept -= 1;
        wanted.reading -= reads[i] ? 1 : 0;
        last = offsets[i];
    }
    return kept;
}

class Loader {
public:
    Loader(std::string_view file, const LoadOptions& options) : file_(file), options_(options) {
        scan_budget_ = saturating_multiply(kScanBudgetFactor, file.size());
        decode_budget_ = DecodeBudget(options.max_total_decoded_size != 0 ? options.max_total_decoded_size
                                                                          : default_total_decoded_size(file.size()));
        value_memory_ = MemoryBudget(options.max_object_stream_memory != 0
                                         ? options.max_object_stream_memory
                                         : default_object_stream_memory(file.size()));
    }

    Expected<Document, Error> run();

private:
    // --- budget -----------------------------------------------------------
    std::size_t window_end(std::size_t start, std::size_t size) const {
        if (start >= size) return size;
        return scan_budget_ < size - start ? start + scan_budget_ : size;
    }
    void charge(std::size_t start, std::size_t furthest) {
        std::uint64_t used = furthest > start ? furthest - start : 0;
        scan_budget_ -= std::min(used, scan_budget_);
    }
    // Counts `bytes` of memory held for the values of object streams; once
    // the bound would be passed, the load stops with its error.
    bool count_memory(std::uint64_t bytes) {
        if (value_memory_.charge(bytes)) return true;
        memory_exceeded();
        return false;
    }
    void memory_exceeded() {
        if (!stopped_) stopped_ = object_stream_memory_exceeded(value_memory_.limit());
    }
    // The same for the lists of the object stream being read.
    bool count_held(ObjectStreamReading& stream, std::uint64_t bytes) {
        if (!count_memory(bytes)) return false;
        stream.held += bytes;
        return true;
    }

    // --- cross-reference sections --------------------------------------
    Expected<std::size_t, Error> section_position(std::uint64_t offset, std::string_view what) const;
    Expected<Section, Error> read_section(std::size_t position, std::string_view what, std::set<std::size_t>& visited);
    Expected<Section, Error> read_table(std::size_t position, std::set<std::size_t>& visited);
    Expected<Section, Error> read_xref_stream(std::size_t position);
    Expected<std::optional<std::uint64_t>, Error> offset_entry(const Dictionary& dictionary, std::string_view key,
                                                              std::string_view what) const;

    // --- objects ----------------------------------------------------------
    // Reads "N G obj" and the object after it. With `expected`, a header
    // naming another object fails at once. `offset` is the offset written
    // for `position`, for the reasons that name it.
    Expected<ParsedObject, ReadFailure> parse_indirect(std::size_t position, bool skip_leading_space,
                                                       StreamMode mode, std::optional<PdfObjectId> expected,
                                                       std::uint64_t offset = 0);
    Expected<ParsedObject, ReadFailure> parse_indirect_in(Lexer& lexer, bool skip_leading_space, StreamMode mode,
                                                          std::optional<PdfObjectId> expected, std::uint64_t offset);
    // Reads "N G obj" and gives N and G.
    static std::optional<std::pair<std::uint32_t, std::uint16_t>> read_header(Lexer& lexer, bool skip_leading_space);
    HeaderProbe probe_header(std::size_t position) const;
    void read_in_use_run(const XrefRun& run);
    bool at_object_boundary(Lexer& lexer);
    std::optional<std::uint64_t> stream_length(const Dictionary& dictionary, StreamMode mode);
    std::optional<std::uint64_t> length_object_value(PdfObjectId id);
    std::optional<XrefEntry> find_entry(std::uint32_t number) const;
    const Object* find_loaded(std::uint32_t number) const;
    Expected<void, Error> load_object_stream(std::uint32_t stream_number, const std::vector<CompressedRef>& refs,
                                             std::size_t begin, std::size_t end);
    // Decodes an object stream and reads its header; nothing when the stream
    // cannot be used. Fails only with the decoded-size limit.
    Expected<std::optional<ObjectStreamReading>, Error> open_object_stream(std::uint32_t stream_number);
    // Finds the members of a header whose offsets do not increase that are
    // out of order, and makes the others alone bound and hold the values.
    void order_object_stream_members(ObjectStreamReading& stream);
    // Reads the member at `index`, which the header gives `number`.
    void read_object_stream_member(ObjectStreamReading& stream, std::uint32_t index, std::uint32_t number);
    // Settles the members at the offsets up to the one at `place` of
    // `starts`; gives what that one read when this call reads it.
    std::optional<MemberValue> settle_object_stream(ObjectStreamReading& stream, std::size_t place);
    // Reads the value at the offset at `place` of `starts`.
    MemberValue read_member_value(ObjectStreamReading& stream, std::size_t place);
    // Lists objects that could not be read: appended in the order they are
    // met, and sorted by number at the end of the load.
    void unreadable(UnreadableObjects objects);
    // The objects of compressed entries [begin, end) that an unusable
    // object stream `stream` was to hold.
    void unreadable_members(const std::vector<CompressedRef>& refs, std::size_t begin, std::size_t end,
                            std::uint64_t stream, UnreadableReason reason);

    // --- decoding ---------------------------------------------------------
    Expected<std::string, Error> decode_for_load(const Stream& stream, bool allow_references);

    std::string_view file_;
    LoadOptions options_;
    std::size_t header_offset_ = 0;
    std::uint64_t scan_budget_ = 0;
    DecodeBudget decode_budget_;
    // The memory of the values read from object streams (and of what
    // reading them holds), under its bound.
    MemoryBudget value_memory_;
    // Whether object streams are being read: the records of unreadable
    // objects made meanwhile count against value_memory_.
    bool reading_object_streams_ = false;
    // The error that ends the load, once value_memory_ would be passed.
    std::optional<Error> stopped_;
    std::vector<std::size_t> endstreams_;  // sorted positions of bounded "endstream"
    std::vector<XrefRun> merged_;  // the merged table
    // Every object loaded: first the uncompressed ones, ascending by number
    // (the first uncompressed_count_ entries), then those of object streams;
    // sorted once at the end. Reserved once for every listed object, so that
    // the table is never copied while it grows.
    std::vector<std::pair<PdfObjectId, Object>> objects_;
    std::size_t uncompressed_count_ = 0;
    std::vector<ParsedObject> xref_stream_objects_;
    std::vector<UnreadableObjects> unreadable_;
    NameTable names_;  // shares the bytes of equal names among all objects loaded
    std::map<PdfObjectId, std::optional<std::uint64_t>> length_cache_;  // values of indirect /Length
};

Expected<Document, Error> Loader::run() {
    header_offset_ = file_.find("%PDF-");
    if (header_offset_ == std::string_view::npos) return unexpected(malformed("no %PDF- header found"));
    std::size_t version_end = header_offset_ + 5;
    while (version_end < file_.size() && !is_pdf_delimiter(static_cast<unsigned char>(file_[version_end])))
        ++version_end;
    std::string version = utf8::decode_lossy(file_.substr(header_offset_ + 5, version_end - header_offset_ - 5));

    for (std::size_t at = file_.find(kEndstream); at != std::string_view::npos; at = file_.find(kEndstream, at + 1)) {
        if (bounded_after(file_, at + kEndstream.size())) endstreams_.push_back(at);
    }

    // startxref: the last one in the file, its offset read exactly where the
    // digits say; nothing is skipped at the target.
    std::size_t startxref = file_.rfind("startxref");
    if (startxref == std::string_view::npos) return unexpected(malformed("startxref not found"));
    std::size_t cursor = startxref + 9;
    while (cursor < file_.size() && is_pdf_whitespace(static_cast<unsigned char>(file_[cursor]))) ++cursor;
    auto start_offset = read_digits(file_, cursor);
    if (!start_offset) return unexpected(malformed("startxref has no valid offset"));

    std::set<std::size_t> visited;
    std::vector<XrefRun> all_runs;  // newest section first
    Dictionary trailer;
    bool xref_is_stream = false;
    std::optional<std::uint64_t> next = start_offset;
    std::string_view what = "startxref";
    for (bool newest = true; next; newest = false) {
        auto position = section_position(*next, what);
        if (!position) return unexpected(std::move(position).error());
        if (!visited.insert(*position).second) break;  // a /Prev loop ends the chain
        auto section = read_section(*position, what, visited);
        if (!section) return unexpected(std::move(section).error());
        if (newest) {
            trailer = std::move(section->trailer);
            xref_is_stream = section->is_stream;
        }
        if (all_runs.empty()) {
            all_runs = std::move(section->runs);
        } else {
            all_runs.insert(all_runs.end(), section->runs.begin(), section->runs.end());
        }
        section->runs = {};
        next = section->prev;
        what = "/Prev";
    }
    merged_ = merge_xref_runs(std::move(all_runs));

    // A run of in-use or compressed entries that repeats one entry gives one
    // object at most: its entries share one offset (or one place in one
    // object stream), where one object number is written. A progression
    // gives one object per number at most.
    std::size_t listed_objects = 0;
    std::size_t compressed_runs = 0;
    for (const XrefRun& run : merged_) {
        listed_objects += run.kind == XrefEntryKind::Free ? 0 : run.progression ? run.count : 1;
        compressed_runs += run.kind == XrefEntryKind::Compressed ? 1 : 0;
    }
    objects_.reserve(listed_objects + xref_stream_objects_.size());

    // Uncompressed objects, in ascending number.
    std::vector<CompressedRef> compressed;
    compressed.reserve(compressed_runs);
    for (const XrefRun& run : merged_) {
        if (run.kind == XrefEntryKind::Compressed) {
            compressed.push_back({run.offset, run.index, run.first, run.count, run.progression});
            continue;
        }
        if (run.kind == XrefEntryKind::InUse) read_in_use_run(run);
    }

    uncompressed_count_ = objects_.size();

    // Objects inside object streams, one object stream at a time.
    reading_object_streams_ = true;
    std::sort(compressed.begin(), compressed.end(), [](const CompressedRef& a, const CompressedRef& b) {
        return a.stream != b.stream ? a.stream < b.stream : a.index != b.index ? a.index < b.index : a.first < b.first;
    });
    for (std::size_t begin = 0; begin < compressed.size();) {
        std::size_t end = begin;
        while (end < compressed.size() && compressed[end].stream == compressed[begin].stream) ++end;
        if (compressed[begin].stream <= std::numeric_limits<std::uint32_t>::max()) {
            auto loaded = load_object_stream(static_cast<std::uint32_t>(compressed[begin].stream), compressed, begin,
                                             end);
            if (!loaded) return unexpected(std::move(loaded).error());
        } else {
            unreadable_members(compressed, begin, end, compressed[begin].stream,
                               UnreadableReason::ObjectStreamUnreadable);
            if (stopped_) return unexpected(*stopped_);
        }
        begin = end;
    }
    reading_object_streams_ = false;
    // Cross-reference streams that no section lists are still objects that
    // were loaded (the newest one of a number, when several share it).
    std::set<std::uint32_t> unlisted;
    for (auto& parsed : xref_stream_objects_) {
        if (find_entry(parsed.number) || !unlisted.insert(parsed.number).second) continue;
        objects_.emplace_back(PdfObjectId{parsed.number, parsed.generation}, std::move(parsed.object));
    }
    xref_stream_objects_.clear();
    // Every object number occurs once (each listed number is read from one
    // place, and only unlisted cross-reference streams are added), so an
    // in-place sort gives the one ascending order without a second table.
    std::sort(objects_.begin(), objects_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (objects_.capacity() - objects_.size() > objects_.size() / 4) objects_.shrink_to_fit();

    // Each listed number is read from one place, so the records never
    // overlap.
    std::sort(unreadable_.begin(), unreadable_.end(),
              [](const UnreadableObjects& a, const UnreadableObjects& b) { return a.first < b.first; });
    unreadable_.shrink_to_fit();

    Document document;
    document.set_version(std::move(version));
    document.set_trailer(std::move(trailer));
    document.set_xref_is_stream(xref_is_stream);
    document.set_xref_runs(std::move(merged_));
    document.set_objects(std::move(objects_));
    document.set_unreadable_objects(std::move(unreadable_));
    // Decoding after the load (output-intent profiles) draws on what is left.
    document.set_decode_budget(decode_budget_);
    document.set_object_stream_memory(value_memory_);
    return document;
}

Expected<std::size_t, Error> Loader::section_position(std::uint64_t offset, std::string_view what) const {
    auto position = checked_add(header_offset_, offset);
    if (!position || *position >= file_.size())
        return unexpected(malformed(fmt::format("{} offset {} lies past the end of the file", what, offset)));
    return static_cast<std::size_t>(*position);
}

Expected<Section, Error> Loader::read_section(std::size_t position, std::string_view what,
                                              std::set<std::size_t>& visited) {
    if (has_word_at(file_, position, "xref")) return read_table(position, visited);
    if (is_digit(file_[position])) return read_xref_stream(position);
    return unexpected(malformed(
        fmt::format("{} offset {} does not point at a cross-reference section", what, position - header_offset_)));
}

Expected<std::optional<std::uint64_t>, Error> Loader::offset_entry(const Dictionary& dictionary,
                                                                   std::string_view key,
                                                                   std::string_view what) const {
    const Object* value = dictionary.find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>();
    auto integer = value->as_integer();
    if (!integer || *integer < 0) return unexpected(malformed(fmt::format("{} has an invalid /{}", what, key)));
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(*integer));
}

Expected<Section, Error> Loader::read_table(std::size_t position, std::set<std::size_t>& visited) {
    const std::string_view view = file_.substr(0, window_end(position, file_.size()));
    auto fail = [&](std::string_view why) {
        return unexpected(malformed(
            fmt::format("cross-reference table at offset {} is malformed: {}", position - header_offset_, why)));
    };
    std::size_t p = position + 4;
    while (p < view.size() && (view[p] == ' ' || view[p] == '\t')) ++p;
    std::size_t eol = eol_length(view, p);
    if (eol == 0) return fail("no end of line after xref");
    p += eol;
    if (eol_length(view, p) != 0) return fail("blank line after xref");

    std::vector<XrefRun> in_use;
    std::vector<XrefRun> free_entries;
    while (true) {
        if (has_word_at(view, p, "trailer")) break;
        auto first = read_digits(view, p);
        if (!first) return fail("expected a subsection header or trailer");
        if (p + 1 >= view.size() || view[p] != ' ' || !is_digit(view[p + 1]))
            return fail("subsection numbers are not separated by one space");
        ++p;
        auto count = read_digits(view, p);
        if (!count) return fail("bad subsection entry count");
        while (p < view.size() && (view[p] == ' ' || view[p] == '\t')) ++p;
        eol = eol_length(view, p);
        if (eol == 0) return fail("bad subsection header");
        p += eol;
        constexpr std::uint64_t kNumberLimit = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
        if (*first >= kNumberLimit || *count > kNumberLimit - *first) return fail("object numbers out of range");
        // Every entry needs at least six bytes: never trust the count beyond
        // what the file can hold.
        if (*count > (view.size() - p) / 6) return fail("subsection runs past the end of the file");
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto offset = read_digits(view, p);
            std::size_t blanks = p;
            while (p < view.size() && view[p] == ' ') ++p;
            if (!offset || p == blanks) return fail("bad entry");
            auto generation = read_digits(view, p);
            blanks = p;
            while (p < view.size() && view[p] == ' ') ++p;
            if (!generation || p == blanks || *generation > 0xFFFF || p >= view.size() ||
                (view[p] != 'n' && view[p] != 'f'))
                return fail("bad entry");
            bool used = view[p] == 'n';
            ++p;
            while (p < view.size() && (view[p] == ' ' || view[p] == '\t')) ++p;
            eol = eol_length(view, p);
            if (eol == 0) return fail("bad entry");
            p += eol;
            auto number = static_cast<std::uint32_t>(*first + i);
            XrefEntry entry{.kind = used ? XrefEntryKind::InUse : XrefEntryKind::Free,
                            .generation = static_cast<std::uint16_t>(*generation),
                            .offset = *offset};
            append_xref_entry(used ? in_use : free_entries, number, entry);
        }
        while (p < view.size() && is_pdf_whitespace(static_cast<unsigned char>(view[p]))) ++p;
    }

    Lexer lexer(view, p + 7);
    auto trailer_object = parse_object(lexer, &names_);
    charge(position, lexer.furthest());
    if (!trailer_object || trailer_object->as_dictionary() == nullptr)
        return unexpected(
            malformed(fmt::format("trailer after offset {} is malformed", position - header_offset_)));

    Section section;
    section.trailer = std::move(*trailer_object->mutable_dictionary());
    auto prev = offset_entry(section.trailer, "Prev", "trailer");
    if (!prev) return unexpected(std::move(prev).error());
    section.prev = *prev;
    auto xref_stm = offset_entry(section.trailer, "XRefStm", "trailer");
    if (!xref_stm) return unexpected(std::move(xref_stm).error());

    // Hybrid file: objects the table lists as in use win, then the entries
    // of the /XRefStm stream, then the table's free entries (which often
    // stand in for the compressed objects).
    section.runs = std::move(in_use);
    in_use = {};
    if (*xref_stm) {
        auto stream_position = section_position(**xref_stm, "/XRefStm");
        if (!stream_position) return unexpected(std::move(stream_position).error());
        if (visited.insert(*stream_position).second) {
            if (!is_digit(file_[*stream_position]))
                return unexpected(malformed(fmt::format("/XRefStm offset {} does not point at a cross-reference stream",
                                                        **xref_stm)));
            auto stream_section = read_xref_stream(*stream_position);
            if (!stream_section) return unexpected(std::move(stream_section).error());
            section.runs.reserve(section.runs.size() + stream_section->runs.size() + free_entries.size());
            section.runs.insert(section.runs.end(), stream_section->runs.begin(), stream_section->runs.end());
        }
    }
    section.runs.insert(section.runs.end(), free_entries.begin(), free_entries.end());
    return section;
}

Expected<Section, Error> Loader::read_xref_stream(std::size_t position) {
    auto fail = [&](std::string_view why) {
        return unexpected(malformed(
            fmt::format("cross-reference stream at offset {} is malformed: {}", position - header_offset_, why)));
    };
    auto parsed = parse_indirect(position, false, StreamMode::DirectLength, std::nullopt);
    if (!parsed) return fail("unreadable object");
    const Stream* stream = parsed->object.as_stream();
    if (stream == nullptr) return fail("not a stream");
    const Dictionary& dictionary = stream->dictionary;
    const Object* type = dictionary.find("Type");
    if (type == nullptr || type->as_name() != "XRef") return fail("/Type is not /XRef");

    std::uint64_t widths[3] = {0, 0, 0};
    const Object* w = dictionary.find("W");
    const Array* w_items = w != nullptr ? w->as_array() : nullptr;
    if (w_items == nullptr || w_items->size() != 3) return fail("/W is not an array of three widths");
    for (std::size_t i = 0; i < 3; ++i) {
        auto width = (*w_items)[i].as_integer();
        if (!width || *width < 0 || *width > 8) return fail("bad /W width");
        widths[i] = static_cast<std::uint64_t>(*width);
    }
    const std::uint64_t row = widths[0] + widths[1] + widths[2];
    if (row == 0) return fail("/W gives empty rows");

    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    if (const Object* index = dictionary.find("Index"); index != nullptr && !index->is_null()) {
        const Array* items = index->as_array();
        if (items == nullptr || items->size() % 2 != 0) return fail("bad /Index");
        for (std::size_t i = 0; i < items->size(); i += 2) {
            auto first = (*items)[i].as_integer();
            auto count = (*items)[i + 1].as_integer();
            if (!first || !count || *first < 0 || *count < 0) return fail("bad /Index");
            ranges.emplace_back(static_cast<std::uint64_t>(*first), static_cast<std::uint64_t>(*count));
        }
    } else {
        const Object* size = dictionary.find("Size");
        auto count = size != nullptr ? size->as_integer() : std::nullopt;
        if (!count || *count < 0) return fail("bad /Size");
        ranges.emplace_back(0, static_cast<std::uint64_t>(*count));
    }

    auto decoded = decode_for_load(*stream, false);
    if (!decoded) {
        if (decoded.error().kind == ErrorKind::DecodedSizeLimit) return unexpected(std::move(decoded).error());
        return fail(decoded.error().message);
    }
    const std::string& data = *decoded;

    Section section;
    section.is_stream = true;
    std::size_t at = 0;
    auto field = [&](std::uint64_t width) {
        std::uint64_t value = 0;
        for (std::uint64_t k = 0; k < width; ++k) value = (value << 8) | static_cast<unsigned char>(data[at++]);
        return value;
    };
    constexpr std::uint64_t kNumberLimit = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
    for (const auto& [first, count] : ranges) {
        // The count is trusted only as far as the data holds rows.
        if (count > (data.size() - at) / row) return fail("stream data too short for /Index or /Size");
        if (first >= kNumberLimit || count > kNumberLimit - first) return fail("object numbers out of range");
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t entry_type = widths[0] == 0 ? 1 : field(widths[0]);
            std::uint64_t second = field(widths[1]);
            std::uint64_t third = field(widths[2]);
            auto number = static_cast<std::uint32_t>(first + i);
            XrefEntry entry;
            switch (entry_type) {
                case 0:
                case 1:
                    if (third > 0xFFFF) return fail("generation out of range");
                    entry.kind = entry_type == 0 ? XrefEntryKind::Free : XrefEntryKind::InUse;
                    entry.generation = static_cast<std::uint16_t>(third);
                    entry.offset = second;
                    break;
                case 2:
                    if (second >= kNumberLimit || third >= kNumberLimit) return fail("object stream entry out of range");
                    entry.kind = XrefEntryKind::Compressed;
                    entry.offset = second;
                    entry.index = static_cast<std::uint32_t>(third);
                    break;
                default:
                    // Other types are references to the null object
                    // (ISO 32000-1, 7.5.8.3): no entry.
                    continue;
            }
            append_xref_entry(section.runs, number, entry);
        }
    }
    if (section.runs.capacity() - section.runs.size() > section.runs.size() / 4) section.runs.shrink_to_fit();
    section.trailer = dictionary;
    auto prev = offset_entry(dictionary, "Prev", "cross-reference stream");
    if (!prev) return unexpected(std::move(prev).error());
    section.prev = *prev;
    xref_stream_objects_.push_back(std::move(*parsed));
    return section;
}

Expected<ParsedObject, ReadFailure> Loader::parse_indirect(std::size_t position, bool skip_leading_space,
                                                           StreamMode mode, std::optional<PdfObjectId> expected,
                                                           std::uint64_t offset) {
    const std::size_t window = window_end(position, file_.size());
    Lexer lexer(file_.substr(0, window), position);
    auto parsed = parse_indirect_in(lexer, skip_leading_space, mode, expected, offset);
    const std::size_t furthest = std::max(lexer.furthest(), lexer.position());
    charge(position, furthest);
    // A read that ran into the end of a window the budget cut short would
    // have seen more of the file.
    if (!parsed && window < file_.size() && furthest >= window)
        return unexpected(ReadFailure{UnreadableReason::ScanBudgetSpent, offset, {}});
    return parsed;
}

// Whether the lexer stands where an object may end without "endobj": the end
// of the data, the next object's header or the cross-reference keywords.
bool Loader::at_object_boundary(Lexer& lexer) {
    const std::size_t saved = lexer.position();
    Token token = lexer.next();
    bool boundary = token.kind == TokenKind::End;
    if (token.kind == TokenKind::Keyword)
        boundary = token.text == "xref" || token.text == "trailer" || token.text == "startxref";
    if (token.kind == TokenKind::Integer && token.plain_digits) {
        Token generation = lexer.next();
        Token keyword = lexer.next();
        boundary = generation.kind == TokenKind::Integer && generation.plain_digits &&
                   keyword.kind == TokenKind::Keyword && keyword.text == "obj";
    }
    lexer.seek(saved);
    return boundary;
}

std::optional<std::pair<std::uint32_t, std::uint16_t>> Loader::read_header(Lexer& lexer, bool skip_leading_space) {
    std::string_view data = lexer.data();
    if (skip_leading_space) lexer.skip_whitespace_and_comments();
    if (lexer.position() >= data.size() || !is_digit(data[lexer.position()])) return std::nullopt;
    Token number = lexer.next();
    Token generation = lexer.next();
    Token keyword = lexer.next();
    if (number.kind != TokenKind::Integer || !number.plain_digits || number.integer > 0xFFFFFFFF ||
        generation.kind != TokenKind::Integer || !generation.plain_digits || generation.integer > 0xFFFF ||
        keyword.kind != TokenKind::Keyword || keyword.text != "obj")
        return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(number.integer), static_cast<std::uint16_t>(generation.integer)};
}

HeaderProbe Loader::probe_header(std::size_t position) const {
    const std::size_t window = window_end(position, file_.size());
    Lexer lexer(file_.substr(0, window), position);
    const auto header = read_header(lexer, true);
    const std::size_t furthest = std::max({lexer.furthest(), lexer.position(), position});
    HeaderProbe probe;
    if (header) probe.id = PdfObjectId{header->first, header->second};
    probe.used = furthest - position;
    probe.budget_spent = !header && window < file_.size() && furthest >= window;
    return probe;
}

// Reads the objects of a run of in-use entries, in ascending number as
// entry-by-entry reads would, with the same charges to the scan budget. The
// entries share one offset, whose header names one object number at most:
// every other entry fails at the header. Each such failure reads the same
// bytes and charges the same `used` while the budget left covers them; once
// it does not, the window ends inside the bytes the header read examines, so
// the read runs to the window's end (a token, a comment or the white space
// it stands in) and spends the whole budget, after which a read sees no
// bytes and charges nothing. Charging the failures together, down to zero,
// is therefore what reading them one by one does.
void Loader::read_in_use_run(const XrefRun& run) {
    UnreadableObjects failed{.first = run.first, .count = run.count, .generation = run.generation,
                             .position = run.offset};
    auto position = checked_add(header_offset_, run.offset);
    if (!position || *position >= file_.size()) {
        failed.reason = UnreadableReason::OffsetOutsideFile;
        unreadable(failed);
        return;
    }
    const auto at = static_cast<std::size_t>(*position);
    const std::uint64_t end = run.end();
    for (std::uint64_t number = run.first; number < end;) {
        // The entry of a run of one (as a rule) is read without a probe.
        const HeaderProbe probe =
            run.count == 1 ? HeaderProbe{PdfObjectId{run.first, run.generation}, 0, false} : probe_header(at);
        if (probe.id && probe.id->number == number) {
            const PdfObjectId id{static_cast<std::uint32_t>(number), run.generation};
            auto parsed = parse_indirect(at, true, StreamMode::Full, id, run.offset);
            if (parsed) {
                objects_.emplace_back(id, std::move(parsed->object));
            } else {
                failed.first = id.number;
                failed.count = 1;
                failed.reason = parsed.error().reason;
                failed.position = parsed.error().position;
                failed.other = parsed.error().other;
                unreadable(failed);
            }
            ++number;
            continue;
        }
        std::uint64_t failing = end - number;
        if (probe.id && probe.id->number > number)
            failing = std::min<std::uint64_t>(failing, probe.id->number - number);
        // Read one by one, the first `seen` of them read what the probe
        // read: their window still reaches past the bytes it examined (or
        // to the end of the file). The next one's window ends inside those
        // bytes, and it and all after it fail for the spent budget.
        std::uint64_t seen = 0;
        if (!probe.budget_spent) {
            const std::uint64_t needed = std::min<std::uint64_t>(file_.size() - at, probe.used + 1);
            if (scan_budget_ >= needed)
                seen = probe.used == 0 ? failing : std::min(failing, (scan_budget_ - needed) / probe.used + 1);
        }
        scan_budget_ -= std::min(scan_budget_, saturating_multiply(failing, probe.used));
        failed.first = static_cast<std::uint32_t>(number);
        failed.count = static_cast<std::uint32_t>(seen);
        failed.reason = probe.id ? UnreadableReason::OtherObject : UnreadableReason::NoObjectHeader;
        failed.position = run.offset;
        failed.other = probe.id.value_or(PdfObjectId{});
        unreadable(failed);
        failed.first = static_cast<std::uint32_t>(number + seen);
        failed.count = static_cast<std::uint32_t>(failing - seen);
        failed.reason = UnreadableReason::ScanBudgetSpent;
        failed.other = {};
        unreadable(failed);
        number += failing;
    }
}

void Loader::unreadable(UnreadableObjects objects) {
    if (objects.count == 0) return;
    if (!unreadable_.empty()) {
        // Extends the last record when it lists the numbers just before
        // these for the same reason.
        UnreadableObjects& last = unreadable_.back();
        UnreadableObjects same = objects;
        same.first = last.first;
        same.count = last.count;
        if (last.end() == objects.first && same == last && last.count <= UINT32_MAX - objects.count) {
            last.count += objects.count;
            return;
        }
    }
    if (reading_object_streams_ && !count_memory(sizeof(UnreadableObjects))) return;
    unreadable_.push_back(objects);
}

void Loader::unreadable_members(const std::vector<CompressedRef>& refs, std::size_t begin, std::size_t end,
                                std::uint64_t stream, UnreadableReason reason) {
    for (std::size_t i = begin; i < end; ++i) {
        unreadable(UnreadableObjects{.first = refs[i].first, .count = refs[i].count, .reason = reason,
                                     .object_stream = stream});
    }
}

Expected<ParsedObject, ReadFailure> Loader::parse_indirect_in(Lexer& lexer, bool skip_leading_space,
                                                              StreamMode mode, std::optional<PdfObjectId> expected,
                                                              std::uint64_t offset) {
    auto fail = [](UnreadableReason reason, std::uint64_t position, PdfObjectId other = {}) {
        return unexpected(ReadFailure{reason, position, other});
    };
    std::string_view data = lexer.data();
    const auto header = read_header(lexer, skip_leading_space);
    if (!header) return fail(UnreadableReason::NoObjectHeader, offset);
    if (expected && (header->first != expected->number || header->second != expected->generation))
        return fail(UnreadableReason::OtherObject, offset, PdfObjectId{header->first, header->second});
    ParsedObject parsed;
    parsed.number = header->first;
    parsed.generation = header->second;
    // Nothing but white space and comments before "endobj": an empty
    // object, which reads as the null object (some producers write such
    // placeholders).
    lexer.skip_whitespace_and_comments();
    if (has_word_at(data, lexer.position(), "endobj") && bounded_after(data, lexer.position() + 6)) {
        lexer.seek(lexer.position() + 6);
        return parsed;
    }
    auto value = read_object(lexer, &names_);
    if (!value) return fail(reason_of(value.error().error), value.error().position);
    if (mode == StreamMode::ValueOnly) {
        parsed.object = std::move(*value);
        return parsed;
    }

    const std::size_t after_value = lexer.position();
    Token next = lexer.next();
    if (next.kind == TokenKind::Keyword && next.text == "endobj") {
        parsed.object = std::move(*value);
        return parsed;
    }
    if (!(next.kind == TokenKind::Keyword && next.text == "stream")) {
        lexer.seek(after_value);
        if (!at_object_boundary(lexer)) {
            return fail(next.kind == TokenKind::Invalid ? UnreadableReason::Syntax : UnreadableReason::MissingEndobj,
                        next.start);
        }
        parsed.object = std::move(*value);
        return parsed;
    }

    // Stream data after a value that is not a dictionary.
    Dictionary* dictionary = value->mutable_dictionary();
    if (dictionary == nullptr) return fail(UnreadableReason::Syntax, next.start);
    // The data starts after the end-of-line marker that follows "stream"
    // (CR LF, LF, or a lone CR); blanks before it are passed over.
    std::size_t data_start = next.end;
    while (data_start < data.size() && (data[data_start] == ' ' || data[data_start] == '\t')) ++data_start;
    data_start += eol_length(data, data_start);

    std::optional<std::size_t> data_end;
    std::size_t after_endstream = 0;
    auto length = stream_length(*dictionary, mode);
    if (length && *length <= data.size() - std::min(data_start, data.size())) {
        std::size_t end = data_start + static_cast<std::size_t>(*length);
        std::size_t p = end;
        while (p < data.size() && is_pdf_whitespace(static_cast<unsigned char>(data[p]))) ++p;
        lexer.touch(p);
        if (has_word_at(data, p, kEndstream) && bounded_after(file_, p + kEndstream.size())) {
            data_end = end;
            after_endstream = p + kEndstream.size();
        }
    }
    if (!data_end) {
        // Wrong or unknown /Length: the data runs to the end-of-line marker
        // before the next "endstream".
        auto it = std::lower_bound(endstreams_.begin(), endstreams_.end(), data_start);
        if (it == endstreams_.end()) return fail(UnreadableReason::UnterminatedStream, next.start);
        // An "endstream" past the window that the scan budget left.
        if (*it + kEndstream.size() > data.size()) return fail(UnreadableReason::ScanBudgetSpent, offset);
        std::size_t end = *it;
        if (end > data_start && data[end - 1] == '\n') --end;
        if (end > data_start && data[end - 1] == '\r') --end;
        data_end = end;
        after_endstream = *it + kEndstream.size();
    }
    // After "endstream" the object ends as one without stream data does:
    // with "endobj", or where the next object or the cross-reference
    // keywords begin.
    lexer.seek(after_endstream);
    Token tail = lexer.next();
    if (!(tail.kind == TokenKind::Keyword && tail.text == "endobj")) {
        lexer.seek(after_endstream);
        if (!at_object_boundary(lexer))
            return fail(tail.kind == TokenKind::Invalid ? UnreadableReason::Syntax : UnreadableReason::MissingEndobj,
                        tail.start);
    }
    Stream stream;
    stream.dictionary = std::move(*dictionary);
    stream.data = StreamData::borrowed(data.substr(data_start, *data_end - data_start));
    stream.data_start = data_start;
    parsed.object = Object::stream(std::move(stream));
    return parsed;
}

std::optional<std::uint64_t> Loader::stream_length(const Dictionary& dictionary, StreamMode mode) {
    const Object* length = dictionary.find("Length");
    if (length == nullptr) return std::nullopt;
    if (auto value = length->as_integer()) {
        if (*value < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*value);
    }
    if (auto id = length->as_reference(); id && mode == StreamMode::Full) return length_object_value(*id);
    return std::nullopt;
}

std::optional<XrefEntry> Loader::find_entry(std::uint32_t number) const { return find_xref_entry(merged_, number); }

// The value of an indirect /Length: an integer object, possibly reached
// through further references. Only uncompressed objects are read here (an
// object stream may need this very length to be decoded); each object is
// parsed once, and a reference cycle gives no length.
std::optional<std::uint64_t> Loader::length_object_value(PdfObjectId id) {
    std::set<PdfObjectId> chain;
    std::optional<std::uint64_t> result;
    PdfObjectId current = id;
    while (true) {
        if (auto it = length_cache_.find(current); it != length_cache_.end()) {
            result = it->second;
            break;
        }
        if (!chain.insert(current).second) break;
        const std::optional<XrefEntry> entry = find_entry(current.number);
        if (!entry || entry->kind != XrefEntryKind::InUse || entry->generation != current.generation) break;
        auto position = checked_add(header_offset_, entry->offset);
        if (!position || *position >= file_.size()) break;
        auto parsed = parse_indirect(static_cast<std::size_t>(*position), true, StreamMode::ValueOnly,
                                     PdfObjectId{current.number, entry->generation});
        if (!parsed) break;
        if (auto value = parsed->object.as_integer()) {
            if (*value >= 0) result = static_cast<std::uint64_t>(*value);
            break;
        }
        auto next = parsed->object.as_reference();
        if (!next) break;
        current = *next;
    }
    for (PdfObjectId link : chain) length_cache_.emplace(link, result);
    return result;
}

const Object* Loader::find_loaded(std::uint32_t number) const {
    // Only uncompressed objects: objects of object streams are not reached
    // while object streams are being read.
    const auto end = objects_.begin() + static_cast<std::ptrdiff_t>(uncompressed_count_);
    auto it = std::lower_bound(objects_.begin(), end, number,
                               [](const auto& entry, std::uint32_t key) { return entry.first.number < key; });
    return it != end && it->first.number == number ? &it->second : nullptr;
}

Expected<std::string, Error> Loader::decode_for_load(const Stream& stream, bool allow_references) {
    // Filter names and parameters, following references to objects already
    // loaded when allowed.
    auto direct = [&](const Object* value) -> const Object* {
        static const Object null_object;
        if (value == nullptr) return &null_object;
        if (auto id = value->as_reference()) {
            if (!allow_references) return nullptr;
            const std::optional<XrefEntry> entry = find_entry(id->number);
            const Object* target =
                entry && entry->generation == id->generation ? find_loaded(id->number) : nullptr;
            return target != nullptr && target->kind() != ObjectKind::Reference ? target : &null_object;
        }
        return value;
    };
    auto fail = [](std::string why) { return unexpected(Error{ErrorKind::Malformed, std::move(why)}); };
    const Object* filter = direct(stream.dictionary.find("Filter"));
    const Object* parms = direct(stream.dictionary.find("DecodeParms"));
    if (filter == nullptr || parms == nullptr) return fail("filter given by reference");
    std::vector<FilterStep> steps;
    auto parameters = [&](const Object* value) -> const Dictionary* {
        value = direct(value);
        return value != nullptr ? value->as_dictionary() : nullptr;
    };
    if (const std::optional<std::string_view> name = filter->as_name()) {
        const Object* p = parms;
        if (const Array* list = parms->as_array()) p = list->empty() ? nullptr : &(*list)[0];
        steps.push_back({std::string(*name), parameters(p)});
    } else if (const Array* names = filter->as_array()) {
        const Array* parm_list = parms->as_array();
        for (std::size_t i = 0; i < names->size(); ++i) {
            const Object* item = direct(&(*names)[i]);
            const std::optional<std::string_view> item_name = item != nullptr ? item->as_name() : std::nullopt;
            if (!item_name) return fail("filter is not a name");
            const Object* p = nullptr;
            if (parm_list != nullptr && i < parm_list->size()) {
                p = &(*parm_list)[i];
            } else if (parm_list == nullptr && i == 0) {
                p = parms;
            }
            steps.push_back({std::string(*item_name), parameters(p)});
        }
    } else if (!filter->is_null()) {
        return fail("filter is not a name or an array");
    }

    const bool total_binds = decode_budget_.binds(options_.max_decoded_stream_size);
    const std::uint64_t limit = decode_budget_.bound(options_.max_decoded_stream_size);
    // The budget is charged with the work a decode did, failed or not: a
    // decode that inflates a great deal and then fails costs what it
    // inflated, so that many such streams run the budget out rather than each
    // inflating afresh for nothing.
    std::uint64_t produced = 0;
    auto decoded = decode_filters_head(stream.data, steps, limit, std::numeric_limits<std::uint64_t>::max(), produced);
    const bool over_limit = !decoded && decoded.error().kind == ErrorKind::DecodedSizeLimit;
    if (over_limit && total_binds) return unexpected(decode_budget_.exceeded());
    decode_budget_.charge(produced);
    if (over_limit) {
        return unexpected(
            Error{ErrorKind::DecodedSizeLimit, fmt::format("decoded stream exceeds the limit of {} bytes", limit)});
    }
    return decoded;
}

Expected<std::optional<ObjectStreamReading>, Error> Loader::open_object_stream(std::uint32_t stream_number) {
    const std::optional<ObjectStreamReading> kUnusable;
    const std::optional<XrefEntry> entry = find_entry(stream_number);
    if (!entry || entry->kind != XrefEntryKind::InUse) return kUnusable;
    const Object* object = find_loaded(stream_number);
    const Stream* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr) return kUnusable;
    const Dictionary& dictionary = stream->dictionary;
    const Object* type = dictionary.find("Type");
    if (type == nullptr || type->as_name() != "ObjStm") return kUnusable;
    const Object* n_object = dictionary.find("N");
    const Object* first_object = dictionary.find("First");
    // /N and /First as integers; -1 when either is missing or not an integer.
    const std::int64_t count = n_object != nullptr ? n_object->as_integer().value_or(-1) : -1;
    const std::int64_t first = first_object != nullptr ? first_object->as_integer().value_or(-1) : -1;
    if (count < 0 || first < 0) return kUnusable;
    const auto declared_count = static_cast<std::uint64_t>(count);

    auto decoded = decode_for_load(*stream, true);
    if (!decoded) {
        if (decoded.error().kind == ErrorKind::DecodedSizeLimit) return unexpected(std::move(decoded).error());
        return kUnusable;
    }
    if (static_cast<std::uint64_t>(first) > decoded->size()) return kUnusable;
    ObjectStreamReading reading;
    reading.number = stream_number;
    reading.data = std::move(*decoded);
    reading.first_offset = static_cast<std::size_t>(first);
    // The decoded bytes are held while the members are read.
    if (!count_held(reading, value_memory::allocation(reading.data.size() + 1))) return unexpected(*stopped_);
    scan_budget_ += saturating_multiply(kScanBudgetFactor, reading.data.size());

    // The header: every pair is read, no more than the bytes present allow.
    const std::string_view header(reading.data.data(), reading.first_offset);
    Lexer lexer(header, 0);
    for (;;) {
        Token number = lexer.next();
        Token offset = lexer.next();
        if (number.kind != TokenKind::Integer || offset.kind != TokenKind::Integer || number.integer < 0 ||
            offset.integer < 0)
            break;
        if (!count_held(reading, kHeaderPairMemory)) {
            value_memory_.release(reading.held);
            return unexpected(*stopped_);
        }
        reading.pairs.emplace_back(static_cast<std::uint64_t>(number.integer),
                                   static_cast<std::uint64_t>(offset.integer));
    }
    charge(0, lexer.furthest());
    reading.members = std::min<std::uint64_t>(declared_count, reading.pairs.size());
    index_member_offsets(reading);
    reading.reread_allowance = saturating_multiply(kScanBudgetFactor, reading.data.size());
    const auto members = static_cast<std::size_t>(reading.members);
    for (std::size_t index = 1; index < members; ++index) {
        if (reading.pairs[index].second <= reading.pairs[index - 1].second) {
            order_object_stream_members(reading);
            break;
        }
    }
    if (stopped_) return unexpected(*stopped_);
    return std::optional<ObjectStreamReading>(std::move(reading));
}

// The members of a header whose offsets do not increase (in the order the
// pairs are written, as they must) that are out of order. The header alone
// does not say which pair of a swapped or repeated offset is wrong, so every
// offset is first read as written: a member whose offset was moved into the
// middle of a value does not read from it, or lies inside the value before
// it. Then a longest run of members whose offsets increase is kept, among
// runs of that length one that keeps the most members whose value reads,
// and among those the one that keeps the earlier pairs. The others are out
// of order: each loses its value and bounds no member any more, and the
// kept members are settled again as if only their offsets (and those of
// the pairs past /N) were written. A value read again in the window it was
// first read in is not read twice: the first reads are kept for that.
void Loader::order_object_stream_members(ObjectStreamReading& stream) {
    const std::uint64_t work_lists = saturating_multiply(stream.members, kOrderingMemoryPerMember);
    if (!count_memory(work_lists)) return;
    if (!stream.starts.empty()) {
        const std::size_t last = stream.starts.size() - 1;
        if (auto read = settle_object_stream(stream, last)) stream.pending.emplace(last, std::move(*read));
    }
    const auto members = static_cast<std::size_t>(stream.members);
    std::vector<std::uint64_t> offsets(members);
    std::vector<bool> reads(members);
    for (std::size_t index = 0; index < members; ++index) {
        offsets[index] = stream.pairs[index].second;
        reads[index] = stream.pending.contains(place_of(stream.starts, offsets[index]));
    }
    std::vector<bool> kept = members_in_increasing_order(offsets, reads);

    // The saved reads take the nodes of the waiting reads and failures,
    // which are counted already.
    for (auto& [place, read] : stream.pending) {
        const std::uint64_t offset = stream.starts[place];
        stream.saved_reads.emplace(offset, SavedRead{member_limit(stream, offset), std::move(read)});
    }
    for (const auto& [place, failure] : stream.failed_slots) {
        // A member inside another's value was not read.
        if (failure.reason == UnreadableReason::MemberInsideValue) continue;
        const std::uint64_t offset = stream.starts[place];
        MemberValue read;
        read.failure = failure;
        stream.saved_reads.emplace(offset, SavedRead{member_limit(stream, offset), std::move(read)});
    }
    stream.pending.clear();
    stream.failed_slots.clear();
    stream.settled = 0;
    stream.covered_end = 0;
    stream.covering = 0;
    // The second reads of the kept members have an allowance of their own,
    // as if the first settling had not been.
    stream.reread_allowance = saturating_multiply(kScanBudgetFactor, stream.data.size());
    stream.out_of_order = std::move(kept);
    stream.out_of_order.flip();
    index_member_offsets(stream);
    value_memory_.release(work_lists);
}

// A member is the one value written from its offset on. It is first read no
// further than the next member's offset (in the order of the offsets) or the
// end of the data, so that a number at the end of one member is never taken
// for the start of a reference; white space and comments around the value
// belong to it, and a member of nothing else reads as the null object. Bytes
// after the value and before the next offset are left alone: when an offset
// is written a few bytes late, the member before it holds the first bytes of
// the next one, and the fault is the late offset's, not that member's. The
// late offset's own member is unreadable when a value reads there at all and
// a "]" or ">>" after it closes nothing (the rest of its true value).
//
// A value cut short at the next member's offset is read again from its
// offset on without that bound: when it then reads, it is the member's, and
// every member whose offset lies inside it is unreadable (that offset is the
// wrong one). The members are therefore settled in the order of their
// offsets. A member out of order in the header reads nothing (see
// order_object_stream_members).
void Loader::read_object_stream_member(ObjectStreamReading& stream, std::uint32_t index, std::uint32_t number) {
    if (stopped_) return;
    const std::uint64_t offset = stream.pairs[index].second;
    if (offset >= stream.data.size() - stream.first_offset) {
        unreadable(UnreadableObjects{.first = number, .reason = UnreadableReason::MemberOffsetOutsideData,
                                     .in_object_stream = true, .position = offset, .object_stream = stream.number});
        return;
    }
    if (!stream.out_of_order.empty() && stream.out_of_order[index]) {
        unreadable(UnreadableObjects{.first = number, .reason = UnreadableReason::MemberOffsetOutOfOrder,
                                     .in_object_stream = true, .position = offset, .object_stream = stream.number});
        return;
    }
    // The offsets of the members kept increase, so each is asked for once:
    // its value is settled now or waits since an earlier settling.
    const std::size_t slot = place_of(stream.starts, offset);
    std::optional<Object> value;
    if (slot >= stream.settled) {
        if (auto read = settle_object_stream(stream, slot)) value = std::move(read->value);
    } else if (auto waiting = stream.pending.find(slot); waiting != stream.pending.end()) {
        value = std::move(waiting->second.value);
        stream.pending.erase(waiting);
    }
    if (value) {
        // The member's place in the object table; its value is counted.
        if (!count_memory(sizeof(decltype(objects_)::value_type))) return;
        objects_.emplace_back(PdfObjectId{number, 0}, std::move(*value));
        return;
    }
    // The offset is settled now (the offset of a member asked for is always
    // read), and it failed.
    if (auto failed = stream.failed_slots.find(slot); failed != stream.failed_slots.end()) {
        UnreadableObjects again = failed->second;
        again.first = number;
        unreadable(again);
    }
}

std::optional<MemberValue> Loader::settle_object_stream(ObjectStreamReading& stream, std::size_t place) {
    const std::vector<std::uint64_t>& starts = stream.starts;
    std::optional<MemberValue> asked;
    while (stream.settled <= place && !stopped_) {
        const std::size_t at = stream.settled++;
        // Only the first place of an offset stands for it, and only an
        // offset of a member is read.
        if ((at > 0 && starts[at] == starts[at - 1]) || stream.member_at[at] == ObjectStreamReading::kNoMember)
            continue;
        const std::size_t start = stream.first_offset + static_cast<std::size_t>(starts[at]);
        if (start < stream.covered_end) {
            if (!count_held(stream, map_node_memory<std::pair<const std::size_t, UnreadableObjects>>())) break;
            stream.failed_slots.emplace(
                at, UnreadableObjects{.reason = UnreadableReason::MemberInsideValue, .in_object_stream = true,
                                      .position = starts[at], .object_stream = stream.number,
                                      .other = PdfObjectId{stream.covering, 0}});
            continue;
        }
        MemberValue read = read_member_value(stream, at);
        if (stopped_) break;
        if (!read.value) {
            if (!count_held(stream, map_node_memory<std::pair<const std::size_t, UnreadableObjects>>())) break;
            stream.failed_slots.emplace(at, read.failure);
            continue;
        }
        if (read.reaches > start) {
            stream.covered_end = read.reaches;
            stream.covering = static_cast<std::uint32_t>(stream.member_at[at]);
        }
        if (at == place) {
            asked = std::move(read);
        } else {
            // A read waiting for its member keeps its value counted, and
            // its node is counted too (and the value dropped when the bound
            // stops the load).
            if (!count_held(stream, map_node_memory<std::pair<const std::size_t, MemberValue>>())) break;
            stream.pending.emplace(at, std::move(read));
        }
    }
    return asked;
}

MemberValue Loader::read_member_value(ObjectStreamReading& stream, std::size_t place) {
    const std::string& data = stream.data;
    const std::uint64_t offset = stream.starts[place];
    const std::size_t limit = member_limit(stream, offset);
    if (auto saved = stream.saved_reads.find(offset); saved != stream.saved_reads.end()) {
        if (saved->second.limit == limit) {
            MemberValue read = std::move(saved->second.read);
            stream.saved_reads.erase(saved);
            return read;
        }
    }
    const std::size_t start = stream.first_offset + static_cast<std::size_t>(offset);
    const std::size_t window = std::min(limit, window_end(start, data.size()));
    Lexer object_lexer(std::string_view(data).substr(0, window), start);
    MemberValue result;
    object_lexer.skip_whitespace_and_comments();
    if (object_lexer.position() >= limit) {
        charge(start, object_lexer.furthest());
        result.value = Object::null();
        return result;
    }
    // The memory a value read holds: what its read counted, less the names
    // the table keeps (which stay counted).
    std::uint64_t used_before = value_memory_.used();
    std::uint64_t names_before = names_.held_bytes();
    auto memory_of_value = [&] { return value_memory_.used() - used_before - (names_.held_bytes() - names_before); };
    auto value = read_object(object_lexer, &names_, &value_memory_);
    if (value) {
        result.memory = memory_of_value();
        // The bytes after the value may begin the next member (whose offset
        // is then late), but a "]" or ">>" among them that closes nothing
        // shows that this offset lies inside a value: the rest of this
        // member's own value follows it.
        std::size_t unclosed = 0;
        for (;;) {
            const Token token = object_lexer.next();
            if (token.kind == TokenKind::End || token.kind == TokenKind::Invalid) break;
            if (token.kind == TokenKind::ArrayOpen || token.kind == TokenKind::DictOpen) ++unclosed;
            if (token.kind != TokenKind::ArrayClose && token.kind != TokenKind::DictClose) continue;
            if (unclosed == 0) {
                charge(start, object_lexer.furthest());
                value_memory_.release(result.memory);
                result.memory = 0;
                result.failure = UnreadableObjects{.reason = UnreadableReason::Unbalanced, .in_object_stream = true,
                                                   .position = token.start, .object_stream = stream.number};
                return result;
            }
            --unclosed;
        }
        charge(start, object_lexer.furthest());
        result.value = std::move(*value);
        return result;
    }
    charge(start, object_lexer.furthest());
    if (value.error().error == ValueError::MemoryLimit) {
        memory_exceeded();
        return result;
    }
    // A read that ran into the end of a window the budget cut short.
    if (window < limit && object_lexer.furthest() >= window) {
        result.failure = UnreadableObjects{.reason = UnreadableReason::ScanBudgetSpent, .object_stream = stream.number};
        return result;
    }
    result.failure = UnreadableObjects{.reason = reason_of(value.error().error), .in_object_stream = true,
                                       .position = value.error().position, .object_stream = stream.number};
    if (limit == data.size() || object_lexer.furthest() < limit) return result;

    // The value went on to the next member's offset and was cut there: read
    // it again up to the end of the data, as far as the allowance reaches. A
    // read that runs into the end of the allowance is not trusted.
    const std::size_t reach =
        start + static_cast<std::size_t>(std::min<std::uint64_t>(stream.reread_allowance, data.size() - start));
    Lexer whole(std::string_view(data).substr(0, reach), start);
    used_before = value_memory_.used();
    names_before = names_.held_bytes();
    auto again = read_object(whole, &names_, &value_memory_);
    const std::size_t furthest = std::max(whole.furthest(), start);
    stream.reread_allowance -= std::min<std::uint64_t>(furthest - start, stream.reread_allowance);
    if (!again && again.error().error == ValueError::MemoryLimit) {
        memory_exceeded();
        return result;
    }
    if (again && (reach == data.size() || furthest < reach)) {
        result.memory = memory_of_value();
        result.value = std::move(*again);
        result.reaches = whole.position();
        return result;
    }
    if (again) value_memory_.release(memory_of_value());
    result.failure.reason = UnreadableReason::MemberRunsIntoNext;
    result.failure.position = limit;
    return result;
}

Expected<void, Error> Loader::load_object_stream(std::uint32_t stream_number, const std::vector<CompressedRef>& refs,
                                                 std::size_t begin, std::size_t end) {
    auto opened = open_object_stream(stream_number);
    if (!opened) return unexpected(std::move(opened).error());
    if (!*opened) {
        // The objects of an object stream that cannot be used are missing.
        unreadable_members(refs, begin, end, stream_number, UnreadableReason::ObjectStreamUnreadable);
        if (stopped_) return unexpected(*stopped_);
        return {};
    }
    ObjectStreamReading& stream = **opened;
    UnreadableObjects missing{.reason = UnreadableReason::MissingFromObjectStream, .object_stream = stream_number};
    auto missing_numbers = [&](std::uint64_t from, std::uint64_t to) {
        missing.first = static_cast<std::uint32_t>(from);
        missing.count = static_cast<std::uint32_t>(to - from);
        unreadable(missing);
    };
    // Reads the entries of the numbers lo .. lo + span - 1 at `index`: one
    // number at most is the one the header gives; the others are missing.
    auto read_entry = [&](std::uint32_t index, std::uint32_t lo, std::uint32_t span) {
        const std::uint64_t hi = std::uint64_t{lo} + span;
        if (index >= stream.members || stream.pairs[index].first < lo || stream.pairs[index].first - lo >= span) {
            missing_numbers(lo, hi);
            return;
        }
        const auto number = static_cast<std::uint32_t>(stream.pairs[index].first);
        missing_numbers(lo, number);
        read_object_stream_member(stream, index, number);
        missing_numbers(std::uint64_t{number} + 1, hi);
    };
    // The load ends once the bound on the memory of values is reached.
    auto finish = [&]() -> Expected<void, Error> {
        if (stopped_) return unexpected(*stopped_);
        // What this stream's reading held is freed with it, and so are the
        // values read that no member took.
        value_memory_.release(stream.held);
        for (const auto& [place, read] : stream.pending) value_memory_.release(read.memory);
        for (const auto& [offset, saved] : stream.saved_reads) value_memory_.release(saved.read.memory);
        return {};
    };
    // The entries are read in order of index, then number (the order the
    // unreadable ones are listed in; the members themselves are read in the
    // order of their offsets): the runs come sorted so, and a progression
    // gives its later indexes in turn among them, from a heap of the
    // progressions under way.
    using Step = std::tuple<std::uint32_t, std::uint32_t, std::size_t>;  // index, number, run
    std::priority_queue<Step, std::vector<Step>, std::greater<>> progressing;
    for (std::size_t i = begin; i < end || !progressing.empty();) {
        if (!progressing.empty() &&
            (i == end || std::pair{std::get<0>(progressing.top()), std::get<1>(progressing.top())} <
                             std::pair{refs[i].index, refs[i].first})) {
            const auto [index, number, run] = progressing.top();
            progressing.pop();
            read_entry(index, number, 1);
            if (stopped_) return finish();
            if (number - refs[run].first + 1 < refs[run].count) progressing.emplace(index + 1, number + 1, run);
            continue;
        }
        const CompressedRef& ref = refs[i];
        if (ref.progression) {
            read_entry(ref.index, ref.first, 1);
            progressing.emplace(ref.index + 1, ref.first + 1, i);
        } else {
            read_entry(ref.index, ref.first, ref.count);
        }
        if (stopped_) return finish();
        ++i;
    }
    return finish();
}

}  // namespace

Expected<Document, Error> Document::load_borrowed(std::span<const std::uint8_t> bytes, const LoadOptions& options) {
    Loader loader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
    return loader.run();
}

Expected<Document, Error> Document::load_owned(std::vector<std::uint8_t> bytes, const LoadOptions& options) {
    auto document = load_borrowed(bytes, options);
    if (!document) return document;
    // Moving the vector keeps its buffer, so the views stay valid.
    document->owned_bytes_ = std::move(bytes);
    return document;
}

Expected<Document, Error> Document::load(std::span<const std::uint8_t> bytes, const LoadOptions& options) {
    return load_owned(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), options);
}

}  // namespace vornel::pdf
