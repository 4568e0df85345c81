// A loaded PDF file: its header version, trailer, cross-reference table and
// object table, read exactly as written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/checked_arithmetic.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/error.hpp"
#include "platform/pdf/object.hpp"

namespace vornel::pdf {

enum class XrefEntryKind : std::uint8_t {
    Free,
    InUse,       // an uncompressed object at a byte offset
    Compressed,  // an object inside an object stream
};

// The fields are ordered so that an entry takes 16 bytes: a file may list
// millions of entries.
struct XrefEntry {
    XrefEntryKind kind = XrefEntryKind::Free;
    std::uint16_t generation = 0;
    // Compressed: the index of the object inside its object stream.
    std::uint32_t index = 0;
    // InUse: the byte offset as written in the section (relative to the
    // "%PDF-" header). Compressed: the object number of the object stream.
    // Free: the next free object number as written.
    std::uint64_t offset = 0;

    friend bool operator==(const XrefEntry&, const XrefEntry&) = default;
};

// The bytes that one load may decode from streams in total: object streams
// and cross-reference streams while parsing, and afterwards whatever the
// reader of the document charges to it (output-intent profiles). A file of
// a few kilobytes can inflate to gigabytes; this keeps the total in
// proportion to the input. A default budget is unbounded.
class DecodeBudget {
public:
    DecodeBudget() = default;
    explicit DecodeBudget(std::uint64_t limit) : limit_(limit) {}

    std::uint64_t limit() const { return limit_; }
    std::uint64_t used() const { return used_; }
    std::uint64_t remaining() const { return limit_ - std::min(used_, limit_); }
    // Whether the budget, rather than a per-stream limit of `stream_limit`,
    // bounds the next decode.
    bool binds(std::uint64_t stream_limit) const { return remaining() < stream_limit; }
    // The bound for the next decode under a per-stream limit.
    std::uint64_t bound(std::uint64_t stream_limit) const { return std::min(remaining(), stream_limit); }
    void charge(std::uint64_t decoded) { used_ = saturating_add(used_, decoded); }
    // The decoded-size error of a decode that the budget cut short.
    Error exceeded() const;

private:
    std::uint64_t limit_ = UINT64_MAX;
    std::uint64_t used_ = 0;
};
static_assert(sizeof(XrefEntry) == 16, "a cross-reference entry is two words");

// Consecutive object numbers first .. first + count - 1 listed by one run of
// entries: all the same entry, or (a progression) entries of objects inside
// one object stream whose index grows by one with the number, the usual
// layout of a cross-reference stream. A cross-reference stream may list
// millions of identical rows, and an object-dense file hundreds of
// thousands of objects in a few object streams: either takes a few runs.
//
// The fields of the entry of `first` are held in place, so that a run
// takes three words.
struct XrefRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    XrefEntryKind kind = XrefEntryKind::Free;
    // Compressed entries whose index is `index` + (number - first); only
    // in runs of two numbers or more.
    bool progression = false;
    std::uint16_t generation = 0;
    std::uint32_t index = 0;
    std::uint64_t offset = 0;

    XrefRun() = default;
    // A run of `entry` repeated, or with `progression` (compressed entries
    // only) of `entry` at `first` followed by the next indexes. The indexes
    // must stay within 32 bits.
    XrefRun(std::uint32_t first_number, std::uint32_t number_count, const XrefEntry& entry, bool progressing = false)
        : first(first_number),
          count(number_count),
          kind(entry.kind),
          progression(progressing && number_count > 1 && entry.kind == XrefEntryKind::Compressed),
          generation(entry.generation),
          index(entry.index),
          offset(entry.offset) {}

    // One past the last number of the run.
    std::uint64_t end() const { return std::uint64_t{first} + count; }
    // The entry of `number`, which the run lists.
    XrefEntry entry_at(std::uint64_t number) const {
        XrefEntry entry{.kind = kind, .generation = generation, .index = index, .offset = offset};
        if (progression) entry.index = static_cast<std::uint32_t>(index + (number - first));
        return entry;
    }
    XrefEntry first_entry() const { return entry_at(first); }
    // The numbers [from, to) of the run, which lie inside it.
    XrefRun slice(std::uint64_t from, std::uint64_t to) const {
        return XrefRun(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from), entry_at(from),
                       progression);
    }

    friend bool operator==(const XrefRun&, const XrefRun&) = default;
};
static_assert(sizeof(XrefRun) == 24, "a run is three words");

