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

// The bytes the parser may scan while it reads a file's objects, per byte of
// the file and of the object streams it decodes (the scan budget of
// platform/pdf/loader.cpp).
inline constexpr std::uint64_t kParserScanBytesPerByte = 3;

// Objects that the parser's scan budget left unread cannot be judged, and
// would otherwise read as missing: such a file ends the load with the
// budget's resource-limit error.
Status check_parser_scan_budget(const pdf::Document& document);

// The indirect-object limit test of the loader, with the limit as a
// parameter so that tests need not build eight million entries.
Status check_indirect_object_limit(const pdf::Document& document, std::uint64_t limit);

}  // namespace vornel
