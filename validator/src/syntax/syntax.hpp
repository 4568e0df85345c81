// The raw-syntax inspection: file-structure facts read from the input bytes
// themselves, beside the PDF object parser's view of them. The header line and
// binary comment, what follows the last "%%EOF", the chain of cross-reference
// sections with their trailers, the spacing of cross-reference tables and of
// indirect-object headers, the first-page trailer of a linearized file, where
// each stream's data lies, and the implementation-limit findings of every
// value (ISO 19005-1, 6.1; ISO 32000-1, 7.5).
//
// Nothing here fails on malformed input: what cannot be read is not
// recorded. The one error is a chain of more cross-reference sections than
// the revision limit.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/error.hpp"
#include "document/safety_limits.hpp"
#include "syntax/object_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"
#include "syntax/raw_value.hpp"

namespace vornel {

// The header and trailer facts, which survive even for encrypted files.
struct HeaderSummary {
    // The /ID strings of the first-page trailer, concatenated, when the file
    // is linearized.
    std::optional<std::string> first_page_trailer_id;
    // The /ID strings of the last trailer, concatenated.
    std::optional<std::string> last_trailer_id;
    // Position of the first "%PDF-" anywhere in the file, 0 when there is none.
    std::uint64_t header_offset = 0;
    bool header_has_version_form = false;
    bool header_is_pdf_1_0_to_1_7 = false;
    bool has_binary_comment = false;
    bool has_data_after_eof = false;
    bool is_linearized = false;
    bool has_first_page_trailer_id = false;

    friend bool operator==(const HeaderSummary&, const HeaderSummary&) = default;
};

// Where one stream object's data lies in the raw bytes.
struct RawStreamLocation {
    // The position right after the EOL that follows the "stream" keyword.
    std::uint64_t data_start = 0;
    // The first delimited "endstream" at or after data_start.
    std::optional<std::uint64_t> endstream_offset;
    // /Length as read from the raw dictionary text.
    std::optional<std::uint64_t> declared_length;

    friend bool operator==(const RawStreamLocation&, const RawStreamLocation&) = default;
};

// The raw stream locations of a file, by object id, held as runs of
// consecutive object numbers of one generation that share one location: a
// cross-reference run lists millions of numbers at one offset, and all of
// them find the same stream there.
class RawStreamLocations {
public:
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::uint16_t generation = 0;
        RawStreamLocation location;

        std::uint64_t end() const { return std::uint64_t{first} + count; }
        friend bool operator==(const Run&, const Run&) = default;
    };

    // Adds `count` ids from `first` on, all at `location`. Ids are added in
    // ascending order; a run that continues the last one with the same
    // generation and location joins it, so equal maps hold equal runs.
    void append(PdfObjectId first, std::uint32_t count, const RawStreamLocation& location);
    const RawStreamLocation* find(PdfObjectId id) const;
    bool contains(PdfObjectId id) const { return find(id) != nullptr; }
    // The number of ids.
    std::uint64_t size() const { return size_; }
    bool empty() const { return runs_.empty(); }
    const std::vector<Run>& runs() const { return runs_; }

    friend bool operator==(const RawStreamLocations&, const RawStreamLocations&) = default;

private:
    std::vector<Run> runs_;
    std::uint64_t size_ = 0;
};

struct SyntaxSummary {
    ObjectLimitsSummary object_limits;
    HeaderSummary header;
    RawStreamLocations raw_stream_locations;
    bool hex_string_odd_length = false;
    bool hex_string_invalid_character = false;
    bool xref_subsection_spacing_invalid = false;
    bool xref_eol_invalid = false;
    bool object_syntax_invalid = false;

    friend bool operator==(const SyntaxSummary&, const SyntaxSummary&) = default;
};

namespace syntax {

// Inspects the unrepaired input bytes of a loaded document. Fails only with
// ReferenceDepthExceeded (carrying max_revisions) when more cross-reference
// sections would have to be followed than max_revisions.
Expected<SyntaxSummary, PdfError> inspect(const pdf::Document& document, std::span<const std::uint8_t> bytes,
                                          const SafetyLimits& limits);

// The number after the last "startxref" that ends at or before the last
// "%%EOF": the start and end of its digits and its value.
struct StartxrefParts {
    std::uint64_t digits_start = 0;
    std::uint64_t digits_end = 0;
    std::uint64_t value = 0;

    friend bool operator==(const StartxrefParts&, const StartxrefParts&) = default;
};
std::optional<StartxrefParts> final_startxref_parts(std::span<const std::uint8_t> bytes);

// The first position at or after `start` where `keyword` stands with a PDF
// delimiter (or the start of `bytes`) before it and a PDF delimiter (or the
// end of `bytes`) after it.
std::optional<std::uint64_t> find_bounded_keyword(std::span<const std::uint8_t> bytes, std::string_view keyword,
                                                  std::uint64_t start);

// A cross-reference subsection header "first count": the entry count and
// whether exactly one SPACE separates the two numbers.
struct SubsectionHeader {
    std::uint64_t entry_count = 0;
    bool spacing_ok = false;

    friend bool operator==(const SubsectionHeader&, const SubsectionHeader&) = default;
};
// Reads one line (without its EOL) as a subsection header: digits, one or more
// non-digits, digits that end the line.
std::optional<SubsectionHeader> parse_subsection_header(std::span<const std::uint8_t> line);

// The /ID of a trailer: when `trailer` is a dictionary whose last /ID entry is
// an array, the bytes of its string items concatenated in order.
std::optional<std::string> trailer_id(const RawValue& trailer);

}  // namespace syntax
}  // namespace vornel
