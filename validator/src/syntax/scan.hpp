// The byte vocabulary of raw-file scanning (ISO 32000-1, 7.2): white space,
// delimiters, end-of-line markers, digits. Shared by the raw value reader, the
// raw-syntax inspection and the repair of the raw file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/pdf/byte_classes.hpp"

namespace vornel::syntax {

using Bytes = std::span<const std::uint8_t>;

// White space (NUL, HT, LF, FF, CR and SP), delimiters (white space and
// % ( ) / < > [ ] { }) and hexadecimal digits, as the PDF tokenisers read
// them.
using pdf::hex_digit_value;
using pdf::is_pdf_delimiter;
using pdf::is_pdf_whitespace;

constexpr bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

constexpr bool is_eol_byte(std::uint8_t c) { return c == '\r' || c == '\n'; }

// Whether the bytes at `position` equal `text` (false when they run past the end).
inline bool bytes_at(Bytes bytes, std::uint64_t position, std::string_view text) {
    if (position > bytes.size() || bytes.size() - position < text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes[position + i] != static_cast<std::uint8_t>(text[i])) return false;
    }
    return true;
}

// The position after the end-of-line marker at `position` (CR LF, LF or CR,
// taken as one), or nothing when no marker stands there.
inline std::optional<std::uint64_t> after_eol(Bytes bytes, std::uint64_t position) {
    if (position >= bytes.size()) return std::nullopt;
    if (bytes[position] == '\r') {
        if (position + 1 < bytes.size() && bytes[position + 1] == '\n') return position + 2;
        return position + 1;
    }
    if (bytes[position] == '\n') return position + 1;
    return std::nullopt;
}

// The end of the run of ASCII digits that starts at `position`.
inline std::uint64_t digit_run_end(Bytes bytes, std::uint64_t position) {
    while (position < bytes.size() && is_digit(bytes[position])) ++position;
    return position;
}

// Reads the digits [begin, end) as an unsigned 64-bit decimal; nothing for an
// empty run or an overflow.
inline std::optional<std::uint64_t> read_u64(Bytes bytes, std::uint64_t begin, std::uint64_t end) {
    if (begin >= end) return std::nullopt;
    std::uint64_t value = 0;
    for (std::uint64_t i = begin; i < end; ++i) {
        std::uint64_t digit = bytes[i] - '0';
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The position after skipping white space and comments from `position`.
inline std::uint64_t skip_space_and_comments(Bytes bytes, std::uint64_t position) {
    while (position < bytes.size()) {
        std::uint8_t c = bytes[position];
        if (is_pdf_whitespace(c)) {
            ++position;
        } else if (c == '%') {
            while (position < bytes.size() && !is_eol_byte(bytes[position])) ++position;
        } else {
            break;
        }
    }
    return position;
}

// The position after skipping white space only.
inline std::uint64_t skip_white_space(Bytes bytes, std::uint64_t position) {
    while (position < bytes.size() && is_pdf_whitespace(bytes[position])) ++position;
    return position;
}

}  // namespace vornel::syntax
