/*
 * KeywordIndex keeps the ascending positions of one keyword that stands between delimiters and
 * answers first-at-or-after, first-before and last-in-range queries by binary search over them;
 * ends_object_header is a filter that accepts a keyword only when an object number and generation
 * precede it. EolIndex counts end-of-line markers (a CR, or an LF not right after a CR) per block
 * of kBlock bytes, so that rank and select need a search over blocks plus a scan of one block.
 * Markers removed later are counted per block in a Fenwick tree that is subtracted from the block
 * counts.
 */
#include "syntax/index.hpp"

#include <algorithm>

namespace vornel::syntax {

KeywordIndex::KeywordIndex(Bytes bytes, std::string_view keyword, bool bounded_before, Filter accept) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Searching again from at + 1 finds overlapping occurrences too, and positions are pushed in
    // ascending order, which the lower_bound and upper_bound queries below rely on.
    for (std::size_t at = text.find(keyword); at != std::string_view::npos; at = text.find(keyword, at + 1)) {
        std::size_t end = at + keyword.size();
        // The byte before is tested only when bounded_before is set; the byte after is always
        // tested, and the end of the input counts as a boundary on either side.
        bool before_ok = !bounded_before || at == 0 || is_pdf_delimiter(bytes[at - 1]);
        bool after_ok = end == bytes.size() || is_pdf_delimiter(bytes[end]);
        if (before_ok && after_ok && (accept == nullptr || accept(bytes, at))) positions_.push_back(at);
    }
}

bool ends_object_header(Bytes bytes, std::uint64_t position) {
    // Read backwards: each step passes over a run that stops at a byte of
    // another class, so no byte is passed over for two occurrences of the
    // keyword (a run of white space and digits holds no "obj").
    std::uint64_t p = position;
    auto run = [&](bool (*in_run)(std::uint8_t)) {
        const std::uint64_t end = p;
        while (p > 0 && in_run(bytes[p - 1])) --p;
        return p < end;
    };
    auto white = [](std::uint8_t c) { return is_pdf_whitespace(c); };
    auto digit = [](std::uint8_t c) { return is_digit(c); };
    // Runs are taken backwards and each must be non-empty: for "12 0 obj" with position 5, they
    // pass the space at 4, "0" at 3, the space at 2 and "12" at 0 and 1, leaving p at 0.
    if (!run(white) || !run(digit) || !run(white) || !run(digit)) return false;
    // The object number has to start the input or follow white space, so "a12 0 obj" is refused.
    return p == 0 || is_pdf_whitespace(bytes[p - 1]);
}

std::optional<std::uint64_t> KeywordIndex::first_from(std::uint64_t from) const {
    auto it = std::lower_bound(positions_.begin(), positions_.end(), from);
    if (it == positions_.end()) return std::nullopt;
    return *it;
}

std::optional<std::uint64_t> KeywordIndex::first_between(std::uint64_t from, std::uint64_t before) const {
    auto found = first_from(from);
    if (!found || *found >= before) return std::nullopt;
    return found;
}

std::optional<std::uint64_t> KeywordIndex::last_between(std::uint64_t from, std::uint64_t last) const {
    // Stepping back from upper_bound gives the greatest position at or below last, so last is
    // inclusive here while before is exclusive in first_between.
    auto it = std::upper_bound(positions_.begin(), positions_.end(), last);
    if (it == positions_.begin()) return std::nullopt;
    --it;
    if (*it < from) return std::nullopt;
    return *it;
}

EolIndex::EolIndex(Bytes bytes) : bytes_(bytes) {
    // One count per block plus a final total, so before_block_.back() is the marker count of the
    // whole input; empty input leaves a single 0.
    std::uint64_t blocks = (bytes.size() + kBlock - 1) / kBlock;
    before_block_.reserve(blocks + 1);
    std::uint64_t count = 0;
    std::uint8_t previous = 0;
    for (std::uint64_t block = 0; block < blocks; ++block) {
        before_block_.push_back(count);
        const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), (block + 1) * kBlock);
        for (std::uint64_t position = block * kBlock; position < end; ++position) {
            const std::uint8_t c = bytes[position];
            // A CR counts, and an LF only when the byte before it is not a CR, so CR LF is one
            // marker; previous carries across block boundaries.
            count += (c == '\r') | ((c == '\n') & (previous != '\r'));
            previous = c;
        }
    }
    before_block_.push_back(count);
}

