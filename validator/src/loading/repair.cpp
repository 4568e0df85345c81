#include "loading/repair.hpp"

#include <charconv>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>

#include "syntax/index.hpp"
#include "syntax/raw_value.hpp"
#include "syntax/scan.hpp"
#include "syntax/syntax.hpp"

namespace vornel {

namespace {

using Bytes = std::vector<std::uint8_t>;
using pdf::is_hex_digit;
using syntax::bytes_at;
using syntax::is_digit;
using syntax::is_pdf_delimiter;
using syntax::is_pdf_whitespace;

std::uint64_t skip_white_space(const Bytes& bytes, std::uint64_t position) {
    while (position < bytes.size() && is_pdf_whitespace(bytes[position])) ++position;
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
// their values. True when a byte changed.
bool repair_subsection_spacing(Bytes& copy, std::uint64_t line_start, std::uint64_t line_end) {
    std::uint64_t i = line_start;
    while (i < line_end && is_digit(copy[i])) ++i;
    if (i == line_start) return false;
    std::uint64_t gap_start = i;
    while (i < line_end && !is_digit(copy[i])) ++i;
    std::uint64_t gap_end = i;
    if (gap_end == gap_start || gap_end == line_end) return false;
    while (i < line_end && is_digit(copy[i])) ++i;
    if (i != line_end) return false;
    if (gap_end - gap_start == 1 && copy[gap_start] == ' ') return false;
    copy[gap_start] = ' ';
    for (std::uint64_t j = gap_start + 1; j < gap_end; ++j) copy[j] = '0';
    return true;
}

// Walks the lines of cross-reference tables in the copy, repairing the
// spacing of subsection headers on the way, and finds each table's trailer.
//
// Entry lines are passed over with the end-of-line index rather than one by
// one. Where the lines lead from a line start depends on that position alone,
// so walks whose lines meet run together from there: every 64th line of a
// walk remembers where the walk ended, and a later walk that meets those lines
// stops within 64 lines. The only repair that changes where lines end is the
// LF after "xref" that becomes a space; the index is told of each, and a
// remembered walk over bytes where one was made is walked again. (The spacing
// repair is made the first time a line is walked as a header, and walking it
// again would change nothing, so a remembered walk has already made it.)
class TableLines {
public:
    explicit TableLines(Bytes& copy) : copy_(copy) {}

    // How many repairs changed the copy so far (this walk's and the LF
    // bytes it was told of).
    std::uint64_t changes() const { return changes_; }

    // The LF at `position` has become a space.
    void removed_lf(std::uint64_t position) {
        ++changes_;
        if (eols_) {
            eols_->remove_marker(position);
        } else {
            // Walks remembered so far cannot tell whether they passed it.
            memo_.clear();
        }
    }

    // The start of the line after the "trailer" line reached from the line
    // that starts at `start`, or nothing when the lines lead nowhere.
    std::optional<std::uint64_t> trailer_from(std::uint64_t start) {
        std::vector<std::uint64_t> checkpoints;
        std::optional<std::uint64_t> outcome;
        std::uint64_t line = start;
        for (std::uint64_t steps = 0;; ++steps) {
            if (auto known = memo_.find(line); known != memo_.end()) {
                if (removed_around(line, known->second.end) == known->second.removed) {
                    outcome = known->second.trailer_start;
                    line = known->second.end;
                    break;
                }
                memo_.erase(known);
            }
            if (steps % kCheckpointEvery == 0) checkpoints.push_back(line);
            const std::optional<std::uint64_t> line_end = line_end_from(line);
            if (!line_end) break;
            if (*line_end == line) {  // an empty line
                line = *syntax::after_eol(copy_, line);
                continue;
            }
            if (*line_end - line == 7 && bytes_at(copy_, line, "trailer")) {
                outcome = *syntax::after_eol(copy_, *line_end);
                break;
            }
            if (repair_subsection_spacing(copy_, line, *line_end)) ++changes_;
            const auto header = syntax::parse_subsection_header(
                std::span<const std::uint8_t>(copy_.data() + line, *line_end - line));
            if (!header) break;
            // The header line and its entry lines, whatever they hold.
            const std::optional<std::uint64_t> last = last_entry_end(line, *line_end, header->entry_count);
            if (!last) break;
            line = *syntax::after_eol(copy_, *last);
        }
        // `line` is where the walk ended: the trailer line, or the line that
        // led nowhere.
        for (std::uint64_t checkpoint : checkpoints) {
            memo_.insert_or_assign(checkpoint, Walked{outcome, line, removed_around(checkpoint, line)});
        }
        return outcome;
    }

private:
    static constexpr std::uint64_t kCheckpointEvery = 64;

    // Lines are read byte by byte until that has scanned as many bytes as the
    // copy holds; from then on the index answers (built in one pass), so a
    // file with sound tables never builds it.
    void scanned(std::uint64_t bytes) {
        scanned_ += bytes;
        if (!eols_ && scanned_ > copy_.size()) eols_.emplace(std::span<const std::uint8_t>(copy_));
    }

    std::optional<std::uint64_t> line_end_from(std::uint64_t position) {
        if (eols_) return eols_->first_from(position);
        std::uint64_t i = position;
        while (i < copy_.size() && copy_[i] != '\r' && copy_[i] != '\n') ++i;
        scanned(i - position + 1);
        if (i >= copy_.size()) return std::nullopt;
        return i;
    }

    // The end of the last of `entries` lines after the line [line, line_end).
    std::optional<std::uint64_t> last_entry_end(std::uint64_t line, std::uint64_t line_end, std::uint64_t entries) {
        if (eols_) return eols_->nth_from(line, entries);
        std::uint64_t end = line_end;
        for (std::uint64_t entry = 0; entry < entries; ++entry) {
            if (eols_) return eols_->nth_from(*syntax::after_eol(copy_, end), entries - entry - 1);
            std::optional<std::uint64_t> next = line_end_from(*syntax::after_eol(copy_, end));
            if (!next) return std::nullopt;
            end = *next;
        }
        return end;
    }

    std::uint64_t removed_around(std::uint64_t first, std::uint64_t last) const {
        return eols_ ? eols_->removed_around(first, last) : 0;
    }

    struct Walked {
        std::optional<std::uint64_t> trailer_start;
        std::uint64_t end = 0;
        // LF bytes made spaces around [checkpoint, end] when it was walked.
        std::uint64_t removed = 0;
    };

    Bytes& copy_;
    std::uint64_t changes_ = 0;
    std::uint64_t scanned_ = 0;
    std::optional<syntax::EolIndex> eols_;
    std::unordered_map<std::uint64_t, Walked> memo_;
};

void repair_xref_tables(Bytes& copy) {
    auto parts = syntax::final_startxref_parts(copy);
    if (!parts) return;
    std::uint64_t offset = skip_white_space(copy, parts->value < copy.size() ? parts->value : copy.size());
    if (parts->value >= copy.size()) offset = parts->value;
    std::set<std::uint64_t> visited;
    TableLines lines(copy);
    // The /Prev read from each trailer (nothing when the chain stops there),
    // with the count of repairs made when it was read: sections whose lines
    // lead to one trailer read it once, unless a repair may have changed it
    // since.
    struct TrailerRead {
        std::uint64_t changes = 0;
        std::optional<std::uint64_t> prev;
    };
    std::unordered_map<std::uint64_t, TrailerRead> trailers;
    auto read_prev = [&copy](std::uint64_t trailer_start) -> std::optional<std::uint64_t> {
        RawParser parser(copy, trailer_start, 128, 32768);
        parser.skip_space_and_comments();
        auto trailer = parser.parse_value(0);
        if (!trailer) return std::nullopt;
        const RawValue* prev = trailer->dictionary_value("Prev");
        if (prev == nullptr || prev->kind() != RawValue::Kind::Integer) return std::nullopt;
        RawInteger value = prev->integer_value();
        if (value < 0 || value >= static_cast<RawInteger>(copy.size())) return std::nullopt;
        return static_cast<std::uint64_t>(value);
    };
    while (true) {
        if (!visited.insert(offset).second || !bytes_at(copy, offset, "xref")) return;
        std::uint64_t after = offset + 4;
        if (after + 1 < copy.size() && copy[after] == '\n' && copy[after + 1] == '\n') {
            copy[after] = ' ';
            lines.removed_lf(after);
        }
        const auto* lf = static_cast<const std::uint8_t*>(
            after < copy.size() ? std::memchr(copy.data() + after, '\n', copy.size() - after) : nullptr);
        if (lf == nullptr) return;

        const std::optional<std::uint64_t> trailer_start =
            lines.trailer_from(static_cast<std::uint64_t>(lf - copy.data()) + 1);
        if (!trailer_start) return;

        auto [read, fresh] = trailers.try_emplace(*trailer_start);
        if (fresh || read->second.changes != lines.changes()) {
            read->second = TrailerRead{lines.changes(), read_prev(*trailer_start)};
        }
        if (!read->second.prev) return;
        offset = *read->second.prev;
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
                if (!is_pdf_whitespace(copy[k]) && !is_hex_digit(copy[k])) copy[k] = '0';
            }
            i = j + 1;
        } else if (byte == 's' && bytes_at(copy, i, "stream") && (i == 0 || is_pdf_delimiter(copy[i - 1])) &&
                   (i + 6 >= n || is_pdf_delimiter(copy[i + 6]))) {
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
