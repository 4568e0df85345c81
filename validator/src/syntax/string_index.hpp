// Answers "where does the string read from this '(' or '<' end, and how many
// bytes does it decode to" in logarithmic time, so that many reads starting
// at different positions inside one long string do not each scan it.
//
// Literal strings. Read the whole input as if it were the inside of one
// literal string from its first byte: each step is one byte, a CR LF pair, or
// an escape (a backslash and the byte after it, a backslash and CR LF, or a
// backslash and up to three octal digits). These steps form one chain of
// positions. A '(' is never inside a step except as the second byte of "\(",
// so the position right after any '(' is on the chain, and a string read from
// that '(' walks exactly the chain from there: its nesting depth is a prefix
// sum of +1 for '(' and -1 for ')' along the chain, and its decoded length a
// prefix count. Where the depth first drops to zero the string closes; where
// it first reaches the nesting limit the reader gives up.
//
// Hexadecimal strings. A read from '<' ends at the first '>' after it; the
// digits are the bytes before it that are no white space, and the string is
// valid when none of them is other than a hexadecimal digit.
//
// Both tables are kept per block of bytes, with the rest of each answer
// scanned inside at most two blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "syntax/scan.hpp"

namespace vornel::syntax {

// The outcome of reading one string.
struct StringRead {
    bool closed = false;    // false: the reader failed
    std::uint64_t end = 0;  // the reader's position afterwards
    std::uint64_t decoded_size = 0;
    std::uint64_t hex_digit_count = 0;  // hexadecimal strings only
    bool hex_digits_valid = true;       // hexadecimal strings only
};

class StringIndex {
public:
    explicit StringIndex(Bytes bytes) : bytes_(bytes) {}

    // Reads by the string readers answered so far without the tables. Once
    // the bytes they scanned pass about twice the input's size, the tables
    // are built (a few passes over the input), so that the scanning done
    // without them stays proportional to the input.
    void note_literal_scan(std::uint64_t length);
    void note_hex_scan(std::uint64_t length);

    // Builds the tables now.
    void build_literal();
    void build_hex();

    // The literal string read from the '(' at `open` with the nesting limit
    // given, or nothing while the literal tables are not built.
    std::optional<StringRead> literal(std::uint64_t open, std::uint64_t max_depth) const;
    // The hexadecimal string read from the '<' at `open`, or nothing while the
    // hexadecimal tables are not built.
    std::optional<StringRead> hex(std::uint64_t open) const;

private:
    static constexpr std::uint64_t kBlock = 128;
    static constexpr std::uint64_t kFanout = 64;

    struct Step {
        std::uint64_t next;
        int delta;         // +1 for '(', -1 for ')', else 0
        unsigned decoded;  // bytes it adds to the decoded string
    };
    Step step(std::uint64_t position) const;
    std::uint64_t budget() const { return 2 * bytes_.size() + 4096; }
    // The first block from `block` on whose depths leave [low, high).
    std::optional<std::uint64_t> first_block_leaving(std::uint64_t block, std::int64_t low, std::int64_t high) const;
    std::uint64_t hex_count(const std::vector<std::uint64_t>& before_block, std::uint64_t position, bool invalid) const;

    Bytes bytes_;
    std::uint64_t literal_scanned_ = 0;
    std::uint64_t hex_scanned_ = 0;

    bool literal_built_ = false;
    // Per block: the first chain position at or after its start, and the
    // depth and decoded count of the chain before that position.
    std::vector<std::uint64_t> first_step_;
    std::vector<std::int64_t> depth_at_;
    std::vector<std::uint64_t> decoded_at_;
    // Per level (level 0: blocks; level k + 1: groups of kFanout entries of
    // level k): the least and greatest depth after a step that starts inside.
    std::vector<std::vector<std::int64_t>> min_depth_;
    std::vector<std::vector<std::int64_t>> max_depth_;

    bool hex_built_ = false;
    // Per block, plus the total: the bytes before it that are no white space,
    // that are neither white space nor hexadecimal digits, and that are '>'.
    std::vector<std::uint64_t> non_white_before_;
    std::vector<std::uint64_t> invalid_before_;
    std::vector<std::uint64_t> closes_before_;
};

}  // namespace vornel::syntax
