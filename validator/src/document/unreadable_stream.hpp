// Streams that an inspection needs and cannot read: data that do not decode
// through their filters, or (content streams) decoded bytes that do not read
// as what the stream holds. The parser reads such a stream as an object, so
// it is not among the objects the parser could not read; the inspections
// list it themselves, and the rules report it with those objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pdf/document.hpp"
#include "platform/pdf/object.hpp"

namespace vornel {

struct UnreadableStream {
    PdfObjectId id;
    // What completes "object {} {} cannot be read: {}".
    std::string reason;

    friend bool operator==(const UnreadableStream&, const UnreadableStream&) = default;
};

// The reason of a stream whose data its filters cannot decode:
// "its {filters} data cannot be decoded: {error}", where the filters are
// the names its /Filter gives (the standard name of an abbreviation), or
// "its data cannot be decoded: {error}" when /Filter is not a name or a
// short array of names.
std::string undecodable_stream_reason(const pdf::Document& document, const pdf::Stream& stream,
                                      std::string_view error, std::uint64_t max_reference_depth);

}  // namespace vornel
