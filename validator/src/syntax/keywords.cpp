// The small raw readers shared with the repair of the raw file: the final
// startxref value, bounded keyword search, subsection headers and trailer IDs.
#include "syntax/scan.hpp"
#include "syntax/syntax.hpp"

namespace vornel::syntax {

namespace {

std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

}  // namespace

std::optional<StartxrefParts> final_startxref_parts(std::span<const std::uint8_t> bytes) {
    std::string_view text = as_text(bytes);
    std::size_t eof = text.rfind("%%EOF");
    if (eof == std::string_view::npos) return std::nullopt;
    std::size_t keyword = text.substr(0, eof).rfind("startxref");
    if (keyword == std::string_view::npos) return std::nullopt;
    std::uint64_t start = skip_white_space(bytes, keyword + 9);
    std::uint64_t end = digit_run_end(bytes, start);
    std::optional<std::uint64_t> value = read_u64(bytes, start, end);
    if (!value) return std::nullopt;
    return StartxrefParts{start, end, *value};
}

std::optional<std::uint64_t> find_bounded_keyword(std::span<const std::uint8_t> bytes, std::string_view keyword,
                                                  std::uint64_t start) {
    if (keyword.empty() || start > bytes.size() || bytes.size() - start < keyword.size()) return std::nullopt;
    std::string_view text = as_text(bytes);
    for (std::size_t at = text.find(keyword, start); at != std::string_view::npos;
         at = text.find(keyword, at + 1)) {
        std::size_t end = at + keyword.size();
        bool before_ok = at == 0 || is_pdf_delimiter(bytes[at - 1]);
        bool after_ok = end == bytes.size() || is_pdf_delimiter(bytes[end]);
        if (before_ok && after_ok) return at;
    }
    return std::nullopt;
}

std::optional<SubsectionHeader> parse_subsection_header(std::span<const std::uint8_t> line) {
    std::uint64_t first_end = digit_run_end(line, 0);
    if (first_end == 0) return std::nullopt;
    std::uint64_t second_start = first_end;
    while (second_start < line.size() && !is_digit(line[second_start])) ++second_start;
    if (second_start == first_end || second_start == line.size()) return std::nullopt;
    std::uint64_t second_end = digit_run_end(line, second_start);
    if (second_end != line.size()) return std::nullopt;
    std::optional<std::uint64_t> count = read_u64(line, second_start, second_end);
    if (!count) return std::nullopt;
    bool spacing_ok = second_start - first_end == 1 && line[first_end] == ' ';
    return SubsectionHeader{*count, spacing_ok};
}

std::optional<std::string> trailer_id(const RawValue& trailer) {
    const RawValue* id = trailer.dictionary_value("ID");
    if (id == nullptr || id->kind() != RawValue::Kind::Array) return std::nullopt;
    std::string bytes;
    for (const RawValue& item : id->items()) {
        if (item.kind() == RawValue::Kind::String) bytes += item.bytes();
    }
    return bytes;
}

}  // namespace vornel::syntax
