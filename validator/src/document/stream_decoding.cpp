#include "document/stream_decoding.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace vornel {

Expected<DecodedStream, PdfError> StreamDecoding::decode(const pdf::Document& document, const pdf::Stream& stream,
                                                      std::uint64_t stream_limit) {
    return decode_head(document, stream, stream_limit, std::numeric_limits<std::uint64_t>::max());
}

Expected<DecodedStream, PdfError> StreamDecoding::decode_head(const pdf::Document& document, const pdf::Stream& stream,
                                                           std::uint64_t stream_limit, std::uint64_t keep,
                                                           std::uint64_t* total) {
    std::uint64_t produced = 0;
    if (charged_.contains(&stream)) {
        DecodedStream data = document.decode_stream_head(stream, stream_limit, keep, produced);
        if (data && total != nullptr) *total = produced;
        return data;
    }
    // The budget binds when it is tighter than the stream's own limit: then
    // passing it is the load's error, not the stream's.
    const bool budget_binds = remaining() < stream_limit;
    DecodedStream data = document.decode_stream_head(stream, std::min(remaining(), stream_limit), keep, produced);
    if (!data && budget_binds && data.error().kind == pdf::ErrorKind::DecodedSizeLimit) return run_out();
    used_ = saturating_add(used_, produced);
    charged_.insert(&stream);
    if (data && total != nullptr) *total = produced;
    return data;
}

Expected<DecodedStream, PdfError> StreamDecoding::decode_prefix(const pdf::Document& document,
                                                             const pdf::Stream& stream, std::string_view stop_filter,
                                                             std::uint64_t stream_limit) {
    // A prefix is cut at its limit without an error, so the budget cannot
    // bound the decode the way it bounds a whole one: the prefix is made under
    // the stream's own limit and judged against the budget afterwards.
    DecodedStream data = document.decode_stream_prefix(stream, stop_filter, stream_limit);
    if (charged_.contains(&stream)) return data;
    const std::uint64_t produced = data ? data->size() : 0;
    if (produced > remaining()) return run_out();
    used_ += produced;
    charged_.insert(&stream);
    return data;
}

Unexpected<PdfError> StreamDecoding::run_out() {
    ran_out_ = true;
    return unexpected(exceeded());
}

PdfError StreamDecoding::exceeded() const {
    return PdfError::parser_rejected(pdf::Error{
        pdf::ErrorKind::DecodedSizeLimit, fmt::format("decoded streams exceed the total limit of {} bytes", limit_)});
}

std::uint64_t stream_decoding_limit(std::uint64_t max_input_size, std::uint64_t input_size) {
    return std::max(saturating_multiply(max_input_size, 4), saturating_multiply(input_size, 32));
}

}  // namespace vornel
