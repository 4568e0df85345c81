#include "loading/repair.hpp"

#include <charconv>
#include <cstring>
#include <set>

#include "syntax/raw_value.hpp"
#include "syntax/scan.hpp"
#include "syntax/syntax.hpp"

namespace vornel {

namespace {

using Bytes = std::vector<std::uint8_t>;
using syntax::bytes_at;
using syntax::is_delimiter;
using syntax::is_digit;
using syntax::is_white_space;

bool is_hex_digit(std::uint8_t byte) { return syntax::hex_value(byte) >= 0; }

std::uint64_t skip_white_space(const Bytes& bytes, std::uint64_t position) {
    while (position < bytes.size() && is_white_space(bytes[position])) ++position;
    return position;
}

// The startxref value made to point at "xref" when it points at white space
// before it, provided the corrected number has as many digits as the old one.
void repair_start_offset(Bytes& copy) {
    auto parts = syntax::final_startxref_parts(copy);
    if (!parts || parts->value >= copy.size()) return;
    std::uint64_t target = skip_white_space(copy, parts->value);
    if (target == parts->value || !bytes_at(copy, target, "xref")) return;
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, target);
    (void)ec;
    auto length = static_cast<std::uint64_t>(end - digits);
    if (length != parts->digits_end - parts->digits_start) return;
    std::memcpy(copy.data() + parts->digits_start, digits, length);
}

// A subsection header line whose two numbers are separated by anything but
// one space gets a space followed by zeros in that gap, so both numbers keep
// their values.
void repair_subsection_spacing(Bytes& copy, std::uint64_t line_start, std::uint64_t line_end) {
    std::uint64_t i = line_start;
    while (i < line_end && is_digit(copy[i])) ++i;
    if (i == line_start) return;
    std::uint64_t gap_start = i;
    while (i < line_end && !is_digit(copy[i])) ++i;
    std::uint64_t gap_end = i;
    if (gap_end == gap_start || gap_end == line_end) return;
    while (i < line_end && is_digit(copy[i])) ++i;
    if (i != line_end) return;
    if (gap_end - gap_start == 1 && copy[gap_start] == ' ') return;
    copy[gap_start] = ' ';
    for (std::uint64_t j = gap_start + 1; j < gap_end; ++j) copy[j] = '0';
}

// One line from `position`: its end (before the EOL) and the start of the
// next line, or nothing when no CR or LF ends it.
struct Line {
    std::uint64_t end = 0;
    std::uint64_t next = 0;
};

std::optional<Line> read_line(const Bytes& bytes, std::uint64_t position) {
    std::uint64_t i = position;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') ++i;
    if (i >= bytes.size()) return std::nullopt;
    Line line{i, i + 1};
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') line.next = i + 2;
    return line;
}

void repair_xref_tables(Bytes& copy) {
    auto parts = syntax::final_startxref_parts(copy);
    if (!parts) return;
    std::uint64_t offset = skip_white_space(copy, parts->value < copy.size() ? parts->value : copy.size());
    if (parts->value >= copy.size()) offset = parts->value;
    std::set<std::uint64_t> visited;
    while (true) {
        if (!visited.insert(offset).second || !bytes_at(copy, offset, "xref")) return;
        std::uint64_t after = offset + 4;
        if (after + 1 < copy.size() && copy[after] == '\n' && copy[after + 1] == '\n') copy[after] = ' ';
        std::uint64_t position = after;
        while (position < copy.size() && copy[position] != '\n') ++position;
        if (position >= copy.size()) return;
        ++position;

        std::optional<std::uint64_t> trailer_start;
        while (true) {
            auto line = read_line(copy, position);
            if (!line) return;
            std::uint64_t start = position;
            position = line->next;
            if (line->end == start) continue;
            if (line->end - start == 7 && bytes_at(copy, start, "trailer")) {
                trailer_start = line->next;
                break;
            }
            repair_subsection_spacing(copy, start, line->end);
            auto header = syntax::parse_subsection_header(
                std::span<const std::uint8_t>(copy.data() + start, line->end - start));
            if (!header) return;
            for (std::uint64_t entry = 0; entry < header->entry_count; ++entry) {
                auto entry_line = read_line(copy, position);
                if (!entry_line) return;
                position = entry_line->next;
            }
        }

        RawParser parser(copy, *trailer_start, 128, 32768);
        parser.skip_space_and_comments();
        auto trailer = parser.parse_value(0);
        if (!trailer) return;
        const RawValue* prev = trailer->dictionary_value("Prev");
        if (prev == nullptr || prev->kind() != RawValue::Kind::Integer) return;
        RawInteger value = prev->integer_value();
        if (value < 0 || value >= static_cast<RawInteger>(copy.size())) return;
        offset = static_cast<std::uint64_t>(value);
    }
}

// Non-hexadecimal bytes inside hexadecimal strings become the digit 0.
// Literal strings, comments, dictionaries' "<<" and stream data are passed
// over.
void repair_hex_strings(Bytes& copy) {
    const std::uint64_t n = copy.size();
    std::uint64_t depth = 0;  // open literal-string parentheses
    std::uint64_t i = 0;
    while (i < n) {
        std::uint8_t byte = copy[i];
        if (depth > 0) {
            if (byte == '\\') {
                i += 2;
                continue;
            }
            if (byte == '(') ++depth;
            if (byte == ')') --depth;
            ++i;
            continue;
        }
        if (byte == '(') {
            ++depth;
            ++i;
        } else if (byte == '%') {
            while (i < n && copy[i] != '\r' && copy[i] != '\n') ++i;
            if (i >= n) return;
        } else if (byte == '<') {
            if (i + 1 < n && copy[i + 1] == '<') {
                i += 2;
                continue;
            }
            std::uint64_t j = i + 1;
            while (j < n && copy[j] != '>') ++j;
            if (j >= n) return;
            for (std::uint64_t k = i + 1; k < j; ++k) {
                if (!is_white_space(copy[k]) && !is_hex_digit(copy[k])) copy[k] = '0';
            }
            i = j + 1;
        } else if (byte == 's' && bytes_at(copy, i, "stream") && (i == 0 || is_delimiter(copy[i - 1])) &&
                   (i + 6 >= n || is_delimiter(copy[i + 6]))) {
            auto end = syntax::find_bounded_keyword(copy, "endstream", i + 1);
            if (!end) return;
            i = *end + 9;
        } else {
            ++i;
        }
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> repair_for_parser(std::span<const std::uint8_t> input) {
    if (input.empty()) return std::nullopt;
    Bytes copy(input.begin(), input.end());
    repair_start_offset(copy);
    repair_xref_tables(copy);
    repair_hex_strings(copy);
    if (std::memcmp(copy.data(), input.data(), input.size()) == 0) return std::nullopt;
    return copy;
}

}  // namespace vornel
