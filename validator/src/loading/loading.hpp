// Loading one PDF file: the input held to its size limit, the repaired copy
// tried first, and the parser's document returned.
#pragma once

#include <cstdint>
#include <span>

#include "document/error.hpp"
#include "platform/expected.hpp"
#include "platform/pdf/document.hpp"

namespace vornel {

// The in-use cross-reference entries a PDF/A-1 file may have.
inline constexpr std::uint64_t kPdfA1IndirectObjectLimit = 8388607;

// Stream data of the returned document may be views into `input`, which must
// outlive the document.
Expected<pdf::Document, PdfError> load_document(std::span<const std::uint8_t> input, std::uint64_t max_input_size,
                                                std::uint64_t max_decoded_stream_size);

// The indirect-object limit test of the loader, with the limit as a
// parameter so that tests need not build eight million entries.
Status check_indirect_object_limit(const pdf::Document& document, std::uint64_t limit);

}  // namespace vornel
