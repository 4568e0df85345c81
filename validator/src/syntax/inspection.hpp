// The working parts of the raw-syntax inspection, shared by its files: the
// cache of raw reads, the revision walk, the header facts and the indirect
// objects.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/error.hpp"
#include "document/safety_limits.hpp"
#include "syntax/object_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"
#include "syntax/container_memo.hpp"
#include "syntax/index.hpp"
#include "syntax/scan.hpp"
#include "syntax/string_index.hpp"
#include "syntax/syntax.hpp"

namespace vornel::syntax::detail {

// What one raw read of a value gave. The value itself is not kept: only what
// the inspection needs of it.
struct ValueFacts {
    bool parsed = false;
    // The parser's position after the value, or where the failing reader
    // stopped.
    std::uint64_t end = 0;
    RawValueFindings findings;
    bool is_dictionary = false;
    // The last /Prev and /XRefStm entries when they are integers that fit an
    // unsigned 64-bit offset.
    std::optional<std::uint64_t> prev;
    std::optional<std::uint64_t> xref_stm;
    // The last /Type entry is the name XRef.
    bool type_is_xref = false;
    // Where the value starts (after white space and comments). Its /ID bytes
    // are not kept here: many dictionaries read from starts inside one long
    // string could each hold most of it. RawReads::trailer_id_of reads them.
    std::uint64_t start = 0;
};

// The ends of runs of bytes of one class (digits, or bytes that are no
// delimiter), asked for at arbitrary starts. Every run scanned is remembered
// as an interval, so each byte is scanned at most once over all questions,
// however many starts fall inside one long run.
class RunEnds {
public:
    using Predicate = bool (*)(std::uint8_t);
    RunEnds(Bytes bytes, Predicate in_run) : bytes_(bytes), in_run_(in_run) {}

    // The first position at or after `position` whose byte is not in the run
    // (or the end of the input).
    std::uint64_t end_from(std::uint64_t position);

private:
    Bytes bytes_;
    Predicate in_run_;
    std::map<std::uint64_t, std::uint64_t> runs_;  // scanned [start, end) runs
};

// The raw reads of one inspection. A value is read once per start position:
// a parser with the same limits at the same position gives the same value,
// so many cross-reference entries or sections pointing at one place cost one
// read. The keyword and line indexes are built on first use.
class RawReads {
public:
    RawReads(Bytes bytes, std::uint64_t max_depth, std::uint64_t max_values);

    Bytes bytes() const { return bytes_; }

    // The facts of the value read by a fresh parser at `position` (white
    // space and comments are skipped first). The reference stays valid for
    // the life of this object.
    const ValueFacts& value_at(std::uint64_t position);

    // For facts given by value_at: the bytes of the strings of the value's
    // /ID array as trailer_id gives them; nothing for a value that is no
    // dictionary or has no /ID array.
    std::optional<std::string> trailer_id_of(const ValueFacts& facts);

    // The end of the run of digits that starts at `position`.
    std::uint64_t digit_run_end(std::uint64_t position) { return digits_.end_from(position); }

    // Values read from the bytes by the value reads so far (values taken
    // from remembered container reads not counted).
    std::uint64_t values_parsed() const { return containers_.values_parsed(); }

    const KeywordIndex& endobj_index();
    const KeywordIndex& stream_index();
    const KeywordIndex& endstream_index();
    // The "obj" keywords of object headers "N G obj" (see ends_object_header).
    const KeywordIndex& object_header_index();
    // "/Length" followed by a PDF delimiter, wherever it stands.
    const KeywordIndex& length_key_index();
    const EolIndex& eol_index();

private:
    // The bytes of the strings of a dictionary's /ID array, as trailer_id
    // gives them.
    std::optional<std::string> id_of(const RawValue& trailer) const;

    Bytes bytes_;
    std::uint64_t max_depth_;
    std::uint64_t max_values_;
    std::unordered_map<std::uint64_t, ValueFacts> values_;
    RunEnds digits_;
    RunEnds tokens_;  // runs of bytes that are no delimiter
    // Long strings read from many starts are answered from here.
    StringIndex strings_;
    // Arrays and dictionaries read from many starts are read once; a reused
    // dictionary keeps the entries value_at reads.
    ContainerMemo containers_;
    std::optional<KeywordIndex> endobj_;
    std::optional<KeywordIndex> stream_;
    std::optional<KeywordIndex> endstream_;
    std::optional<KeywordIndex> object_headers_;
    std::optional<KeywordIndex> length_key_;
    std::optional<EolIndex> eols_;
};

// One cross-reference section as read by the revision walk.
struct Revision {
    std::uint64_t offset = 0;
    // The trailer dictionary of a table or the stream dictionary of a
    // cross-reference stream, when one was read.
    const ValueFacts* trailer = nullptr;
    std::optional<std::uint64_t> prev_offset;
    std::optional<std::uint64_t> xref_stm_offset;
    bool subsection_spacing_ok = true;
    bool xref_eol_ok = true;
};

// Follows startxref, /XRefStm and /Prev from the end of the file; the
// sections in the order they were read.
Expected<std::vector<Revision>, PdfError> read_revisions(RawReads& reads, std::uint64_t max_revisions);

// The header offset, header line, binary comment, data after "%%EOF" and
// linearization flags (not the trailer IDs).
void inspect_header(Bytes bytes, HeaderSummary& header);

// For each of the ascending, distinct `positions` (each inside `bytes`), the
// position after skipping white space and comments from it. Positions inside
// long runs of white space or comments are answered together by one backward
// pass, so many positions in one run do not each scan it.
std::vector<std::uint64_t> skip_space_and_comments_from_each(Bytes bytes,
                                                             const std::vector<std::uint64_t>& positions);

// The indirect objects of the cross-reference table read raw: header and
// endobj spacing, stream locations and value findings. Every object the table
// lists as in use is read raw; `read_raw` answers which.
void inspect_indirect_objects(const pdf::Document& document, RawReads& reads, std::uint64_t header_offset,
                              SyntaxSummary& summary);

// Whether inspect_indirect_objects reads `id` raw: the merged table lists its
// number as in use with its generation. A binary search over the table, which
// is sorted by number with one entry per number.
bool read_raw(const pdf::Document& document, PdfObjectId id);

}  // namespace vornel::syntax::detail
