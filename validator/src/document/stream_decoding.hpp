// The stream decodes of the inspectors of one load, counted against the
// load-wide budget of decoded bytes.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

#include "document/error.hpp"
#include "platform/checked_arithmetic.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"

namespace vornel {

// What a decode gives the inspector that asked for it: the stream's data,
// or the stream's own decoding error (the per-stream size limit included),
// exactly as pdf::Document::decode_stream gives them.
using DecodedStream = Expected<std::string, pdf::Error>;

// The decoded bytes that the inspectors of one load may still produce: a
// file of a few kilobytes can name thousands of streams that each inflate to
// the per-stream limit. Every decode draws on one budget, which carries on
// the count of the parser's own (object and cross-reference streams); a
// stream is charged the first time it is decoded, with what its decode
// produced (a failing decode included), and never again, so that a stream
// that several readers decode, or that a memo decodes again after dropping
// it, costs the budget once. Readers keep what they learn of a stream, so a
// stream is decoded again only where its bytes are needed again.
//
// Once the budget cannot hold a decode, the load ends with the parser's
// decoded-size error (reported like every exceeded limit), and the budget
// counts as overdrawn: a load around this one (of a file that embeds this
// file) learns from it that the budget ran out.
class StreamDecoding {
public:
    // An unbounded budget.
    StreamDecoding() = default;
    // A budget of `limit` bytes of which `used` are spent.
    StreamDecoding(std::uint64_t limit, std::uint64_t used) : limit_(limit), used_(used) {}

    // The whole data of a stream, decoded under `stream_limit`.
    Expected<DecodedStream, PdfError> decode(const pdf::Document& document, const pdf::Stream& stream,
                                          std::uint64_t stream_limit);
    // The first `keep` bytes of a stream's data, for readers of its head.
    // The whole data still passes through the filters, so the result or
    // the error is the one a whole decode gives (and the budget is charged
    // with the whole data), but no more than `keep` bytes are held. When
    // the data decode, `total`, if given, is set to their whole length.
    Expected<DecodedStream, PdfError> decode_head(const pdf::Document& document, const pdf::Stream& stream,
                                               std::uint64_t stream_limit, std::uint64_t keep,
                                               std::uint64_t* total = nullptr);
    // The first bytes of the data of a stream's filters before `stop_filter`,
    // as pdf::Document::decode_stream_prefix gives them under `stream_limit`.
    // Charged with the bytes given; a prefix longer than what the budget has
    // left ends the load.
    Expected<DecodedStream, PdfError> decode_prefix(const pdf::Document& document, const pdf::Stream& stream,
                                                    std::string_view stop_filter, std::uint64_t stream_limit);

    std::uint64_t limit() const { return limit_; }
    std::uint64_t used() const { return used_; }
    std::uint64_t remaining() const { return limit_ - std::min(used_, limit_); }
    // Whether a decode ran out of the budget, or more than the limit is used.
    bool overdrawn() const { return ran_out_ || used_ > limit_; }
    // Counts `bytes` decoded elsewhere (by the load of an embedded file),
    // and, with `ran_out`, a decode there that ran out of this budget.
    void draw(std::uint64_t bytes, bool ran_out = false) {
        used_ = saturating_add(used_, bytes);
        ran_out_ = ran_out_ || ran_out;
    }
    // The decoded-size error of a decode that the budget cut short.
    PdfError exceeded() const;

private:
    // The error of a decode the budget could not hold, noted as running out.
    Unexpected<PdfError> run_out();

    std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t used_ = 0;
    bool ran_out_ = false;
    // The streams charged so far (lookups only; never iterated).
    std::unordered_set<const pdf::Stream*> charged_;
};

// The ceiling of a load's budget of decoded bytes, for a file of
// `input_size` bytes under a maximum input size: four times that maximum, or
// 32 bytes per byte of the file when that is more. A file's fonts, CMaps and
// content decode to several times their stored size (real merges of whole
// fonts decode 6 to 14 bytes per stored byte), so a large document may
// decode more than four times the maximum and must not end here; a small
// file (a decompression bomb among them) keeps the bound of the maximum. At
// 32 bytes per input byte, inflating even zlib's slowest output (about 2.6 ns
// a byte) stays under a second of CPU per 10 MB of input.
std::uint64_t stream_decoding_limit(std::uint64_t max_input_size, std::uint64_t input_size = 0);

}  // namespace vornel