// Appends the entry of `number` to runs listed in precedence order: it
// extends the last run when it follows that run's numbers with the same
// entry, or with the next index of the same object stream.
void append_xref_entry(std::vector<XrefRun>& runs, std::uint32_t number, const XrefEntry& entry);

// Merges runs listed in precedence order (the first run that lists a number
// gives its entry) into the table: ascending, without overlaps, each run
// extended over every following number it can list, as appending the
// entries one by one in ascending order does. Works in O(r log r) for r
// runs, whatever their lengths.
std::vector<XrefRun> merge_xref_runs(std::vector<XrefRun> runs);

// The entry a merged table gives `number`, found by binary search; nothing
// for a number it does not list.
std::optional<XrefEntry> find_xref_entry(std::span<const XrefRun> runs, std::uint32_t number);

// Why an object that the cross-reference information lists as in use could
// not be read. The object is then missing from the object table.
enum class UnreadableReason : std::uint8_t {
    OffsetOutsideFile,   // its offset lies at or past the end of the file
    NoObjectHeader,      // no "N G obj" at its offset
    OtherObject,         // the header at its offset names another number or generation
    Syntax,              // a byte sequence that is no token, or a keyword where a value belongs
    Unbalanced,          // a "]" or ">>" that closes no container or the wrong one, or a bad key
    Truncated,           // a string, array or dictionary left open
    NumberOutOfRange,    // a reference whose object number or generation is too large
    MissingEndobj,       // the value is followed by neither endobj, nor stream, nor the next object
    UnterminatedStream,  // stream data without "endstream"
    ScanBudgetSpent,     // the load's scan budget ran out before the object was read (see loader.cpp)
    ObjectStreamUnreadable,   // its object stream is missing, not an object stream, or cannot be decoded
    MissingFromObjectStream,  // its object stream does not hold it at the index listed
    MemberOffsetOutsideData,  // its offset in its object stream lies at or past the end of the stream's data
    MemberRunsIntoNext,       // its value in its object stream runs on past the next member's offset, and
                              // does not end further on either
    MemberInsideValue,        // its offset in its object stream lies inside the value of a member before it
    MemberOffsetOutOfOrder,   // its offset breaks the increasing order of the offsets in its object
                              // stream's header, and it is the member of that place left out
};

// Consecutive objects first .. first + count - 1 of one generation that could
// not be read, all for the same reason. A run of entries that share one
// offset (a damaged table lists thousands of them) takes one record.
struct UnreadableObjects {
    std::uint32_t first = 0;
    std::uint32_t count = 1;
    std::uint16_t generation = 0;
    UnreadableReason reason = UnreadableReason::Syntax;
    // Whether `position` counts in the decoded data of `object_stream`
    // rather than in the file.
    bool in_object_stream = false;
    // OffsetOutsideFile, NoObjectHeader, OtherObject: the offset as the
    // cross-reference entry writes it. MemberOffsetOutsideData,
    // MemberInsideValue, MemberOffsetOutOfOrder: the offset as the object
    // stream's header writes it.
    // MemberRunsIntoNext: where the next member begins. Otherwise the byte
    // at which reading stopped: a position in the file, or in the object
    // stream's data.
    std::uint64_t position = 0;
    // The object stream of an object stored in one.
    std::uint64_t object_stream = 0;
    // OtherObject: the object whose header stands at the offset.
    // MemberInsideValue: the member whose value holds the offset.
    PdfObjectId other{};

    std::uint64_t end() const { return std::uint64_t{first} + count; }

    friend bool operator==(const UnreadableObjects&, const UnreadableObjects&) = default;
};

// The parser's reason in words, e.g. "syntax error at byte 1234" or
// "object stream 12 does not hold it".
std::string describe_unreadable(const UnreadableObjects& objects);

