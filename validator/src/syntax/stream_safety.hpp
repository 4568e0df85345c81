// Streams and signatures checked against the raw bytes of the file: /Length
// against the data actually between "stream" and "endstream", the EOL
// markers around the data, external stream data, the filters used,
// cross-reference streams, and the /ByteRange and CMS contents of signature
// dictionaries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "document/error.hpp"
#include "document/safety_limits.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"
#include "syntax/object_limits.hpp"

namespace vornel {

struct SyntaxSummary;

// A stream whose dictionary names external data: the keys present with a
// non-null value, in the order "F", "FFilter", "FDecodeParms".
struct StreamFailure {
    std::vector<std::string_view> keys;
    PdfObjectId object;

    friend bool operator==(const StreamFailure&, const StreamFailure&) = default;
};

struct StreamSafetySummary {
    std::vector<StreamFailure> external_data_failures;
    std::vector<PdfObjectId> lzw_stream_ids;
    std::vector<PdfObjectId> invalid_filter_stream_ids;
    std::vector<PdfObjectId> xref_stream_ids;
    // Every id of a run of entries that share one stream with a wrong
    // /Length or EOL is a finding: a cross-reference stream may list
    // millions of them, so only what the rules read is kept.
    ObjectIdFindings stream_length_ids;
    ObjectIdFindings stream_eol_ids;
    std::vector<PdfObjectId> signature_byte_range_ids;
    std::vector<PdfObjectId> signature_certificate_ids;
    std::vector<PdfObjectId> signature_signer_count_ids;
    bool xref_is_stream = false;
    bool hex_string_odd_length = false;
    bool hex_string_invalid_character = false;
    bool xref_subsection_spacing_invalid = false;
    bool xref_eol_invalid = false;
    bool object_syntax_invalid = false;

    friend bool operator==(const StreamSafetySummary&, const StreamSafetySummary&) = default;
};

namespace stream_safety {

Expected<StreamSafetySummary, PdfError> inspect(const pdf::Document& document, const SafetyLimits& limits,
                                                std::span<const std::uint8_t> input, const SyntaxSummary& syntax);

// The positions right after each delimited "stream" keyword and its EOL, in
// file order.
std::vector<std::uint64_t> raw_stream_data_starts(std::span<const std::uint8_t> input);

// Whether "endstream" stands at `endstream` right after the declared data
// S..S+L, directly or after one EOL.
bool declared_stream_end_matches(std::span<const std::uint8_t> input, std::uint64_t data_start,
                                 std::uint64_t declared_length, std::uint64_t endstream);

// The delimited "endstream" keyword to measure a stream against, searched
// from `data_start`.
std::optional<std::uint64_t> find_endstream(std::span<const std::uint8_t> input, std::uint64_t data_start,
                                             std::optional<std::uint64_t> declared_length);

struct StreamMeasurement {
    bool eol_wrong = false;
    bool length_wrong = false;
};

// Measures one stream's data from `data_start` against "endstream": the
// keyword right after the declared data when /Length leads to one, else the
// raw syntax's `endstream_offset`, else the search of find_endstream.
StreamMeasurement inspect_raw_stream_measurements(std::span<const std::uint8_t> input, std::uint64_t data_start,
                                                  std::optional<std::uint64_t> declared_length,
                                                  std::optional<std::uint64_t> endstream_offset);

Expected<bool, PdfError> filter_contains_lzw_decode(const pdf::Document& document, const pdf::Object& filter,
                                                    std::uint64_t max_depth);
Expected<bool, PdfError> filter_contains_invalid_pdfa2_filter(const pdf::Document& document,
                                                              const pdf::Object& filter,
                                                              const pdf::Object* decode_parms,
                                                              std::uint64_t max_depth);
Expected<bool, PdfError> pdfa2_filter_is_allowed(const pdf::Document& document, std::string_view name,
                                                 const pdf::Object* decode_parms, std::uint64_t max_depth);

Expected<bool, PdfError> signature_byte_range_covers_document(const pdf::Document& document,
                                                              const pdf::Dictionary& signature,
                                                              std::uint64_t input_length, std::uint64_t max_depth);

// A DER element: its tag and the range of its content.
struct DerElement {
    std::uint8_t tag = 0;
    std::size_t content_start = 0;
    std::size_t content_end = 0;
};

std::optional<DerElement> der_tlv(std::span<const std::uint8_t> bytes, std::size_t position);
// The (start, end) of each element between `start` and `end`, when they tile
// the range exactly.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> der_children(std::span<const std::uint8_t> bytes,
                                                                             std::size_t start, std::size_t end);

}  // namespace stream_safety
}  // namespace vornel
