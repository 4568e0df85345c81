// The facts at the two ends of the file: the header line and the binary
// comment after it, the linearization dictionary near the start, and what
// follows the last "%%EOF" (ISO 32000-1, 7.5.2, 7.5.5 and annex F).
#include <algorithm>

#include "syntax/inspection.hpp"
#include "syntax/raw_value.hpp"

namespace vornel::syntax::detail {

namespace {

// The linearization probe reads with fixed limits of its own.
constexpr std::uint64_t kProbeMaxDepth = 128;
constexpr std::uint64_t kProbeMaxValues = 32768;
constexpr std::uint64_t kLinearizationWindow = 1024;

std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

std::optional<std::uint64_t> first_eol_byte(Bytes bytes, std::uint64_t from) {
    for (std::uint64_t p = from; p < bytes.size(); ++p) {
        if (is_eol_byte(bytes[p])) return p;
    }
    return std::nullopt;
}

bool has_data_after_eof(Bytes bytes) {
    std::size_t eof = as_text(bytes).rfind("%%EOF");
    if (eof == std::string_view::npos) return true;
    std::uint64_t rest = bytes.size() - (eof + 5);
    if (rest == 0) return false;
    std::uint8_t first = bytes[eof + 5];
    if (rest == 1) return !is_eol_byte(first);
    if (rest == 2) return !(first == '\r' && bytes[eof + 6] == '\n');
    return true;
}

bool is_linearization_dictionary(const RawValue& value, std::uint64_t file_length) {
    if (value.kind() != RawValue::Kind::Dictionary) return false;
    const RawValue* linearized = value.dictionary_value("Linearized");
    if (linearized == nullptr || linearized->kind() == RawValue::Kind::Null) return false;
    const RawValue* length = value.dictionary_value("L");
    return length != nullptr && length->kind() == RawValue::Kind::Integer && length->integer_value() >= 0 &&
           length->integer_value() == RawInteger{file_length};
}

// Looks for the first indirect object after the header line, within the first
// 1024 bytes, and tests whether it is a linearization dictionary.
bool is_linearized(Bytes bytes, std::uint64_t first_line) {
    const std::uint64_t window = std::min<std::uint64_t>(bytes.size(), kLinearizationWindow);
    std::uint64_t position = first_line;
    while (position < window) {
        position = skip_white_space(bytes, position);
        if (position >= bytes.size()) return false;
        if (bytes[position] == '%') {
            while (position < bytes.size() && !is_eol_byte(bytes[position])) ++position;
            continue;
        }
        const std::uint64_t start = position;
        // An object found at or after the window cannot count.
        if (start >= kLinearizationWindow) return false;
        std::uint64_t number_end = digit_run_end(bytes, start);
        if (number_end == start) return false;
        std::uint64_t generation = skip_space_and_comments(bytes, number_end);
        std::uint64_t generation_end = digit_run_end(bytes, generation);
        if (generation_end == generation) return false;
        RawParser parser(bytes, skip_space_and_comments(bytes, generation_end), kProbeMaxDepth, kProbeMaxValues);
        if (parser.consume_keyword("obj")) {
            parser.skip_space_and_comments();
            std::optional<RawValue> value = parser.parse_value(0);
            return value && is_linearization_dictionary(*value, bytes.size());
        }
        // The scan would resume one byte further on; every start inside the
        // same digit run meets the same run end and the same failure, so it
        // resumes at the run's end.
        position = number_end;
    }
    return false;
}

}  // namespace

void inspect_header(Bytes bytes, HeaderSummary& header) {
    std::size_t found = as_text(bytes).find("%PDF-");
    std::optional<std::uint64_t> pdf;
    if (found != std::string_view::npos) pdf = found;
    header.header_offset = pdf.value_or(0);
    header.has_data_after_eof = has_data_after_eof(bytes);
    if (!pdf) return;

    std::optional<std::uint64_t> line_end = first_eol_byte(bytes, *pdf + 5);
    if (!line_end) return;
    if (*pdf == 0 && *line_end == 8) {
        header.header_has_version_form = is_digit(bytes[5]) && bytes[6] == '.' && is_digit(bytes[7]);
        header.header_is_pdf_1_0_to_1_7 = bytes_at(bytes, 0, "%PDF-1.") && bytes[7] >= '0' && bytes[7] <= '7';
    }
    std::uint64_t next_line = *after_eol(bytes, *line_end);
    header.has_binary_comment = next_line + 4 < bytes.size() && bytes[next_line] == '%' &&
                                bytes[next_line + 1] >= 128 && bytes[next_line + 2] >= 128 &&
                                bytes[next_line + 3] >= 128 && bytes[next_line + 4] >= 128;
    header.is_linearized = bytes.size() >= 5 && is_linearized(bytes, next_line);
}

}  // namespace vornel::syntax::detail