// The default bound on all bytes decoded from object streams and
// cross-reference streams during one load (and, after the load, from the
// output intents' profiles, which carry on its count): 2^24 bytes and 16 more
// per input byte. It bounds the work of decoding and parsing them, which
// is linear in these bytes; the memory their values keep has a bound of its
// own below. Ordinary object streams stay well inside it: LibreOffice 7.4's
// tagged Writer tables rewritten by qpdf or pikepdf with object streams
// decode to 5.4-5.5 times the file (10,000 and 20,000 rows), WeasyPrint's
// tables to 5.2, pdfTeX, LuaTeX and XeTeX manuals to 2.3 at most once past
// a few hundred kilobytes (6.5 for a file of 77 KB, which the floor holds).
// The part per input byte keeps decompression bombs, which inflate a
// thousandfold, bounded by the file's size.
inline constexpr std::uint64_t kTotalDecodedFloor = std::uint64_t{1} << 24;
inline constexpr std::uint64_t kTotalDecodedPerInputByte = 16;
std::uint64_t default_total_decoded_size(std::uint64_t input_size);

// The default bound on the memory of the values read from object streams
// during one load, as value_memory counts it (and while each stream is read,
// its decoded bytes and header): 2^26 bytes and 16 more per input byte. The
// values ordinary producers write keep 1.9 bytes per decoded byte
// (LibreOffice's and WeasyPrint's tables: 10.3 bytes per input byte) to
// 2.5-3.0 (pdfTeX and LuaTeX manuals, at decoded ratios of 2.3 at most:
// 6.4 bytes per input byte), so objects streams of LibreOffice's density
// load at decoded ratios up to 8 at any size, and files of a few megabytes
// at any ratio the decoding bound allows. Values as small as "()" or "[]"
// keep 8 to 24 bytes per decoded byte; this bound stops them at a total
// that, with the file and one stream's data, stays within 16 bytes per input
// byte and 200 MB.
inline constexpr std::uint64_t kObjectStreamMemoryFloor = std::uint64_t{1} << 26;
inline constexpr std::uint64_t kObjectStreamMemoryPerInputByte = 16;
std::uint64_t default_object_stream_memory(std::uint64_t input_size);
// The error that ends a load whose object streams' values would hold more
// than `limit` bytes.
Error object_stream_memory_exceeded(std::uint64_t limit);

struct LoadOptions {
    // Bound on the decoded bytes of any one stream decoded while loading
    // (object streams, cross-reference streams).
    std::uint64_t max_decoded_stream_size = 33554432;
    // Bound on all bytes decoded from object streams and cross-reference
    // streams during one load; 0 means default_total_decoded_size of the
    // input length.
    std::uint64_t max_total_decoded_size = 0;
    // Bound on the memory that the values read from object streams hold
    // (counted as value_memory counts it, with each member's place in the
    // object table and the object streams' headers while they are read);
    // 0 means default_object_stream_memory of the input length.
    std::uint64_t max_object_stream_memory = 0;
};

class Document {
public:
    // Loads a whole file from memory. The document keeps its own copy of the
    // bytes, so the caller's bytes may go away after the call.
    static Expected<Document, Error> load(std::span<const std::uint8_t> bytes, const LoadOptions& options);
    // Loads without copying: stream data are views into `bytes`, which must
    // outlive the document.
    static Expected<Document, Error> load_borrowed(std::span<const std::uint8_t> bytes, const LoadOptions& options);
    // Loads and keeps `bytes` inside the document.
    static Expected<Document, Error> load_owned(std::vector<std::uint8_t> bytes, const LoadOptions& options);

    Document() = default;
    // Stream data may be views into the document's own buffer, which a copy
    // would not carry along safely; moves keep the buffer in place.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;

    // The version of the header as written after "%PDF-" (converted lossily
    // to UTF-8).
    const std::string& version() const { return version_; }
    // The trailer dictionary of the newest cross-reference section as written;
    // for a cross-reference stream, its stream dictionary.
    const Dictionary& trailer() const { return trailer_; }
    // Whether the newest cross-reference section is a cross-reference stream.
    bool xref_is_stream() const { return xref_is_stream_; }
    // The parser never decrypts.
    bool decrypted() const { return false; }

    // The merged cross-reference table (newest section wins): runs of
    // numbers, ascending, without overlaps, as merge_xref_runs gives them.
    const std::vector<XrefRun>& xref_runs() const { return xref_; }
    // The entry the table gives `number`, found by binary search; nothing
    // for a number the table does not list.
    std::optional<XrefEntry> xref_entry(std::uint32_t number) const;
    // How many numbers the table lists.
    std::uint64_t xref_entry_count() const { return xref_entry_count_; }