bool EolIndex::is_marker(std::uint64_t position) const {
    std::uint8_t c = bytes_[position];
    return c == '\r' || (c == '\n' && (position == 0 || bytes_[position - 1] != '\r'));
}

void EolIndex::remove_marker(std::uint64_t position) {
    const std::uint64_t blocks = before_block_.size() - 1;
    if (removed_.empty()) removed_.assign(blocks + 1, 0);
    // Index position / kBlock + 1 is raised with its lowest set bit, so removed_before(b) later
    // sums the removals in blocks below b; the tree is allocated on the first removal.
    for (std::uint64_t i = position / kBlock + 1; i <= blocks; i += i & (~i + 1)) ++removed_[i];
    ++removed_total_;
}

std::uint64_t EolIndex::removed_before(std::uint64_t block) const {
    if (removed_.empty()) return 0;
    std::uint64_t count = 0;
    for (std::uint64_t i = block; i > 0; i -= i & (~i + 1)) count += removed_[i];
    return count;
}

std::uint64_t EolIndex::removed_around(std::uint64_t first, std::uint64_t last) const {
    const std::uint64_t blocks = before_block_.size() - 1;
    // Counts removals in the blocks from first's block through last's block, clamped to the block
    // count.
    const std::uint64_t end = std::min(blocks, last / kBlock + 1);
    const std::uint64_t begin = std::min(end, first / kBlock);
    return removed_before(end) - removed_before(begin);
}

std::uint64_t EolIndex::before(std::uint64_t block) const { return before_block_[block] - removed_before(block); }

std::uint64_t EolIndex::rank(std::uint64_t position) const {
    if (position >= bytes_.size()) return before_block_.back() - removed_total_;
    std::uint64_t block = position / kBlock;
    std::uint64_t count = before(block);
    for (std::uint64_t p = block * kBlock; p < position; ++p) {
        if (is_marker(p)) ++count;
    }
    return count;
}

std::optional<std::uint64_t> EolIndex::select(std::uint64_t rank) const {
    const std::uint64_t blocks = before_block_.size() - 1;
    if (rank >= before_block_.back() - removed_total_) return std::nullopt;
    // The last block with at most `rank` markers before it holds it.
    std::uint64_t block = 0;
    if (removed_.empty()) {
        // Without removals before_block_ is ascending; for {0, 3, 5} and rank 4, upper_bound over
        // {0, 3} lands past 3, giving block 1.
        auto it = std::upper_bound(before_block_.begin(), before_block_.end() - 1, rank);
        block = static_cast<std::uint64_t>(it - before_block_.begin()) - 1;
    } else {
        std::uint64_t low = 0;
        std::uint64_t high = blocks - 1;
        while (low < high) {
            std::uint64_t middle = low + (high - low + 1) / 2;
            if (before(middle) <= rank) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        block = low;
    }
    std::uint64_t count = before(block);
    std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), (block + 1) * kBlock);
    for (std::uint64_t p = block * kBlock; p < end; ++p) {
        if (is_marker(p)) {
            if (count == rank) return p;
            ++count;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> EolIndex::first_from(std::uint64_t position) const {
    if (position >= bytes_.size()) return std::nullopt;
    // An LF right after a CR is no marker of its own, but a line that starts
    // on it ends there.
    if (is_eol_byte(bytes_[position])) return position;
    // rank counts markers before position, so selecting that rank yields the first marker at or
    // after it.
    return select(rank(position));
}

std::optional<std::uint64_t> EolIndex::nth_from(std::uint64_t position, std::uint64_t lines) const {
    auto first = first_from(position);
    if (!first || lines == 0) return first;
    // From the first marker on, consecutive markers end consecutive lines.
    std::uint64_t first_rank = rank(*first);
    if (!is_marker(*first)) --first_rank;  // a lone LF after CR: the next marker has its rank
    std::uint64_t total = before_block_.back() - removed_total_;
    if (first_rank >= total || lines > total - first_rank - 1) return std::nullopt;
    return select(first_rank + lines);
}

}  // namespace vornel::syntax
