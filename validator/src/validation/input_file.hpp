// Reading a whole input file under the maximum input size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

#include "document/error.hpp"
#include "platform/expected.hpp"
#include "validation/validation.hpp"

namespace vornel::validation {

// Why a file could not be read: an operating-system error, or InputTooLarge.
using InputFileError = std::variant<IoError, PdfError>;

// Reads the file at `path` whole. The file is opened once without blocking
// (so a FIFO without a writer cannot hang the call) and its size queried on
// the open descriptor: a regular file larger than `max_input_size` fails
// with InputTooLarge carrying its size, without being read. Anything else is
// read to at most max_input_size + 1 bytes; reaching that many fails with
// InputTooLarge carrying the bytes read, so a device that never ends or a
// file that grows while being read cannot exhaust memory.
Expected<std::vector<std::uint8_t>, InputFileError> read_input_file(const std::filesystem::path& path,
                                                                     std::uint64_t max_input_size);

}  // namespace vornel::validation
