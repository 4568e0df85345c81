// Errors of the PDF object parser and of stream decoding.
#pragma once

#include <string>

namespace vornel::pdf {

enum class ErrorKind {
    // A decoded stream (while loading or on request) would pass the
    // decoded-size limit, or the load's bound on what its decoded streams
    // cost: their total, the memory of the values read from object streams.
    DecodedSizeLimit,
    // The filter is known but not decoded here (DCT, JPX, JBIG2, CCITTFax,
    // Crypt) or is not a filter at all.
    UnsupportedFilter,
    // Anything else: malformed file structure, corrupt encoded data.
    Malformed,
};

struct Error {
    ErrorKind kind = ErrorKind::Malformed;
    // The display text; it never names a file path.
    std::string message;

    const std::string& display() const { return message; }
};

}  // namespace vornel::pdf