    // Every object that was loaded, ascending by id. An object that could not
    // be read is not here; it is listed in unreadable_objects().
    const std::vector<std::pair<PdfObjectId, Object>>& objects() const { return objects_; }
    std::size_t object_count() const { return objects_.size(); }
    const Object* find(PdfObjectId id) const;
    // The place in objects() of the first object whose id is `id` or comes
    // after it (objects().size() when there is none), found by binary search.
    std::size_t object_place(PdfObjectId id) const;

    // The objects that the merged cross-reference table lists as in use (or
    // inside an object stream) and that could not be read, ascending by
    // number, with the parser's reason. Objects of older revisions that the
    // table no longer lists are never read, so never listed here.
    const std::vector<UnreadableObjects>& unreadable_objects() const { return unreadable_; }

    // Decodes a stream's stored data through its /Filter chain (/Filter and
    // /DecodeParms may be references into this document) under `limit`.
    Expected<std::string, Error> decode_stream(const Stream& stream, std::uint64_t limit) const;
    // The same, and the decoded bytes are charged to `budget`, which bounds
    // the decode together with `limit`; when the budget is what the data
    // would pass, the error is `budget.exceeded()`.
    Expected<std::string, Error> decode_stream(const Stream& stream, std::uint64_t limit, DecodeBudget& budget) const;
    // Decodes as decode_stream(stream, limit) does, with the same result or
    // error, keeping only the first `keep` bytes of the data; `produced` is
    // set as decode_filters_head sets it (zero when the filter chain itself
    // cannot be read).
    Expected<std::string, Error> decode_stream_head(const Stream& stream, std::uint64_t limit, std::uint64_t keep,
                                                    std::uint64_t& produced) const;
    // Decodes a stream's stored data through the filters of its chain that
    // come before the first filter named `stop_filter` (all of them when
    // none is), keeping at most `limit` bytes of output: data that would
    // decode to more give their first bytes, with no error (see
    // decode_filters_prefix). Entries of the chain from `stop_filter` on are
    // not read. Other errors are those of decode_stream.
    Expected<std::string, Error> decode_stream_prefix(const Stream& stream, std::string_view stop_filter,
                                                      std::uint64_t limit) const;
    // What remains of the load-wide decoding budget once the load is done.
    const DecodeBudget& decode_budget() const { return decode_budget_; }
    // The memory counted for the values read from object streams, and its
    // bound.
    const MemoryBudget& object_stream_memory() const { return object_stream_memory_; }

    // Builders for tests and for the loader.
    void set_version(std::string version) { version_ = std::move(version); }
    void set_trailer(Dictionary trailer) { trailer_ = std::move(trailer); }
    void set_xref_is_stream(bool value) { xref_is_stream_ = value; }
    // Runs or entries in precedence order: the first one that lists a number
    // gives its entry.
    void set_xref_runs(std::vector<XrefRun> runs);
    void set_xref_entries(const std::vector<std::pair<std::uint32_t, XrefEntry>>& entries);
    void set_objects(std::vector<std::pair<PdfObjectId, Object>> objects);            // sorts by id
    void add_object(PdfObjectId id, Object object);                                  // replaces an existing id
    void set_decode_budget(DecodeBudget budget) { decode_budget_ = budget; }
    void set_object_stream_memory(MemoryBudget memory) { object_stream_memory_ = memory; }
    void set_unreadable_objects(std::vector<UnreadableObjects> unreadable) { unreadable_ = std::move(unreadable); }

private:
    std::string version_;
    Dictionary trailer_;
    bool xref_is_stream_ = false;
    std::vector<XrefRun> xref_;
    std::uint64_t xref_entry_count_ = 0;
    std::vector<std::pair<PdfObjectId, Object>> objects_;
    std::vector<UnreadableObjects> unreadable_;
    DecodeBudget decode_budget_;
    MemoryBudget object_stream_memory_;
    std::vector<std::uint8_t> owned_bytes_;  // the bytes stream data borrow from, when the document owns them
};

}  // namespace vornel::pdf
