/*
 * Answers string reads from per-block tables that are built only once the readers' own scanning
 * passes a budget. Until a build sets its flag, literal() and hex() return nothing and the note
 * calls keep counting; afterwards the counts stop and the tables answer. build_literal walks the
 * whole input as one chain of steps, storing per block the chain state at its first step and a
 * tree of least and greatest depths. literal() replays up to its start, scans one block, then uses
 * first_block_leaving to jump to the block where the depth leaves its range. build_hex stores
 * per-block prefix counts that hex() subtracts.
 */
#include "syntax/string_index.hpp"

#include <algorithm>
#include <limits>

namespace vornel::syntax {

void StringIndex::note_literal_scan(std::uint64_t length) {
    if (literal_built_) return;
    literal_scanned_ += length;
    // budget() is 2n + 4096, so a 1000-byte input builds its tables once more than 6097 bytes have
    // been scanned without them.
    if (literal_scanned_ > budget()) build_literal();
}

void StringIndex::note_hex_scan(std::uint64_t length) {
    if (hex_built_) return;
    hex_scanned_ += length;
    if (hex_scanned_ > budget()) build_hex();
}

// One step of the literal-string reader from `position` (inside a string),
// as the reader takes it.
StringIndex::Step StringIndex::step(std::uint64_t position) const {
    const std::uint64_t n = bytes_.size();
    const std::uint8_t c = bytes_[position];
    switch (c) {
        case '(': return {position + 1, +1, 1};
        case ')': return {position + 1, -1, 1};
        // A CR LF pair is one step and decodes to one byte.
        case '\r': return {position + 1 < n && bytes_[position + 1] == '\n' ? position + 2 : position + 1, 0, 1};
        case '\\': {
            // A backslash as the last byte ends the chain at n and adds nothing.
            if (position + 1 >= n) return {n, 0, 0};
            const std::uint8_t e = bytes_[position + 1];
            // A backslash before an end of line is a continuation and decodes to nothing.
            if (e == '\n') return {position + 2, 0, 0};
            if (e == '\r') {
                return {position + 2 < n && bytes_[position + 2] == '\n' ? position + 3 : position + 2, 0, 0};
            }
            // p starts on the first digit and takes at most three, so "\101x" steps four bytes to
            // 'x' and decodes to one byte.
            if (e >= '0' && e <= '7') {
                std::uint64_t p = position + 1;
                for (int i = 0; i < 3 && p < n && bytes_[p] >= '0' && bytes_[p] <= '7'; ++i) ++p;
                return {p, 0, 1};
            }
            // Every other escape, "\(" and "\)" included, is two bytes with delta 0, which keeps
            // escaped parentheses out of the depth.
            return {position + 2, 0, 1};
        }
        default: return {position + 1, 0, 1};
    }
}

void StringIndex::build_literal() {
    if (literal_built_) return;
    literal_built_ = true;
    const std::uint64_t n = bytes_.size();
    // Rounds up: 300 bytes give 3 blocks of 128.
    const std::uint64_t blocks = (n + kBlock - 1) / kBlock;
    // A block in which no step starts keeps n as its first step; only a short last block covered
    // by the final step can end up so.
    first_step_.assign(blocks, n);
    depth_at_.assign(blocks, 0);
    decoded_at_.assign(blocks, 0);
    std::vector<std::int64_t> least(blocks, std::numeric_limits<std::int64_t>::max());
    std::vector<std::int64_t> greatest(blocks, std::numeric_limits<std::int64_t>::min());

    std::uint64_t position = 0;
    std::int64_t depth = 0;
    std::uint64_t decoded = 0;
    std::uint64_t next_block = 0;
    while (position < n) {
        const std::uint64_t block = position / kBlock;
        // Records, for this block and any block passed over, the state before the first step that
        // starts in it.
        for (; next_block <= block; ++next_block) {
            first_step_[next_block] = position;
            depth_at_[next_block] = depth;
            decoded_at_[next_block] = decoded;
        }
        const Step s = step(position);
        depth += s.delta;
        decoded += s.decoded;
        // Depths are taken after each step and may go negative, since the whole input is read as
        // one string.
        least[block] = std::min(least[block], depth);
        greatest[block] = std::max(greatest[block], depth);
        position = s.next;
    }
    for (; next_block < blocks; ++next_block) {
        depth_at_[next_block] = depth;
        decoded_at_[next_block] = decoded;
    }

    min_depth_.clear();
    max_depth_.clear();
    min_depth_.push_back(std::move(least));
    max_depth_.push_back(std::move(greatest));
    // Groups kFanout entries per level until one entry is left: 10,000 blocks give levels of 157,
    // 3 and 1.
    while (min_depth_.back().size() > 1) {
        const std::vector<std::int64_t>& low = min_depth_.back();
        const std::vector<std::int64_t>& high = max_depth_.back();
        const std::uint64_t groups = (low.size() + kFanout - 1) / kFanout;
        std::vector<std::int64_t> group_low(groups, std::numeric_limits<std::int64_t>::max());
        std::vector<std::int64_t> group_high(groups, std::numeric_limits<std::int64_t>::min());
        for (std::uint64_t i = 0; i < low.size(); ++i) {
            group_low[i / kFanout] = std::min(group_low[i / kFanout], low[i]);
            group_high[i / kFanout] = std::max(group_high[i / kFanout], high[i]);
        }
        min_depth_.push_back(std::move(group_low));
        max_depth_.push_back(std::move(group_high));
    }
}

std::optional<std::uint64_t> StringIndex::first_block_leaving(std::uint64_t block, std::int64_t low,
                                                              std::int64_t high) const {
    auto leaves = [&](std::size_t level, std::uint64_t i) {
        // A block leaves when any depth after one of its steps is below low or at least high.
        return min_depth_[level][i] < low || max_depth_[level][i] >= high;
    };
    std::size_t level = 0;
    std::uint64_t i = block;
    // Up: the rest of the group at each level, then the groups after it.
    for (;;) {
        if (level >= min_depth_.size()) return std::nullopt;
        const std::uint64_t size = min_depth_[level].size();
        const std::uint64_t end = std::min<std::uint64_t>(size, (i / kFanout + 1) * kFanout);
        for (; i < end; ++i) {
            if (leaves(level, i)) break;
        }
        if (i < end) break;
        // When no entry up to the end of this level leaves, no later block does.
        if (end >= size) return std::nullopt;
        // end is a multiple of kFanout here, so end / kFanout is the parent of the next group.
        i = end / kFanout;
        ++level;
    }
    // Down: the first child that leaves, at each level.
    while (level > 0) {
        --level;
        i *= kFanout;
        while (!leaves(level, i)) ++i;
    }
    return i;
}

std::optional<StringRead> StringIndex::literal(std::uint64_t open, std::uint64_t max_depth) const {
    if (!literal_built_) return std::nullopt;
    const std::uint64_t n = bytes_.size();
    const std::uint64_t start = open + 1;
    StringRead failed;
    failed.end = n;
    if (start >= n) return failed;

    std::uint64_t block = start / kBlock;
    std::uint64_t position = first_step_[block];
    std::int64_t depth = depth_at_[block];
    std::uint64_t decoded = decoded_at_[block];
    while (position < start) {
        const Step s = step(position);
        depth += s.delta;
        decoded += s.decoded;
        position = s.next;
    }
    // A start that is not on the chain, such as one after the '(' of "\(", is not answered.
    if (position != start) return std::nullopt;  // not after a '(': leave it to the reader

    // The replay took the opening '(' too, so the string closes when the depth drops below
    // base_depth.
    const std::int64_t base_depth = depth;
    const std::uint64_t base_decoded = decoded;
    const std::uint64_t limit = std::max<std::uint64_t>(1, max_depth);
    const std::int64_t high =
        limit > n + 2 ? std::numeric_limits<std::int64_t>::max() : base_depth + static_cast<std::int64_t>(limit);

    // Walks the steps that start inside `block` from `position`; the read's
    // outcome when it ends there.
    auto scan = [&]() -> std::optional<StringRead> {
        const std::uint64_t block_end = std::min(n, (block + 1) * kBlock);
        while (position < block_end) {
            const Step s = step(position);
            const std::int64_t after = depth + s.delta;
            if (s.delta < 0 && after < base_depth) {
                StringRead read;
                read.closed = true;
                // The closing ')' is included in end but not in decoded_size.
                read.end = s.next;
                read.decoded_size = decoded - base_decoded;
                return read;
            }
            if (s.delta > 0 && after >= high) {
                StringRead read;
                // The read stops at the '(' that reached the limit, with closed left false.
                read.end = position;
                return read;
            }
            depth = after;
            decoded += s.decoded;
            position = s.next;
        }
        return std::nullopt;
    };

    if (auto read = scan()) return read;
    // The chain ran out inside the first block, so the string never closes.
    if (position >= n) return failed;
    std::optional<std::uint64_t> next = first_block_leaving(block + 1, base_depth, high);
    if (!next) return failed;
    block = *next;
    // Resumes from the recorded state of that block, skipping the blocks between, in which the
    // depth stayed within [base_depth, high).
    position = first_step_[block];
    depth = depth_at_[block];
    decoded = decoded_at_[block];
    if (auto read = scan()) return read;
    return failed;  // not reached: the block holds the step that leaves
}

void StringIndex::build_hex() {
    if (hex_built_) return;
    hex_built_ = true;
    const std::uint64_t n = bytes_.size();
    const std::uint64_t blocks = (n + kBlock - 1) / kBlock;
    // One entry more than blocks holds the totals, so start / kBlock + 1 below is always in range.
    non_white_before_.assign(blocks + 1, 0);
    invalid_before_.assign(blocks + 1, 0);
    closes_before_.assign(blocks + 1, 0);
    std::uint64_t non_white = 0;
    std::uint64_t invalid = 0;
    std::uint64_t closes = 0;
    for (std::uint64_t position = 0; position < n; ++position) {
        if (position % kBlock == 0) {
            non_white_before_[position / kBlock] = non_white;
            invalid_before_[position / kBlock] = invalid;
            closes_before_[position / kBlock] = closes;
        }
        const std::uint8_t c = bytes_[position];
        if (!is_pdf_whitespace(c)) {
            ++non_white;
            if (hex_digit_value(c) < 0) ++invalid;
            if (c == '>') ++closes;
        }
    }
    non_white_before_[blocks] = non_white;
    invalid_before_[blocks] = invalid;
    closes_before_[blocks] = closes;
}

std::uint64_t StringIndex::hex_count(const std::vector<std::uint64_t>& before_block, std::uint64_t position,
                                     bool invalid) const {
    // The table gives the count before the block; the loop adds the block's bytes before position,
    // counting only invalid ones when `invalid` is set, which must match the table passed.
    std::uint64_t count = before_block[position / kBlock];
    for (std::uint64_t p = position / kBlock * kBlock; p < position; ++p) {
        const std::uint8_t c = bytes_[p];
        if (!is_pdf_whitespace(c) && (!invalid || hex_digit_value(c) < 0)) ++count;
    }
    return count;
}

std::optional<StringRead> StringIndex::hex(std::uint64_t open) const {
    if (!hex_built_) return std::nullopt;
    const std::uint64_t n = bytes_.size();
    const std::uint64_t start = open + 1;
    StringRead failed;
    failed.end = n;
    if (start >= n) return failed;

    // The first '>' from `start`: in its block, else in the first later
    // block holding one.
    std::optional<std::uint64_t> close;
    const std::uint64_t block_end = std::min(n, (start / kBlock + 1) * kBlock);
    for (std::uint64_t p = start; p < block_end; ++p) {
        if (bytes_[p] == '>') {
            close = p;
            break;
        }
    }
    if (!close) {
        // seen is the number of '>' up to the end of start's block; upper_bound finds the first
        // boundary past more, and the block before it holds the next '>'. With closes_before_
        // {0,0,0,2} and start in block 0, that is block 2.
        const std::uint64_t seen = closes_before_[start / kBlock + 1];
        auto it = std::upper_bound(closes_before_.begin(), closes_before_.end(), seen);
        // No later '>' fails the read with end at n.
        if (it == closes_before_.end()) return failed;
        const std::uint64_t block = static_cast<std::uint64_t>(it - closes_before_.begin()) - 1;
        for (std::uint64_t p = block * kBlock; p < std::min(n, (block + 1) * kBlock); ++p) {
            if (bytes_[p] == '>') {
                close = p;
                break;
            }
        }
        if (!close) return failed;  // not reached: the block holds one
    }

    StringRead read;
    read.closed = true;
    read.end = *close + 1;
    // Counts non-white bytes from start up to but excluding the '>'.
    read.hex_digit_count = hex_count(non_white_before_, *close, false) - hex_count(non_white_before_, start, false);
    read.hex_digits_valid = hex_count(invalid_before_, *close, true) == hex_count(invalid_before_, start, true);
    // An odd count rounds up: 5 digits decode to 3 bytes.
    read.decoded_size = (read.hex_digit_count + 1) / 2;
    return read;
}

}  // namespace vornel::syntax
